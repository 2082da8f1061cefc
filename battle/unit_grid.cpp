#include "battle/unit_grid.h"

#include <algorithm>
#include <cmath>

#include "battle/unit.h"

namespace qb {

namespace {
// Cells hold about two units each, whatever the army size; the smallest cell keeps a tight
// crowd from turning into a huge grid.
constexpr float kUnitsPerCell = 2.0f;
constexpr float kMinCell = 0.25f;
// Cell indices come from rounded arithmetic; the ring bounds give away this much so a unit on a
// cell's edge is never skipped.
constexpr float kEdgeSlack = 0.01f;
// The first square a question looks at reaches this many cells from the asker.
constexpr float kFirstReach = 1.0f;
// A search that leaves a memo looks this many cells past the best, so the memo has a lead to
// spend on later moves. Only the speed depends on it.
constexpr float kMemoReach = 1.0f;
// Distances are worked out in floats; a memo's lead must beat their rounding by this fraction.
constexpr double kRounding = 1e-5;
// The most newcomers of one build that memos follow (a wave or two joining); a pure speed setting.
constexpr size_t kMaxJoined = 16;
}  // namespace

int UnitGrid::CellX(float x) const {
    float t = (x - minX_) * invCell_;
    if (!(t >= 0)) return 0;
    if (t >= float(nx_ - 1)) return nx_ - 1;
    return int(t);
}

int UnitGrid::CellZ(float z) const {
    float t = (z - minZ_) * invCell_;
    if (!(t >= 0)) return 0;
    if (t >= float(nz_ - 1)) return nz_ - 1;
    return int(t);
}

void UnitGrid::Build(const std::vector<Unit*>& units) {
    lastUnits_.swap(units_);
    lastPositions_.swap(positions_);
    units_.assign(units.begin(), units.end());
    const size_t n = units_.size();
    positions_.resize(n);
    for (size_t i = 0; i < n; ++i) positions_[i] = units_[i]->GetUnitPosition();
    // Which units of the last build are still here, in the same order, and how far they moved.
    // Units only leave the list or join its end, so one walk along both lists pairs them; a
    // unit it cannot pair joined (or the order changed), and old memos are then no use.
    float maxMove2 = 0;
    bool wild = false;
    auto widen = [&](float move2) {
        if (move2 > maxMove2)
            maxMove2 = move2;
        else if (!(move2 <= maxMove2))
            wild = true;
    };
    if (units_ != lastUnits_) {
        ++layout_;
        kept_.assign(lastUnits_.size(), -1);
        joined_.clear();
        size_t j = 0, i = 0;
        for (; i < n; ++i) {
            while (j < lastUnits_.size() && lastUnits_[j] != units_[i]) ++j;
            if (j == lastUnits_.size()) break;
            kept_[j] = int(i);
            widen(engine::SqrDistance(positions_[i], lastPositions_[j]));
            ++j;
        }
        // The rest joined since (a wave unit, a released hero), or the order changed; either way
        // each is taken as a newcomer where it stands now. A memo can follow a few newcomers by
        // checking them against its bound; many would cost more than the searches they spare.
        followable_ = n - i <= kMaxJoined;
        if (followable_)
            for (; i < n; ++i) joined_.push_back(positions_[i]);
    } else {
        for (size_t i = 0; i < n; ++i) widen(engine::SqrDistance(positions_[i], lastPositions_[i]));
    }
    if (wild || maxMove2 > std::numeric_limits<float>::max()) {
        ++layout_;  // a move that is no (finite) number: no memo can account for it
        followable_ = false;
    } else {
        moved_ += std::sqrt(double(maxMove2));
    }
    if (n == 0) {
        nx_ = nz_ = 0;
        return;
    }
    float minX = positions_[0].x, maxX = minX, minZ = positions_[0].z, maxZ = minZ;
    for (const engine::Vec3& q : positions_) {
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minZ = std::min(minZ, q.z), maxZ = std::max(maxZ, q.z);
    }
    const float w = std::max(maxX - minX, kMinCell), h = std::max(maxZ - minZ, kMinCell);
    float cell = std::max(kMinCell, std::sqrt(w * h * kUnitsPerCell / float(n)));
    // Units strung along a line would still ask for many empty cells; coarser cells then.
    const size_t maxCells = 4 * n + 64;
    while ((size_t(w / cell) + 1) * (size_t(h / cell) + 1) > maxCells) cell *= 2;
    minX_ = minX, minZ_ = minZ;
    cell_ = cell, invCell_ = 1.0f / cell;
    nx_ = int(w * invCell_) + 1;
    nz_ = int(h * invCell_) + 1;

    cellOf_.resize(n);
    cellStart_.assign(size_t(nx_) * size_t(nz_) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        cellOf_[i] = CellZ(positions_[i].z) * nx_ + CellX(positions_[i].x);
        ++cellStart_[size_t(cellOf_[i]) + 1];
    }
    for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    items_.resize(n);
    next_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const engine::Vec3& q = positions_[i];
        items_[size_t(next_[size_t(cellOf_[i])]++)] = {q.x, q.y, q.z, int(i)};
    }
}

template <bool kMemo>
int UnitGrid::Search(const engine::Vec3& p, float maxDistance, float extra, NearestMemo* memo) const {
    // Cell coordinates of a point, which may lie outside the grid; far outside is clamped so
    // the arithmetic cannot overflow.
    auto cellOf = [this](float v, float origin) {
        float t = (v - origin) * invCell_;
        return int(std::floor(std::clamp(t, -1e6f, 1e6f)));
    };
    // A round looks at every unit within `round` of p, row by row outward from p's row. Each row
    // is cut to the part of the circle it crosses, which is one run of items, and the circle
    // shrinks to the best distance found so far (plus `extra` for a memo). When the best lies
    // within the round's reach, nobody further out can beat it; else a wider round follows.
    const float gridX1 = minX_ + float(nx_) * cell_, gridZ1 = minZ_ + float(nz_) * cell_;
    const float outside = std::max({minX_ - p.x, p.x - gridX1, minZ_ - p.z, p.z - gridZ1, 0.0f});
    float round = std::min(maxDistance, outside + cell_ * kFirstReach + extra);
    const int gz = std::clamp(cellOf(p.z, minZ_), 0, nz_ - 1);
    int best = -1;
    float bestD2 = 0;
    auto lead = [extra](float d2) { return kMemo ? std::sqrt(d2) + extra : std::sqrt(d2); };
    float reach = 0;
    for (;;) {
        reach = best >= 0 ? std::min(round, lead(bestD2)) : round;
        if constexpr (kMemo) seen_.clear();
        auto scanRow = [&](int cz) {
            // The row's least distance from p along the field, less the slack.
            const float lo = minZ_ + float(cz) * cell_;
            const float gap = std::max(0.0f, std::max(lo - p.z, p.z - (lo + cell_)) - kEdgeSlack);
            if (gap > reach) return false;
            const float half = std::sqrt(std::max(0.0f, reach * reach - gap * gap)) + kEdgeSlack;
            const int cx0 = std::max(0, cellOf(p.x - half, minX_)),
                      cx1 = std::min(nx_ - 1, cellOf(p.x + half, minX_));
            if (cx0 > cx1) return true;
            const int s1 = cellStart_[size_t(cz * nx_ + cx1 + 1)];
            for (int s = cellStart_[size_t(cz * nx_ + cx0)]; s < s1; ++s) {
                const Item& item = items_[size_t(s)];
                const float dx = p.x - item.x, dy = p.y - item.y, dz = p.z - item.z;
                const float d2 = dx * dx + dy * dy + dz * dz;  // as engine::SqrDistance
                // Only those within the reach can be kept (it only shrinks); a hair more, so
                // rounding never leaves out one that belongs.
                if constexpr (kMemo)
                    if (d2 <= reach * reach * 1.0001f) seen_.emplace_back(d2, item.index);
                if (best < 0 || d2 < bestD2 || (d2 == bestD2 && item.index < best)) {
                    best = item.index;
                    bestD2 = d2;
                }
            }
            if (best >= 0) reach = std::min(reach, lead(bestD2));
            return true;
        };
        scanRow(gz);
        for (int k = 1, up = 1, down = 1; up || down; ++k) {
            if (up) up = gz + k < nz_ && scanRow(gz + k);
            if (down) down = gz - k >= 0 && scanRow(gz - k);
        }
        // A memo's round must also reach `extra` past the best, or its lead is cut short.
        if (round >= maxDistance || (best >= 0 && (kMemo ? lead(bestD2) <= round : bestD2 <= round * round)))
            break;
        round = std::min(maxDistance, best >= 0 ? std::max(2 * round, lead(bestD2)) : 2 * round);
    }
    if constexpr (kMemo) {
        // The last round saw everybody within its reach. The memo keeps the nearest of those it
        // saw within that reach; everybody else stood at least as far as the first one left out.
        float bound = reach;
        auto inside = std::partition(seen_.begin(), seen_.end(), [bound](const std::pair<float, int>& e) {
            return std::sqrt(e.first) < bound;
        });
        size_t count = size_t(inside - seen_.begin());
        if (count > size_t(NearestMemo::kMaxNear)) {
            std::nth_element(seen_.begin(), seen_.begin() + NearestMemo::kMaxNear, inside);
            count = NearestMemo::kMaxNear;
            bound = std::min(bound, std::sqrt(seen_[count].first));
        }
        // In list order, so that the first of equals is the one earlier in the list.
        memo->count = int(count);
        for (size_t k = 0; k < count; ++k) memo->near[k] = seen_[k].second;
        std::sort(memo->near, memo->near + count);
        // Nobody at all beyond the ones kept: a lead no move can use up.
        if (count == units_.size()) bound = std::numeric_limits<float>::infinity();
        memo->bound = bound;
    }
    return best;
}

int UnitGrid::Nearest(const engine::Vec3& p, float maxDistance) const {
    if (units_.empty()) return -1;
    const int best = Search<false>(p, maxDistance, 0, nullptr);
    if (best < 0 || engine::Distance(p, positions_[size_t(best)]) > maxDistance) return -1;
    return best;
}

bool UnitGrid::Follow(NearestMemo& memo) const {
    if (memo.grid != this) return false;
    if (memo.layout == layout_) return true;
    if (memo.layout + 1 != layout_ || !followable_) return false;
    // A newcomer is as good as a unit that stood where it stands now since the memo and has not
    // moved: the memo holds when it stands at least `bound` from the memo's asker (the crowd's
    // move since is already counted for everybody, so for it too, which only errs on the safe side).
    for (const engine::Vec3& q : joined_)
        if (!(double(engine::Distance(memo.asker, q)) >= double(memo.bound) * (1 + kRounding))) return false;
    // The kept ones moved up the list, in the same order.
    int count = 0;
    for (int k = 0; k < memo.count; ++k)
        if (const int now = kept_[size_t(memo.near[k])]; now >= 0) memo.near[count++] = now;
    memo.count = count;
    memo.layout = layout_;
    return true;
}

int UnitGrid::Nearest(const engine::Vec3& p, float maxDistance, NearestMemo& memo, float* distance) const {
    if (units_.empty()) {
        memo.grid = nullptr;
        return -1;
    }
    if (Follow(memo)) {
        // Every unit now in the list was there at the memo, and none outside the memo's few can
        // have come nearer than `bound` less the asker's move and the crowd's. The nearest of
        // the few, compared exactly as the search compares, is then the nearest of all when it
        // stands nearer than that: a strict win, so list order cannot decide against it.
        const double drift = double(engine::Distance(p, memo.asker)) + (moved_ - memo.moved);
        auto leads = [&](double d) {
            return (d + drift) * (1 + kRounding) < double(memo.bound) * (1 - kRounding);
        };
        int best = -1;
        float bestD2 = 0;
        for (int k = 0; k < memo.count; ++k) {
            const int i = memo.near[k];
            const float d2 = engine::SqrDistance(p, positions_[size_t(i)]);
            if (best < 0 || d2 < bestD2) best = i, bestD2 = d2;  // the few are in list order
        }
        if (best >= 0) {
            const float d = std::sqrt(bestD2);  // as engine::Distance
            if (leads(d)) {
                ++remembered_;
                if (d > maxDistance) return -1;
                if (distance) *distance = d;
                return best;
            }
        } else if (leads(maxDistance)) {
            ++remembered_;
            return -1;  // nobody can have come within reach
        }
    }
    // Look a little past the best so the memo has a lead to spend, and past the limit so that
    // "nobody within reach" has one too.
    const float extra = cell_ * kMemoReach;
    const int best = Search<true>(p, maxDistance + extra, extra, &memo);
    memo.grid = this;
    memo.layout = layout_;
    memo.moved = moved_;
    memo.asker = p;
    if (best < 0) return -1;
    const float d = engine::Distance(p, positions_[size_t(best)]);
    if (d > maxDistance) return -1;
    if (distance) *distance = d;
    return best;
}

}  // namespace qb
