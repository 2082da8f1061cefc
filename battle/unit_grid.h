// One side's live units binned into square cells, so "which enemy is nearest?" looks at the
// few cells around the asker instead of every unit of the other side. The field lists
// rebuild it at most once a frame (see FieldLists::UnitsGrid); walkers and towers ask it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/math.h"

namespace qb {

class Unit;
class UnitGrid;

// What an asker learnt from its last question, kept so the next one can often be answered
// without a search: the few units that stood within `bound` of it (as list positions), and that
// every other unit of the list stood at least `bound` away. While the asker and the crowd
// together moved less than the lead the nearest of the few has, it is still the strict nearest.
struct NearestMemo {
    // Enough for the units around an asker in a dense crowd; a pure speed setting.
    static constexpr int kMaxNear = 8;
    const UnitGrid* grid = nullptr;  // the grid that answered, none before the first question
    uint64_t layout = 0;             // the grid's layout() then
    double moved = 0;                // the grid's moved() then
    engine::Vec3 asker;
    float bound = 0;
    int count = 0;
    int near[kMaxNear] = {};  // list positions, in list order
};

class UnitGrid {
public:
    // Takes the units in list order with their positions as they are now.
    void Build(const std::vector<Unit*>& units);

    // The index (in list order) of the unit nearest to `p` when it lies within `maxDistance`,
    // else -1. Nearest means the smallest squared distance, and among equal ones the earliest in
    // the list, exactly as a scan of the whole list from its first entry finds it.
    int Nearest(const engine::Vec3& p, float maxDistance = std::numeric_limits<float>::infinity()) const;
    // The same answer as Nearest, from the memo of the asker's last question when it still
    // proves it, else from a search that leaves a new memo. One memo per asker. With `distance`,
    // also tells how far the unit found stands (as engine::Distance).
    int Nearest(const engine::Vec3& p, float maxDistance, NearestMemo& memo, float* distance = nullptr) const;

    // Counts the builds whose list is not the one before with the same units in the same places.
    uint64_t layout() const { return layout_; }
    // Over all builds, the sum of the largest move of any unit the build kept from the build
    // before: no unit kept since moved more than this sum grew.
    double moved() const { return moved_; }
    // How many questions a memo answered without a search, over the grid's life.
    uint64_t remembered() const { return remembered_; }

    const std::vector<Unit*>& units() const { return units_; }
    const std::vector<engine::Vec3>& positions() const { return positions_; }
    size_t size() const { return units_.size(); }

private:
    // The search: the nearest unit within `maxDistance` as Nearest finds it. With a memo to fill,
    // it also looks `extra` past the best and keeps the units it saw within that lead.
    template <bool kMemo>
    int Search(const engine::Vec3& p, float maxDistance, float extra, NearestMemo* memo) const;
    // Brings the memo's list positions up to this build when units only left since, or joined
    // beyond the memo's bound; false when the memo cannot be used.
    bool Follow(NearestMemo& memo) const;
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
    // The build before, to see which units it kept and how far they moved.
    std::vector<Unit*> lastUnits_;
    std::vector<engine::Vec3> lastPositions_;
    uint64_t layout_ = 0;
    double moved_ = 0;
    mutable uint64_t remembered_ = 0;
    // The last layout change: where each unit of the layout before stands now (-1 for those
    // gone), and where the units new to the list stand, when memos can follow it at all.
    bool followable_ = false;
    std::vector<int> kept_;
    std::vector<engine::Vec3> joined_;
    // The units a memo search saw in its last round, nearest first: squared distance, position.
    mutable std::vector<std::pair<float, int>> seen_;
};

}  // namespace qb
