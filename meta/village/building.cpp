/*
 * Keeps a building's ground position, covered cells, countdown and saved record in step with each
 * other. Position and footprint derive from one another in either direction, depending on which is
 * known first. The record changes only when ChangeBuildingDataInfo is called, so it must follow a
 * change that should be saved.
 */
#include "meta/village/building.h"

#include <cmath>

#include "engine/wall_clock.h"

namespace qb {

// Fractions are cut off: 3725.9 s gives 1 hour, 2 minutes and 5 seconds. Negative time counts as
// zero.
std::string FormatCountdown(float remaining) {
    const double r = std::max(0.0, double(remaining));
    const int hours = int(std::floor(std::fmod(r / 3600, 24)));
    const int minutes = int(std::floor(std::fmod(r / 60, 60)));
    const int seconds = int(std::floor(std::fmod(r, 60)));
    return engine::FormatTimer(hours, minutes, seconds);
}

void Building::RecalculateFootprint() {
    const float bx = drag.bounds.x, bz = drag.bounds.z;
    // Takes the cells whose centres lie inside the box: width 3 at x 5 spans 3.5 to 6.5, hence
    // cells 4 to 6.
    drag.minCoords = {int(std::ceil(position.x - bx / 2)), int(std::ceil(position.z - bz / 2))};
    drag.maxCoords = {int(std::floor(position.x + bx / 2)), int(std::floor(position.z + bz / 2))};
}

void Building::StandOnCells() {
    const auto& mn = drag.minCoords;
    const auto& mx = drag.maxCoords;
    position = {float(mn.x) + float(mx.x - mn.x) / 2, 1, float(mn.y) + float(mx.y - mn.y) / 2};
}

void Building::ShowTimer() {
    timerText = FormatCountdown(currentRemainTime);
}

void Building::StartCoolDown() {
    // Zero means nothing is left, so a full cooldown begins; any other value resumes.
    if (currentRemainTime == 0) currentRemainTime = coolDown;
    ShowTimer();
    isCoolDownStarted = true;
}

void Building::ChangeBuildingDataInfo() {
    // A house still being loaded or dragged from the marker has no record yet.
    if (!buildingData) return;
    buildingData->remainingSeconds = currentRemainTime;
    buildingData->faction = faction;
    buildingData->minCoords = drag.minCoords;
    buildingData->maxCoords = drag.maxCoords;
}

bool Building::Covers(GridCoords c) const {
    return c.x >= drag.minCoords.x && c.x <= drag.maxCoords.x && c.y >= drag.minCoords.y &&
           c.y <= drag.maxCoords.y;
}

void Citadel::StartCoolDown() {
    if (currentRemainTime == 0) {
        currentRemainTime = coolDown;
        currentBuildingForClaim._remainingSeconds = coolDown;
    }
    ShowTimer();
    isCoolDownStarted = true;
}

void Citadel::ChangeBuildingDataInfo() {
    currentBuildingForClaim._remainingSeconds = currentRemainTime;
    currentBuildingForClaim._faction = boughtHouseFaction;
}

}  // namespace qb
