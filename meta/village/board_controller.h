// The village board: the placed houses (the profile's `buildingsData`), their rebuild at each
// meta load, silver on every house's cooldown and while the game was closed, the citadel's
// purchase and claim, and the press-and-drag that moves, places and merges houses. The screen,
// the autoplay and the tests all go through the same pointer operations.
//
// Positions are on the ground: cell (x, y) is centred on (x, 0, y).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "config/meta_options.h"
#include "meta/core/meta_game_manager.h"
#include "meta/village/building.h"
#include "meta/village/ground.h"
#include "meta/village/village_workers.h"

namespace qb {

class TimeSource;
class VillageTutorial;

// Silver earned while away and the cooldown left after it.
// Any absence, however long (a stored time far in the past or the future included), pays whole
// silver that saturates rather than wraps.
struct OfflineIncome {
    int64_t silver = 0;
    float remaining = 0;
};
OfflineIncome CalculateOfflineIncome(float remainingSeconds, double elapsed, float coolDown, int64_t income);

// (coolDown, income) of the last buildingInfo entry of the type; (0, 0) when none.
std::pair<float, int64_t> GetIncomeParamsByType(const BuildingsOptions& options, BuildingType type);

class BoardController : public IVillage {
public:
    BoardController(const BuildingsOptions& options, const VillageLayout& layout);
    ~BoardController() override;

    // Wiring. Without a meta controller nothing is paid or raised; without workers none walk.
    MetaGameManager* meta = nullptr;
    MetaUnitController* metaUnitController = nullptr;
    // The rebuild waits until this answers true (the server time is known); none: the meta
    // controller's `currentServerTimestamp` is not 0.
    std::function<bool()> serverTimeKnown;
    // True when no server time can come at all (no services): the rebuild need not wait for it.
    std::function<bool()> serverTimeUnavailable;
    // The guided tour's buttons and places in the village (none outside the game).
    VillageTutorial* tutorialMarks = nullptr;

    // IVillage.
    bool Rebuilt() const override { return rebuilt_; }
    std::vector<BuildingSaveData> Houses() const override;
    BuildingForClaim WaitingHouse() const override { return citadel.currentBuildingForClaim; }
    void StartRebuild(const std::vector<BuildingSaveData>& houses, const BuildingForClaim& waiting,
                      int64_t since) override;
    void SetBoughtHouse(Faction faction) override;
    bool CanBuyHouse() const override { return rebuilt_ && !citadel.HasPendingHouse(); }
    int64_t PaidUntil(int64_t now) const override;
    // The village stands but its time away waits for the server's time.
    bool AwayUnpaid() const { return awayUnpaid_; }

    // Every frame of the meta scene: the rebuild once the clock is known, the cooldowns, the
    // long press and the workers.
    void Update(float dt);
    // Real time passes for the wait on the server's clock (also while the game clock stands).
    void WaitForClock(float unscaledDt) { clockWaited_ += unscaledDt; }

    // Pointer operations (ground points). A press on a house starts the long press; a press on
    // the ready marker takes the house out of the citadel at once; Drag follows the finger; Release
    // ends the press or the drag. Press answers what it hit.
    enum class Hit { None, House, Marker, Citadel };
    Hit Press(engine::Vec3 finger);
    void Drag(engine::Vec3 finger);
    void Release(engine::Vec3 finger);
    // The citadel tapped: true when its popup may open (it is idle). Tells the tutorial.
    bool TapCitadel();
    // The finger point that puts a lifted house's centre at `houseCentre`.
    engine::Vec3 FingerFor(engine::Vec3 houseCentre) const;
    bool SwipeBlocked() const { return active_ != nullptr; }
    // The house under the press or the drag, if any.
    const Building* ActiveHouse() const { return active_; }

    // The operations the drag ends in, public for the tests.
    void PlaceBuilding(Building& house, bool& isPlaced, Building*& occupiedBuilding);
    Building* Merge(Building& dragged, Building& target);
    void AddBuildingToList(Building& house);
    void RemoveBuilding(Building& house);
    void CheckCells(Building& house);
    // Cooldown and income of one saved house after `elapsed` seconds away.
    OfflineIncome CalculateOfflineIncome(const BuildingSaveData& item, double elapsed) const;
    void LoadBuildingForClaim(const BuildingForClaim& record, double elapsed);
    void ResetBuildingForClaim();
    void ChangeCitadelInteractible(bool status) { citadel.citadelInteractible = status; }

    Ground ground;
    Citadel citadel;
    std::vector<std::unique_ptr<Building>> houses;
    std::list<BuildingSaveData> currentBuildingsList;
    const BuildingsOptions& options() const { return options_; }
    const VillageLayout& layout() const { return layout_; }
    int GetMaxBuildingsLevel() const;
    Building* HouseAt(engine::Vec3 point);
    // Where the marker sits (above the citadel), and how near a press must land to take it.
    engine::Vec3 MarkerPosition() const;
    // Houses taken from the citadel and placed on free ground: each raised its faction's parameter
    // (the deck cards of that faction show it).
    int parameterRaises = 0;
    Faction lastRaisedFaction = Faction::White;
    // Records the village could not stand on its ground; kept in the profile as they were.
    const std::vector<BuildingSaveData>& keptAside() const { return keptAside_; }

private:
    std::unique_ptr<Building> MakeHouse(BuildingType type, Faction faction);
    void InstaniateBuildingsByType(const BuildingSaveData& item, double elapsed);
    void LoadBuildings(bool clockKnown);
    void PayTimeAway();
    bool ServerTimeKnown() const;
    void TickHouse(Building& house, float dt);
    void TickCitadel(float dt);
    void Drop(Building& house);
    void CitadelDrop();
    void Lift(Building& house);
    void MoveBack(Building& house);
    void EndDrag(Building& house);
    void EndClaimDrag(Building& house);
    void SendWorker(Building& house, bool fromCitadel);
    void RemoveWorker(Building& house);
    void ReclaimRings();
    void Reset();
    void ApplyCitadelCells();

    const BuildingsOptions& options_;
    VillageLayout layout_;
    bool rebuilt_ = false;
    bool pending_ = false;
    std::vector<BuildingSaveData> pendingHouses_;
    BuildingForClaim pendingClaim_;
    int64_t pendingSince_ = 0;
    float clockWaited_ = 0;
    bool awayUnpaid_ = false;        // rebuilt without the server's time: the time away is owed
    double tickedSinceRebuild_ = 0;  // seconds the houses have run since then
    std::vector<BuildingSaveData> keptAside_;
    Building* active_ = nullptr;
    std::unique_ptr<Building> claimHouse_;  // the house taken from the marker, while dragged
    engine::Vec3 finger_;
};

}  // namespace qb
