// One building of the village: a house with its silver cooldown, or the citadel, which builds
// the bought house instead of paying silver. Also the press-and-drag state of a house.
#pragma once

#include <algorithm>
#include <string>

#include "config/village_options.h"
#include "engine/math.h"
#include "meta/core/save.h"

namespace qb {

class MetaWorkerUnit;

// The press-and-drag handling of one house: a long press lifts it, a drag moves it, the end of
// the drag places it, merges it or puts it back.
struct BuildingDragAndDrop {
    float yPosition = 4;  // height of a lifted house
    GridCoords minCoords, maxCoords;
    engine::Vec3 bounds;  // the house's box (x across, z deep)
    engine::Vec3 oldPosition;
    engine::Vec3 startPosition;
    bool draggable = false;
    bool isClicked = false;
    float holdTime = 1;
    float fullHoldTime = 1;
    bool parentClaim = false;  // taken from the citadel's marker, not yet on the board
    bool moved = false;        // dragged since it was lifted
    // The hold-progress circle, 0..1.
    float WaitingCircle() const { return isClicked ? std::min(1.0f, 1 - holdTime / fullHoldTime) : 0; }
};

class Building {
public:
    virtual ~Building() = default;

    BuildingType type = BuildingType::House_Level_1;
    Faction faction = Faction::White;
    float coolDown = 0;
    int64_t income = 0;  // silver per cooldown
    float currentRemainTime = 0;
    int level = 1;
    bool isCoolDownStarted = false;
    bool paused = false;  // production held while the house is lifted
    BuildingSaveData* buildingData = nullptr;
    MetaWorkerUnit* worker = nullptr;
    engine::Vec3 position;
    bool decorationShown = true;
    BuildingDragAndDrop drag;

    // The label: the timer text and the silver-drop animation ("{0}" of the amount).
    std::string timerText;
    std::string dropText;
    float dropAnimation = 0;  // seconds left of the silver-drop animation

    // Footprint cells from the position and the box.
    void RecalculateFootprint();
    // Stands the house on the middle of its footprint, at height 1.
    void StandOnCells();
    void ChangeFaction(Faction value) { faction = value; }
    void SetCoolDown(float value) { currentRemainTime = value; }
    void PauseCoolDown(bool value) { paused = value; }
    void ShowTimer();
    virtual void StartCoolDown();
    virtual void ChangeBuildingDataInfo();
    // True when the footprint covers `cell`.
    bool Covers(GridCoords cell) const;
};

// The citadel: sells houses one at a time, builds the bought one for its cooldown, then shows
// the claim marker until the house is placed.
class Citadel : public Building {
public:
    Citadel() { type = BuildingType::Citadel; }
    Faction boughtHouseFaction = Faction::White;
    bool citadelInteractible = true;
    BuildingForClaim currentBuildingForClaim;
    bool claimShown = false;  // the marker above the citadel
    // A house was bought and is building or waiting to be taken.
    bool HasPendingHouse() const { return !citadelInteractible || claimShown || isCoolDownStarted; }

    void StartCoolDown() override;
    void ChangeBuildingDataInfo() override;
};

// "{0:00}h{1:00}m{2:00}s" with hours, else "{0:00}m{1:00}s".
std::string FormatCountdown(float remaining);

}  // namespace qb
