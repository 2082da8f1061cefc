/*
 * Tracks which building holds which cell and decides whether a dragged house fits.
 * SelectCurrentCells turns a footprint into a list of cells; IsFreeSelect and
 * GetBuildingOnSelectedCells read that shared list, so it must have been filled for the same
 * house. PlaceBuildingOnCurrentCells then claims the cells or reports the building beneath, and
 * empties the list.
 */
#include "meta/village/ground.h"

#include <cmath>
#include <map>

#include "meta/village/building.h"

namespace qb {

void Ground::Build(const VillageLayout& layout) {
    width = layout.width;
    height = layout.height;
    groundBlocks.assign(size_t(width * height), {});
    // The list points into groundBlocks, whose cells were just replaced.
    currentSelectedCellsList.clear();
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            // Each x owns a run of `height` cells: with height 10, cell (2, 3) is at index 23.
            auto& b = groundBlocks[size_t(y + x * height)];
            b.x = x;
            b.y = y;
        }
    for (const auto& c : layout.lockedCells)
        if (auto* b = At(c.x, c.y)) {
            b->occupied = true;
            b->locked = true;
        }
}

GroundBlock* Ground::At(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &groundBlocks[size_t(y + x * height)];
}

const GroundBlock* Ground::At(int x, int y) const {
    return const_cast<Ground*>(this)->At(x, y);
}

size_t Ground::ExpectedCells(const Building& house) const {
    // A box a little under whole cells covers that many cells once it sits between cell
    // centres, so the count is the box rounded.
    const long bx = std::lround(house.drag.bounds.x), bz = std::lround(house.drag.bounds.z);
    // A 1.9 by 1.9 box expects 4 cells. The minimum of 1 keeps a thin box from expecting 0, which
    // an empty selection would match.
    return size_t(std::max(1L, bx) * std::max(1L, bz));
}

void Ground::ClearSelectedList() {
    for (auto* b : currentSelectedCellsList) b->shade = CellShade::Base;
    currentSelectedCellsList.clear();
}

void Ground::SelectCurrentCells(const Building& house) {
    ClearSelectedList();
    const auto& mn = house.drag.minCoords;
    const auto& mx = house.drag.maxCoords;
    // Cells off the grid are left out, so the list falls short of ExpectedCells and a house over
    // the edge does not count as free.
    for (int x = mn.x; x <= mx.x; ++x)
        for (int y = mn.y; y <= mx.y; ++y)
            if (auto* b = At(x, y)) currentSelectedCellsList.push_back(b);
    const CellShade shade = IsFreeSelect(house) ? CellShade::Free : CellShade::Occupied;
    for (auto* b : currentSelectedCellsList)
        if (b->buildingOnMe == nullptr || b->buildingOnMe->type != BuildingType::Citadel) b->shade = shade;
}

bool Ground::IsFreeSelect(const Building& house) const {
    if (currentSelectedCellsList.size() != ExpectedCells(house)) return false;
    for (const auto* b : currentSelectedCellsList)
        if (b->locked || b->occupied) return false;
    return true;
}

void Ground::ChangeOccupiedCellStatus(Building& house, bool status) {
    const auto& mn = house.drag.minCoords;
    const auto& mx = house.drag.maxCoords;
    // The range reaches one cell past the footprint on each side: a 2 by 2 house walks 16 cells.
    for (int x = mn.x - 1; x <= mx.x + 1; ++x)
        for (int y = mn.y - 1; y <= mx.y + 1; ++y) {
            auto* b = At(x, y);
            if (!b || b->locked) continue;
            // Skipping foreign cells matters when freeing too: lifting one house must not open a
            // ring cell its neighbour claimed.
            if (b->buildingOnMe != nullptr && b->buildingOnMe != &house) continue;
            b->occupied = status;
            b->buildingOnMe = status ? &house : nullptr;
        }
}

Building* Ground::GetBuildingOnSelectedCells(const Building& house) const {
    const size_t expected = ExpectedCells(house);
    if (currentSelectedCellsList.size() != expected) return nullptr;
    std::map<Building*, size_t> counts;
    for (const auto* b : currentSelectedCellsList)
        if (b->buildingOnMe) ++counts[b->buildingOnMe];
    Building* best = nullptr;
    size_t bestCount = 0;
    for (const auto& [building, count] : counts)
        if (count > bestCount) {
            best = building;
            bestCount = count;
        }
    // Full cover is required: with 4 cells expected, 3 on one house and 1 unowned give null.
    return bestCount == expected ? best : nullptr;
}

void Ground::PlaceBuildingOnCurrentCells(Building& house, bool& isPlaced, Building*& occupiedBuilding) {
    if (IsFreeSelect(house)) {
        house.StandOnCells();
        ChangeOccupiedCellStatus(house, true);
        isPlaced = true;
        occupiedBuilding = nullptr;
    } else {
        occupiedBuilding = GetBuildingOnSelectedCells(house);
        // When this is true the house has not been moved and has claimed nothing; the caller acts
        // on occupiedBuilding. Level and faction are not compared here.
        isPlaced = occupiedBuilding != nullptr && occupiedBuilding->type == house.type;
    }
    ClearSelectedList();
}

// Relies on drag.minCoords and maxCoords being set already, and does not test whether the cells
// are free.
void Ground::PlaceBuildingAfterLoading(Building& house) {
    house.StandOnCells();
    ChangeOccupiedCellStatus(house, true);
}

// `replaced` is only compared by address, and null limits the claim to unowned cells. The walk
// uses the new house's coordinates, so they must match the replaced house's for its whole area to
// pass.
void Ground::ChangeOccupiedCellsBuilding(Building& house, const Building* replaced) {
    const auto& mn = house.drag.minCoords;
    const auto& mx = house.drag.maxCoords;
    for (int x = mn.x - 1; x <= mx.x + 1; ++x)
        for (int y = mn.y - 1; y <= mx.y + 1; ++y) {
            auto* b = At(x, y);
            if (!b || b->locked) continue;
            // A neighbour's ring cell stays the neighbour's, as when the replaced house was placed.
            if (b->buildingOnMe != nullptr && b->buildingOnMe != replaced) continue;
            b->occupied = true;
            b->buildingOnMe = &house;
        }
}

void Ground::PlaceCitadel(Building& citadel) {
    const auto& mn = citadel.drag.minCoords;
    const auto& mx = citadel.drag.maxCoords;
    // Unlike a house, the citadel gets no ring here and takes its cells without looking at locks
    // or owners.
    for (int x = mn.x; x <= mx.x; ++x)
        for (int y = mn.y; y <= mx.y; ++y)
            if (auto* b = At(x, y)) {
                b->occupied = true;
                b->buildingOnMe = &citadel;
            }
}

}  // namespace qb
