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
    units_.assign(units.begin(), units.end());
    const size_t n = units_.size();
    positions_.resize(n);
    for (size_t i = 0; i < n; ++i) positions_[i] = units_[i]->GetUnitPosition();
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

int UnitGrid::Nearest(const engine::Vec3& p, float maxDistance) const {
    if (units_.empty()) return -1;
    // Cell coordinates of a point, which may lie outside the grid; far outside is clamped so
    // the ring arithmetic cannot overflow.
    auto cellOf = [this](float v, float origin) {
        float t = (v - origin) * invCell_;
        return int(std::floor(std::clamp(t, -1e6f, 1e6f)));
    };
    const int gx = cellOf(p.x, minX_), gz = cellOf(p.z, minZ_);
    // The cells worth looking at: those within `reach` of p across and along the field. The
    // reach starts at the limit and shrinks to the best distance found so far.
    int cx0 = 0, cx1 = -1, cz0 = 0, cz1 = -1;
    auto clip = [&](float reach) {
        if (!(reach < 1e6f)) {
            cx0 = 0, cx1 = nx_ - 1, cz0 = 0, cz1 = nz_ - 1;
            return;
        }
        reach += kEdgeSlack;
        cx0 = std::max(0, cellOf(p.x - reach, minX_)), cx1 = std::min(nx_ - 1, cellOf(p.x + reach, minX_));
        cz0 = std::max(0, cellOf(p.z - reach, minZ_)), cz1 = std::min(nz_ - 1, cellOf(p.z + reach, minZ_));
    };
    clip(maxDistance);
    if (cx0 > cx1 || cz0 > cz1) return -1;

    // A cell's least distance from p, less the slack, to skip cells that cannot beat the best so
    // far without looking at their units.
    auto gap = [this](float v, float origin, int c) {
        const float lo = origin + float(c) * cell_;
        return std::max(0.0f, std::max(lo - v, v - (lo + cell_)) - kEdgeSlack);
    };
    const float maxD2 = maxDistance * maxDistance;
    int best = -1;
    float bestD2 = 0;
    auto visit = [&](int cx, int cz) {
        const int c = cz * nx_ + cx;
        const int s0 = cellStart_[size_t(c)], s1 = cellStart_[size_t(c) + 1];
        if (s0 == s1) return;
        const float ax = gap(p.x, minX_, cx), az = gap(p.z, minZ_, cz);
        const float near2 = ax * ax + az * az;
        if (near2 > maxD2 || (best >= 0 && near2 > bestD2)) return;
        for (int s = s0; s < s1; ++s) {
            const Item& item = items_[size_t(s)];
            const int i = item.index;
            const float dx = p.x - item.x, dy = p.y - item.y, dz = p.z - item.z;
            const float d2 = dx * dx + dy * dy + dz * dz;  // as engine::SqrDistance
            if (best < 0 || d2 < bestD2 || (d2 == bestD2 && i < best)) {
                best = i;
                bestD2 = d2;
            }
        }
    };
    // Rings of cells around p's cell, nearest first, each cut to the cells still in reach.
    const int k0 = std::max({0, cx0 - gx, gx - cx1, cz0 - gz, gz - cz1});
    for (int k = k0;; ++k) {
        if (gx - k < cx0 && gx + k > cx1 && gz - k < cz0 && gz + k > cz1) break;
        if (k == 0) {
            visit(gx, gz);
        } else {
            const int x0 = std::max(gx - k, cx0), x1 = std::min(gx + k, cx1);
            if (gz - k >= cz0 && gz - k <= cz1)
                for (int x = x0; x <= x1; ++x) visit(x, gz - k);
            if (gz + k <= cz1 && gz + k >= cz0)
                for (int x = x0; x <= x1; ++x) visit(x, gz + k);
            const int z0 = std::max(gz - k + 1, cz0), z1 = std::min(gz + k - 1, cz1);
            const bool left = gx - k >= cx0 && gx - k <= cx1, right = gx + k <= cx1 && gx + k >= cx0;
            for (int z = z0; z <= z1; ++z) {
                if (left) visit(gx - k, z);
                if (right) visit(gx + k, z);
            }
        }
        // Every unit of the rings further out is at least k cells away across or along the field.
        const float bound = float(k) * cell_ - kEdgeSlack;
        if (best >= 0) {
            if (bound > 0 && bestD2 < bound * bound) break;
            clip(std::min(maxDistance, std::sqrt(bestD2)));
        }
    }
    if (best < 0 || engine::Distance(p, positions_[size_t(best)]) > maxDistance) return -1;
    return best;
}

}  // namespace qb
