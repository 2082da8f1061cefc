// Colliders live in one array indexed by id - 1 (ids are never reused), so "the order colliders were
// added" is simply ascending id and every query can sort its candidates to get a repeatable order.
// A uniform grid over x,z keeps queries local: the battle moves ~2000 spheres every frame and then
// asks dozens of questions, so a move only touches the grid when the collider changes cells.
#include "engine/physics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

namespace engine {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Grid cell edge in world units: a little larger than a unit, much smaller than the field.
constexpr float kDefaultCellSize = 2.0f;
// A collider spanning more cells than this along x or z is kept out of the grid and tested by
// every query; big walls and buildings are few.
constexpr int kMaxCellsPerAxis = 8;

enum class Shape : uint8_t { Sphere, Box };

// What every query touches, kept small and together; names and pointers live apart.
struct Hot {
    Vec3 center;
    Vec3 half;  // box half extents; (r, r, r) for a sphere
    float radius = 0;
    uint32_t layer = 1;
    // Cells the collider is filed under (inclusive), when it is in the grid.
    int cx0 = 0, cz0 = 0, cx1 = -1, cz1 = -1;
    Shape shape = Shape::Sphere;
    bool alive = false;
    bool enabled = true;
    bool large = false;
};

struct Cold {
    std::string tag;
    void* user = nullptr;
};

// Beyond this many cells the grid stops growing and far-flung colliders are tested by every query.
constexpr int64_t kMaxGridCells = 1 << 20;
constexpr int kGrowMargin = 4;

// Distance along the unit direction d at which the ray from o enters the sphere; 0 when o is inside.
bool RaySphere(const Vec3& o, const Vec3& d, const Vec3& c, float r, float maxDist, float& t) {
    Vec3 m = o - c;
    float cc = Dot(m, m) - r * r;
    if (cc <= 0) {
        t = 0;
        return true;
    }
    float b = Dot(m, d);
    if (b > 0) return false;
    float disc = b * b - cc;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    if (t < 0) t = 0;
    return t <= maxDist;
}

// Slab test; 0 when o is inside the box.
bool RayBox(const Vec3& o, const Vec3& d, const Vec3& c, const Vec3& h, float maxDist, float& t) {
    float tmin = 0, tmax = maxDist;
    const float oc[3] = {o.x - c.x, o.y - c.y, o.z - c.z};
    const float dv[3] = {d.x, d.y, d.z};
    const float hv[3] = {h.x, h.y, h.z};
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(dv[a]) < 1e-12f) {
            if (oc[a] < -hv[a] || oc[a] > hv[a]) return false;
            continue;
        }
        float inv = 1.0f / dv[a];
        float t1 = (-hv[a] - oc[a]) * inv, t2 = (hv[a] - oc[a]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    t = tmin;
    return true;
}

float SqrDistPointBox(const Vec3& p, const Vec3& c, const Vec3& h) {
    float dx = std::max(std::fabs(p.x - c.x) - h.x, 0.0f);
    float dy = std::max(std::fabs(p.y - c.y) - h.y, 0.0f);
    float dz = std::max(std::fabs(p.z - c.z) - h.z, 0.0f);
    return dx * dx + dy * dy + dz * dz;
}

float SqrDistPointSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    Vec3 ab = b - a;
    float len2 = Dot(ab, ab);
    float u = len2 > 0 ? Clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return SqrDistance(p, a + ab * u);
}

// The squared distance from a point moving along a segment to a box is convex in the segment
// parameter, so a ternary search finds its minimum; the sweep only needs "is it within r".
bool SegmentTouchesBox(const Vec3& a, const Vec3& b, float r, const Vec3& c, const Vec3& h) {
    float r2 = r * r;
    Vec3 ab = b - a;
    float len = ab.Magnitude();
    if (len < 1e-9f) return SqrDistPointBox(a, c, h) <= r2;
    // Quick reject (and a tighter interval) against the box grown by r.
    float t = 0;
    Vec3 d = ab / len;
    if (!RayBox(a, d, c, h + Vec3{r, r, r}, len, t)) return false;
    float lo = t / len, hi = 1.0f;
    if (SqrDistPointBox(a + ab * lo, c, h) <= r2) return true;
    for (int i = 0; i < 40 && hi - lo > 1e-6f; ++i) {
        float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        float f1 = SqrDistPointBox(a + ab * m1, c, h), f2 = SqrDistPointBox(a + ab * m2, c, h);
        if (f1 <= r2 || f2 <= r2) return true;
        if (f1 < f2)
            hi = m2;
        else
            lo = m1;
    }
    return SqrDistPointBox(a + ab * ((lo + hi) * 0.5f), c, h) <= r2;
}

}  // namespace

struct PhysicsWorld::Impl {
    float cellSize = kDefaultCellSize;
    float invCell = 1.0f / kDefaultCellSize;
    std::vector<Hot> hot;    // index = id - 1
    std::vector<Cold> cold;  // index = id - 1
    // Dense grid over the cells colliders have reached; it grows, never shrinks.
    std::vector<std::vector<uint32_t>> grid;
    int gx0 = 0, gz0 = 0, gw = 0, gh = 0;
    std::vector<uint32_t> large;  // ascending indices of colliders kept out of the grid
    std::map<std::string, std::vector<uint32_t>, std::less<>> byTag;  // ascending indices

    // Per-query de-duplication for rays: a collider filed in several cells is tested once.
    mutable std::vector<uint32_t> stamp;
    mutable uint32_t stampValue = 0;

    bool Live(ColliderId id) const { return id != kNoCollider && id <= hot.size() && hot[id - 1].alive; }

    int CellOf(float v) const {
        float c = std::floor(v * invCell);
        return static_cast<int>(Clamp(c, -1e9f, 1e9f));
    }
    std::vector<uint32_t>& Cell(int cx, int cz) { return grid[size_t(cz - gz0) * gw + (cx - gx0)]; }
    const std::vector<uint32_t>& Cell(int cx, int cz) const {
        return grid[size_t(cz - gz0) * gw + (cx - gx0)];
    }

    void Grow(int x0, int z0, int x1, int z1) {
        int nx0 = x0, nz0 = z0, nx1 = x1, nz1 = z1;
        if (gw > 0) {
            nx0 = std::min(nx0, gx0), nz0 = std::min(nz0, gz0);
            nx1 = std::max(nx1, gx0 + gw - 1), nz1 = std::max(nz1, gz0 + gh - 1);
        }
        nx0 -= kGrowMargin, nz0 -= kGrowMargin, nx1 += kGrowMargin, nz1 += kGrowMargin;
        gx0 = nx0, gz0 = nz0, gw = nx1 - nx0 + 1, gh = nz1 - nz0 + 1;
        grid.assign(size_t(gw) * gh, {});
        for (uint32_t i = 0; i < hot.size(); ++i) {
            const Hot& h = hot[i];
            if (!h.alive || h.large || h.cx1 < h.cx0) continue;
            for (int z = h.cz0; z <= h.cz1; ++z)
                for (int x = h.cx0; x <= h.cx1; ++x) Cell(x, z).push_back(i);
        }
    }

    bool Fits(int x0, int z0, int x1, int z1) const {
        return gw > 0 && x0 >= gx0 && z0 >= gz0 && x1 < gx0 + gw && z1 < gz0 + gh;
    }

    void File(uint32_t index) {
        Hot& h = hot[index];
        int x0 = CellOf(h.center.x - h.half.x), x1 = CellOf(h.center.x + h.half.x);
        int z0 = CellOf(h.center.z - h.half.z), z1 = CellOf(h.center.z + h.half.z);
        bool tooWide = x1 - x0 + 1 > kMaxCellsPerAxis || z1 - z0 + 1 > kMaxCellsPerAxis;
        if (!tooWide && !Fits(x0, z0, x1, z1)) {
            int64_t nx = int64_t(std::max(x1, gw ? gx0 + gw - 1 : x1)) - std::min(x0, gw ? gx0 : x0) + 1;
            int64_t nz = int64_t(std::max(z1, gh ? gz0 + gh - 1 : z1)) - std::min(z0, gh ? gz0 : z0) + 1;
            if ((nx + 2 * kGrowMargin) * (nz + 2 * kGrowMargin) > kMaxGridCells)
                tooWide = true;
            else
                Grow(x0, z0, x1, z1);
        }
        if (tooWide) {
            h.large = true;
            h.cx1 = h.cx0 - 1;
            large.insert(std::lower_bound(large.begin(), large.end(), index), index);
            return;
        }
        h.large = false;
        h.cx0 = x0, h.cz0 = z0, h.cx1 = x1, h.cz1 = z1;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) Cell(x, z).push_back(index);
    }

    void Unfile(uint32_t index) {
        Hot& h = hot[index];
        if (h.large) {
            auto it = std::lower_bound(large.begin(), large.end(), index);
            if (it != large.end() && *it == index) large.erase(it);
            h.large = false;
            return;
        }
        for (int z = h.cz0; z <= h.cz1; ++z) {
            for (int x = h.cx0; x <= h.cx1; ++x) {
                auto& v = Cell(x, z);
                // Order inside a cell does not matter: queries sort what they find.
                auto f = std::find(v.begin(), v.end(), index);
                if (f != v.end()) {
                    *f = v.back();
                    v.pop_back();
                }
            }
        }
        h.cx1 = h.cx0 - 1;
    }

    void Refile(uint32_t index) {
        const Hot& h = hot[index];
        if (!h.large) {
            int x0 = CellOf(h.center.x - h.half.x), x1 = CellOf(h.center.x + h.half.x);
            int z0 = CellOf(h.center.z - h.half.z), z1 = CellOf(h.center.z + h.half.z);
            if (x0 == h.cx0 && z0 == h.cz0 && x1 == h.cx1 && z1 == h.cz1) return;
        }
        Unfile(index);
        File(index);
    }

    uint32_t NextStamp() const {
        if (stamp.size() < hot.size()) stamp.resize(hot.size(), 0);
        if (++stampValue == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            stampValue = 1;
        }
        return stampValue;
    }

    static bool Visible(const Hot& h, uint32_t layerMask) {
        return h.alive && h.enabled && (h.layer & layerMask) != 0;
    }

    // Calls test(index) once for every visible collider that may touch the x,z rectangle, then
    // sorts `out` (filled by `test`) into the order colliders were added.
    template <class Test>
    void Query(float x0, float z0, float x1, float z1, uint32_t layerMask, std::vector<ColliderId>& out,
               Test test) const {
        out.clear();
        if (gw > 0) {
            int cx0 = std::max(CellOf(x0), gx0), cx1 = std::min(CellOf(x1), gx0 + gw - 1);
            int cz0 = std::max(CellOf(z0), gz0), cz1 = std::min(CellOf(z1), gz0 + gh - 1);
            for (int z = cz0; z <= cz1; ++z) {
                for (int x = cx0; x <= cx1; ++x) {
                    for (uint32_t i : Cell(x, z)) {
                        const Hot& h = hot[i];
                        // A collider in several cells is seen from the first of them inside the
                        // query rectangle only.
                        if (std::max(h.cx0, cx0) != x || std::max(h.cz0, cz0) != z) continue;
                        if (Visible(h, layerMask) && test(h)) out.push_back(i + 1);
                    }
                }
            }
        }
        for (uint32_t i : large)
            if (Visible(hot[i], layerMask) && test(hot[i])) out.push_back(i + 1);
        std::sort(out.begin(), out.end());
    }

    static bool RayTest(const Hot& h, const Vec3& o, const Vec3& d, float maxDist, float& t) {
        return h.shape == Shape::Sphere ? RaySphere(o, d, h.center, h.radius, maxDist, t)
                                        : RayBox(o, d, h.center, h.half, maxDist, t);
    }

    ColliderId Add(Shape shape, const Vec3& center, const Vec3& half, float radius, std::string tag,
                   void* user, uint32_t layer) {
        Hot h;
        h.shape = shape;
        h.alive = true;
        h.center = center;
        h.half = half;
        h.radius = radius;
        h.layer = layer;
        uint32_t index = static_cast<uint32_t>(hot.size());
        hot.push_back(h);
        byTag[tag].push_back(index);
        cold.push_back({std::move(tag), user});
        File(index);
        return index + 1;
    }
};

PhysicsWorld::PhysicsWorld() : impl_(new Impl) {}

PhysicsWorld::PhysicsWorld(float cellSize) : impl_(new Impl) {
    if (cellSize > 0) {
        impl_->cellSize = cellSize;
        impl_->invCell = 1.0f / cellSize;
    }
}

PhysicsWorld::~PhysicsWorld() {
    delete impl_;
}

ColliderId PhysicsWorld::AddSphere(const Vec3& center, float radius, std::string tag, void* user,
                                   uint32_t layer) {
    float r = std::max(radius, 0.0f);
    return impl_->Add(Shape::Sphere, center, {r, r, r}, r, std::move(tag), user, layer);
}

ColliderId PhysicsWorld::AddBox(const Vec3& center, const Vec3& halfExtents, std::string tag, void* user,
                                uint32_t layer) {
    Vec3 h{std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
    return impl_->Add(Shape::Box, center, h, 0, std::move(tag), user, layer);
}

void PhysicsWorld::Remove(ColliderId id) {
    Impl& m = *impl_;
    if (!m.Live(id)) return;
    uint32_t index = id - 1;
    m.Unfile(index);
    Cold& c = m.cold[index];
    auto tagIt = m.byTag.find(c.tag);
    if (tagIt != m.byTag.end()) {
        auto& v = tagIt->second;
        auto it = std::lower_bound(v.begin(), v.end(), index);
        if (it != v.end() && *it == index) v.erase(it);
        if (v.empty()) m.byTag.erase(tagIt);
    }
    m.hot[index].alive = false;
    c = Cold{};
}

void PhysicsWorld::SetPosition(ColliderId id, const Vec3& center) {
    Impl& m = *impl_;
    if (!m.Live(id)) return;
    // A collider that stays put (a unit standing to fight) keeps its cells: nothing to refile.
    // (Compared bit for bit, so even the sign of a zero stays what it was told.)
    Hot& h = m.hot[id - 1];
    if (std::memcmp(&h.center, &center, sizeof center) == 0) return;
    h.center = center;
    m.Refile(id - 1);
}

void PhysicsWorld::SetEnabled(ColliderId id, bool enabled) {
    if (impl_->Live(id)) impl_->hot[id - 1].enabled = enabled;
}

bool PhysicsWorld::IsEnabled(ColliderId id) const {
    return impl_->Live(id) && impl_->hot[id - 1].enabled;
}

const std::string& PhysicsWorld::Tag(ColliderId id) const {
    static const std::string kEmpty;
    return impl_->Live(id) ? impl_->cold[id - 1].tag : kEmpty;
}

void* PhysicsWorld::User(ColliderId id) const {
    return impl_->Live(id) ? impl_->cold[id - 1].user : nullptr;
}

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                std::string_view tag, uint32_t layerMask) const {
    const Impl& m = *impl_;
    Vec3 d = direction.Normalized();
    if (d == Vec3{} || !(maxDistance >= 0)) return std::nullopt;

    float bestT = kInf;
    uint32_t best = UINT32_MAX;
    auto consider = [&](uint32_t i) {
        const Hot& h = m.hot[i];
        if (!Impl::Visible(h, layerMask)) return;
        if (!tag.empty() && m.cold[i].tag != tag) return;
        float t;
        if (!Impl::RayTest(h, origin, d, maxDistance, t)) return;
        // Ties go to the earlier collider so the answer never depends on visiting order.
        if (t < bestT || (t == bestT && i < best)) bestT = t, best = i;
    };

    const std::vector<uint32_t>* tagged = nullptr;
    if (!tag.empty()) {
        auto it = m.byTag.find(tag);
        if (it == m.byTag.end()) return std::nullopt;
        tagged = &it->second;
    }
    if (tagged && tagged->size() <= 64) {
        // Walls ("Restriction" and the like) are few: test them all.
        for (uint32_t i : *tagged) consider(i);
    } else {
        for (uint32_t i : m.large) consider(i);
        // Walk the grid cells the ray crosses (x,z), nearest first, and stop once the best hit lies
        // before the cell being left.
        if (m.gw > 0) {
            const float lo[2] = {m.gx0 * m.cellSize, m.gz0 * m.cellSize};
            const float hi[2] = {(m.gx0 + m.gw) * m.cellSize, (m.gz0 + m.gh) * m.cellSize};
            const float o2[2] = {origin.x, origin.z}, d2[2] = {d.x, d.z};
            float t0 = 0, t1 = maxDistance;
            bool inside = true;
            for (int a = 0; a < 2 && inside; ++a) {
                if (std::fabs(d2[a]) < 1e-12f) {
                    if (o2[a] < lo[a] || o2[a] > hi[a]) inside = false;
                    continue;
                }
                float ta = (lo[a] - o2[a]) / d2[a], tb = (hi[a] - o2[a]) / d2[a];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                if (t0 > t1) inside = false;
            }
            if (inside) {
                uint32_t s = m.NextStamp();
                Vec3 p = origin + d * t0;
                int cx = std::clamp(m.CellOf(p.x), m.gx0, m.gx0 + m.gw - 1);
                int cz = std::clamp(m.CellOf(p.z), m.gz0, m.gz0 + m.gh - 1);
                int stepX = d.x > 0 ? 1 : -1, stepZ = d.z > 0 ? 1 : -1;
                float tMaxX = kInf, tMaxZ = kInf, tDeltaX = kInf, tDeltaZ = kInf;
                if (std::fabs(d.x) >= 1e-12f) {
                    tMaxX = ((cx + (d.x > 0 ? 1 : 0)) * m.cellSize - origin.x) / d.x;
                    tDeltaX = m.cellSize / std::fabs(d.x);
                }
                if (std::fabs(d.z) >= 1e-12f) {
                    tMaxZ = ((cz + (d.z > 0 ? 1 : 0)) * m.cellSize - origin.z) / d.z;
                    tDeltaZ = m.cellSize / std::fabs(d.z);
                }
                for (;;) {
                    for (uint32_t i : m.Cell(cx, cz)) {
                        if (m.stamp[i] == s) continue;
                        m.stamp[i] = s;
                        consider(i);
                    }
                    float tNext = std::min(tMaxX, tMaxZ);
                    if (bestT <= tNext || tNext > t1) break;
                    if (tMaxX < tMaxZ) {
                        cx += stepX;
                        tMaxX += tDeltaX;
                    } else {
                        cz += stepZ;
                        tMaxZ += tDeltaZ;
                    }
                    if (cx < m.gx0 || cx >= m.gx0 + m.gw || cz < m.gz0 || cz >= m.gz0 + m.gh) break;
                }
            }
        }
    }
    if (best == UINT32_MAX) return std::nullopt;
    RaycastHit hit;
    hit.collider = best + 1;
    hit.distance = bestT;
    hit.point = origin + d * bestT;
    hit.user = m.cold[best].user;
    return hit;
}

void PhysicsWorld::OverlapSphere(const Vec3& center, float radius, std::vector<ColliderId>& out,
                                 uint32_t layerMask) const {
    impl_->Query(center.x - radius, center.z - radius, center.x + radius, center.z + radius, layerMask, out,
                 [&](const Hot& h) {
                     if (h.shape == Shape::Box)
                         return SqrDistPointBox(center, h.center, h.half) <= radius * radius;
                     float rr = radius + h.radius;
                     return SqrDistance(center, h.center) <= rr * rr;
                 });
}

void PhysicsWorld::SweepSphere(const Vec3& from, const Vec3& to, float radius, std::vector<ColliderId>& out,
                               uint32_t layerMask) const {
    impl_->Query(std::min(from.x, to.x) - radius, std::min(from.z, to.z) - radius,
                 std::max(from.x, to.x) + radius, std::max(from.z, to.z) + radius, layerMask, out,
                 [&](const Hot& h) {
                     if (h.shape == Shape::Box) return SegmentTouchesBox(from, to, radius, h.center, h.half);
                     float rr = radius + h.radius;
                     return SqrDistPointSegment(h.center, from, to) <= rr * rr;
                 });
}

std::vector<ColliderId> TriggerTracker::Move(const Vec3& from, const Vec3& to) {
    world_.SweepSphere(from, to, radius_, scratch_, layerMask_);
    std::vector<ColliderId> fresh;
    for (ColliderId id : scratch_) {
        if (id == ignore_) continue;
        auto it = std::lower_bound(entered_.begin(), entered_.end(), id);
        if (it != entered_.end() && *it == id) continue;
        entered_.insert(it, id);
        fresh.push_back(id);
    }
    return fresh;
}

std::optional<Vec3> RayPlaneY(const Ray& ray, float y) {
    // Parallel (or nearly): no single meeting point.
    if (std::fabs(ray.direction.y) < 1e-9f) return std::nullopt;
    float t = (y - ray.origin.y) / ray.direction.y;
    if (t < 0) return std::nullopt;
    Vec3 p = ray.origin + ray.direction * t;
    p.y = y;  // exactly on the plane, whatever the rounding
    return p;
}

}  // namespace engine
