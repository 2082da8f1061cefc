// One side's live units binned into square cells, so "which enemy is nearest?" looks at the
// few cells around the asker instead of every unit of the other side. The field lists
// rebuild it at most once a frame (see FieldLists::UnitsGrid); walkers and towers ask it.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "engine/math.h"

namespace qb {

class Unit;

class UnitGrid {
public:
    // Takes the units in list order with their positions as they are now.
    void Build(const std::vector<Unit*>& units);

    // The index (in list order) of the unit nearest to `p` when it lies within `maxDistance`,
    // else -1. Nearest means the smallest squared distance, and among equal ones the earliest in
    // the list, exactly as a scan of the whole list from its first entry finds it.
    int Nearest(const engine::Vec3& p, float maxDistance = std::numeric_limits<float>::infinity()) const;

    const std::vector<Unit*>& units() const { return units_; }
    const std::vector<engine::Vec3>& positions() const { return positions_; }
    size_t size() const { return units_.size(); }

private:
    int CellX(float x) const;
    int CellZ(float z) const;

    std::vector<Unit*> units_;
    std::vector<engine::Vec3> positions_;
    float minX_ = 0, minZ_ = 0;
    float cell_ = 1, invCell_ = 1;
    int nx_ = 0, nz_ = 0;
    // Counting sort by cell: the units of cell c are items_[cellStart_[c] .. cellStart_[c + 1]),
    // in list order, each with its position so a cell is read in one sweep.
    struct Item {
        float x, y, z;
        int index;
    };
    std::vector<int> cellStart_;
    std::vector<Item> items_;
    std::vector<int> cellOf_, next_;
};

}  // namespace qb
