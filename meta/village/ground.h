// The village's grid of cells. A placed house claims its footprint and a ring of one cell around
// it, so houses never touch; a ring cell already claimed by a neighbour stays the neighbour's.
#pragma once

#include <vector>

#include "config/village_options.h"

namespace qb {

class Building;

enum class CellShade { Base, Free, Occupied };

struct GroundBlock {
    int x = 0;
    int y = 0;
    bool occupied = false;
    bool locked = false;  // scenery: never built on
    Building* buildingOnMe = nullptr;
    CellShade shade = CellShade::Base;
};

class Ground {
public:
    // Cells from the layout; scenery cells start occupied with nothing on them and are locked.
    void Build(const VillageLayout& layout);

    int width = 0;
    int height = 0;
    std::vector<GroundBlock> groundBlocks;  // cell (x, y) at index y + x * height
    std::vector<GroundBlock*> currentSelectedCellsList;

    GroundBlock* At(int x, int y);
    const GroundBlock* At(int x, int y) const;

    // Marks the cells under the house's footprint, coloured by whether it fits there.
    void SelectCurrentCells(const Building& house);
    void ClearSelectedList();
    // The whole footprint is on the grid and no cell of it is locked or occupied.
    bool IsFreeSelect(const Building& house) const;
    // Claims (or frees) the footprint and its ring for the house; cells of another building stay.
    void ChangeOccupiedCellStatus(Building& house, bool status);
    // The building that owns every selected cell, or none.
    Building* GetBuildingOnSelectedCells(const Building& house) const;
    // Free cells: stands the house there and claims them. Otherwise the building under the whole
    // selection, placed when it is of the same type. The selection is cleared either way.
    void PlaceBuildingOnCurrentCells(Building& house, bool& isPlaced, Building*& occupiedBuilding);
    void PlaceBuildingAfterLoading(Building& house);
    // The footprint and ring cells of `replaced` (or of no one) pass to `house`.
    void ChangeOccupiedCellsBuilding(Building& house, const Building* replaced);
    // Marks the citadel's cells as its own.
    void PlaceCitadel(Building& citadel);

private:
    size_t ExpectedCells(const Building& house) const;
};

}  // namespace qb
