// The mesh is tiled so that switching an obstacle rebuilds a few tiles with Recast instead of the
// whole field. Each agent owns a Detour path corridor: a destination that creeps along (a chased
// unit) only slides the corridor's end, and a full A* search runs when the destination jumped, the
// slid end could not follow it, the accumulated drift makes the corridor stale, or a rebuilt tile
// invalidated it. Agents are visited in id order and every grid is dense and filled by counting,
// so nothing depends on hashing or timing.
#include "engine/navigation.h"

#include "engine/navigation_impl.h"

namespace engine {

bool NavWorld::Impl::Snap(const Vec3& p, dtPolyRef& ref, Vec3& out) const {
    F3 c(p);
    float meshSpan = std::max(bmax[0] - bmin[0], bmax[2] - bmin[2]);
    float farAway = std::max(HorizDist(p, {(bmin[0] + bmax[0]) / 2, 0, (bmin[2] + bmax[2]) / 2}), 0.0f);
    const float reach[] = {0.5f, 2.0f, 8.0f, 32.0f, meshSpan + farAway};
    for (float r : reach) {
        float vertical = std::max(r, in.agentHeight) + std::fabs(p.y - (bmin[1] + bmax[1]) / 2);
        float ext[3] = {r, vertical, r};
        float pt[3];
        ref = 0;
        query->findNearestPoly(c, ext, &filter, &ref, pt);
        if (ref) {
            out = ToVec(pt);
            return true;
        }
    }
    return false;
}

void NavWorld::Impl::Plan(Agent& a) {
    a.syncedDest = a.dest;
    a.drift = 0;
    a.pathValid = false;
    a.planFailed = true;
    dtPolyRef start = a.corridor.FirstPoly();
    if (!start || !nav->isValidPolyRef(start)) {
        Vec3 pt;
        if (!Snap(a.pos, start, pt)) return;
        a.pos = pt;
        a.corridor.Reset(start, F3(pt));
    }
    dtPolyRef end;
    Vec3 endPt;
    if (!Snap(a.dest, end, endPt)) {
        a.corridor.Reset(start, F3(a.pos));
        return;
    }
    int n = 0;
    query->findPath(start, end, F3(a.pos), F3(endPt), &filter, pathBuf, &n, kMaxPath);
    if (n == 0) {
        a.corridor.Reset(start, F3(a.pos));
        return;
    }
    if (pathBuf[n - 1] != end) {
        // Unreachable: head for the closest point we can reach.
        float pt[3];
        query->closestPointOnPoly(pathBuf[n - 1], F3(endPt), pt, nullptr);
        endPt = ToVec(pt);
    }
    a.corridor.SetCorridor(F3(endPt), pathBuf, n);
    a.pathValid = true;
    a.planFailed = false;
}

void NavWorld::Impl::SyncPath(Agent& a) {
    if (!a.hasDest) return;
    if (a.dest == a.syncedDest && (a.pathValid || a.planFailed)) return;
    if (a.pathValid) {
        a.drift += HorizDist(a.dest, a.syncedDest);
        if (a.drift < a.replanDrift) {
            a.corridor.MoveTargetPosition(F3(a.dest), *query, filter);
            if (HorizDist(ToVec(a.corridor.Target()), a.dest) <= kTargetTolerance) {
                a.syncedDest = a.dest;
                return;
            }
        }
    }
    Plan(a);
}

Vec3 NavWorld::Impl::Steer(Agent& a, float dt) {
    Vec3 to = SteerTarget(a, dt);
    // Only an agent that is getting somewhere counts as walking; one stuck at the end of a path
    // that falls short of its destination stands like an arrived one.
    a.walking = to != a.pos;
    return to;
}

Vec3 NavWorld::Impl::SteerTarget(Agent& a, float dt) {
    if (!a.hasDest || !a.pathValid || Arrived(a)) return a.pos;
    float budget = a.params.speed * dt;
    if (budget <= 0) return a.pos;
    float cv[kSteerCorners * 3];
    unsigned char cf[kSteerCorners];
    dtPolyRef cp[kSteerCorners];
    int nc = a.corridor.FindCorners(cv, cf, cp, kSteerCorners, *query);
    if (nc == 0) {
        // Detour drops corners within a centimetre; step onto the end itself so a stopping
        // distance of 0 is met exactly.
        rcVcopy(cv, a.corridor.Target());
        cf[0] = DT_STRAIGHTPATH_END;
        nc = 1;
    }
    Vec3 from = a.pos;
    const float stop = a.params.stoppingDistance;
    for (int i = 0; i < nc; ++i) {
        Vec3 to = ToVec(cv + 3 * i);
        Vec3 seg = to - from;
        float len = seg.Magnitude();
        if (len > 1e-6f) {
            float u = StopCrossing(from, to, a.dest, stop);
            float legEnd = u >= 0 ? u * len : len;
            if (budget <= legEnd) return from + seg * (budget / len);
            if (u >= 0) return from + seg * u;
            budget -= len;
        }
        from = to;
        if (cf[i] & DT_STRAIGHTPATH_END) break;
    }
    return from;
}

void NavWorld::Impl::Separate(float dt) {
    const size_t n = active.size();
    if (n < 2) return;
    float maxR = 0;
    for (size_t k = 0; k < n; ++k) maxR = std::max(maxR, active[k].radius);
    if (maxR <= 0) return;
    const float cell = 2 * maxR, inv = 1.0f / cell;
    const int nx = std::max(1, static_cast<int>((bmax[0] - bmin[0]) * inv) + 1);
    const int nz = std::max(1, static_cast<int>((bmax[2] - bmin[2]) * inv) + 1);
    auto cx = [&](float x) { return std::clamp(static_cast<int>((x - bmin[0]) * inv), 0, nx - 1); };
    auto cz = [&](float z) { return std::clamp(static_cast<int>((z - bmin[2]) * inv), 0, nz - 1); };
    // Counting sort by cell; within a cell agents stay in id order. The agents are then packed
    // in that order, so the three cells of a row are one run of memory.
    cellOf.resize(n);
    cellStart.assign(size_t(nx) * nz + 1, 0);
    for (size_t k = 0; k < n; ++k) {
        cellOf[k] = cz(desired[k].z) * nx + cx(desired[k].x);
        ++cellStart[cellOf[k] + 1];
    }
    for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    cursor.assign(cellStart.begin(), cellStart.end() - 1);
    cellItems.resize(n);
    slotOf.resize(n);
    sepX.resize(n), sepZ.resize(n), sepR.resize(n), sepWalk.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const int slot = cursor[cellOf[k]]++;
        cellItems[slot] = static_cast<int>(k);
        slotOf[k] = slot;
        sepX[slot] = desired[k].x, sepZ[slot] = desired[k].z, sepR[slot] = active[k].radius;
        sepWalk[slot] = active[k].walking;
    }

    // Each overlapping pair is met once, from the agent packed first: the push of one on the
    // other is exactly the negative of the other's, so the square root and the divisions are
    // shared. The pairs come in ascending order of both agents, so every agent still adds up
    // its pushes in the order of its neighbours, as a walk over all of them gives.
    sumX.assign(n, 0.0f), sumZ.assign(n, 0.0f);
    hits.resize(n);
    for (size_t a = 0; a < n; ++a) {
        const float px = sepX[a], pz = sepZ[a], pr = sepR[a];
        const bool walking = sepWalk[a];
        const int gx = cx(px), gz = cz(pz);
        const int x0 = std::max(gx - 1, 0), x1 = std::min(gx + 1, nx - 1);
        // The later neighbours: the rest of this row's three cells, and the next row's.
        int m = 0;
        auto gather = [&](int s0, int s1) {
            for (int s = s0; s < s1; ++s) {
                const float dx = px - sepX[s], dz = pz - sepZ[s];
                const float rr = pr + sepR[s];
                hits[m] = s;
                m += dx * dx + dz * dz < rr * rr;
            }
        };
        gather(static_cast<int>(a) + 1, cellStart[gz * nx + x1 + 1]);
        if (gz + 1 < nz) gather(cellStart[(gz + 1) * nx + x0], cellStart[(gz + 1) * nx + x1 + 1]);
        for (int h = 0; h < m; ++h) {
            const size_t b = static_cast<size_t>(hits[h]);
            const bool otherWalking = sepWalk[b];
            float dx = px - sepX[b], dz = pz - sepZ[b];
            const float rr = pr + sepR[b];
            const float d = std::sqrt(dx * dx + dz * dz);
            if (d > 1e-5f) {
                dx /= d, dz /= d;
            } else {
                // Exactly stacked: split along a direction fixed by the pair's ids.
                const uint32_t me = active[size_t(cellItems[a])].index;
                const uint32_t other = active[size_t(cellItems[b])].index;
                uint32_t lo = std::min(me, other), hi = std::max(me, other);
                float ang =
                    static_cast<float>((lo * 2654435761u ^ hi * 40503u) % 3600u) * (2 * kPi / 3600.0f);
                float sign = me == lo ? 1.0f : -1.0f;
                dx = std::cos(ang) * sign, dz = std::sin(ang) * sign;
            }
            // A standing agent holds its ground against a walking one; two alike share the push.
            // The one that holds its ground adds its push times zero rather than being passed by,
            // so there is no branch to guess wrong in a mixed crowd (factors come from tables for
            // the same reason). That leaves its sum as it was: a sum that starts at +0 is never
            // -0, and x + (+-0) is x for every other x.
            static constexpr float kShare[2] = {1.0f, 0.5f}, kMoves[2] = {0.0f, 1.0f};
            const float share = kShare[walking == otherWalking];
            const float tx = dx * (rr - d) * share, tz = dz * (rr - d) * share;
            const float fa = kMoves[walking || !otherWalking], fb = kMoves[otherWalking || !walking];
            sumX[a] += tx * fa, sumZ[a] += tz * fa;
            sumX[b] += -tx * fb, sumZ[b] += -tz * fb;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        const int slot = slotOf[k];
        float sx = sumX[size_t(slot)], sz = sumZ[size_t(slot)];
        const float cap = active[k].speed * dt;
        const float m = std::sqrt(sx * sx + sz * sz);
        if (m > cap) {
            const float f = m > 0 ? cap / m : 0.0f;
            sx *= f, sz *= f;
        }
        desired[k] += Vec3{sx, 0, sz};
    }
}

namespace {
// Asks for the lines of an agent that the frame's steps read.
void Prefetch(const Agent* a) {
    const char* p = reinterpret_cast<const char*>(a);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
}
}  // namespace

void NavWorld::Impl::Update(float dt) {
    FlushDirty();
    if (!(dt > 0)) return;
    active.clear();
    desired.clear();
    const size_t nlive = live.size();
    for (size_t j = 0; j < nlive; ++j) {
        // Agents live apart on the heap: ask for the one a few places on while this one is steered.
        if (j + 4 < nlive) Prefetch(agents[live[j + 4]].get());
        const uint32_t i = live[j];
        Agent& a = *agents[i];
        if (!a.enabled) {
            a.vel = {};
            continue;
        }
        SyncPath(a);
        desired.push_back(Steer(a, dt));
        active.push_back({&a, i, a.params.radius, a.params.speed, a.walking});
    }
    Separate(dt);
    for (size_t k = 0; k < active.size(); ++k) {
        if (k + 4 < active.size()) Prefetch(active[k + 4].agent);
        Agent& a = *active[k].agent;
        Vec3 old = a.pos;
        if (desired[k] != old && a.corridor.FirstPoly()) {
            a.corridor.MovePosition(F3(desired[k]), *query, filter);
            a.pos = ToVec(a.corridor.Pos());
        }
        a.vel = (a.pos - old) / dt;
    }
}

float NavWorld::Impl::Remaining(Agent& a) {
    if (!a.hasDest) return 0;
    FlushDirty();
    SyncPath(a);
    if (!a.pathValid) return kInf;
    float cv[kRemainingCorners * 3];
    unsigned char cf[kRemainingCorners];
    dtPolyRef cp[kRemainingCorners];
    int nc = a.corridor.FindCorners(cv, cf, cp, kRemainingCorners, *query);
    float sum = 0;
    Vec3 from = a.pos;
    bool reachedEnd = false;
    for (int i = 0; i < nc; ++i) {
        Vec3 to = ToVec(cv + 3 * i);
        sum += Distance(from, to);
        from = to;
        if (cf[i] & DT_STRAIGHTPATH_END) reachedEnd = true;
    }
    Vec3 target = ToVec(a.corridor.Target());
    if (!reachedEnd) sum += Distance(from, target);
    return sum + HorizDist(target, a.dest);
}

NavWorld::NavWorld() : impl_(std::make_unique<Impl>()) {}
NavWorld::~NavWorld() = default;

NavAgentId NavWorld::AddAgent(const Vec3& position, const NavAgentParams& params) {
    Impl& m = *impl_;
    m.FlushDirty();
    auto a = std::make_unique<Agent>();
    a->params = params;
    dtPolyRef ref = 0;
    Vec3 pt = position;
    if (!m.Snap(position, ref, pt)) pt = position;
    a->pos = pt;
    a->corridor.Reset(ref, F3(pt));
    uint32_t index = static_cast<uint32_t>(m.agents.size());
    a->replanDrift = kReplanDrift * (1.0f + static_cast<float>(index % 8) / 8.0f);
    m.agents.push_back(std::move(a));
    m.live.push_back(index);
    return index + 1;
}

void NavWorld::RemoveAgent(NavAgentId id) {
    Impl& m = *impl_;
    if (!m.GetAgent(id)) return;
    uint32_t index = id - 1;
    m.agents[index].reset();
    auto it = std::lower_bound(m.live.begin(), m.live.end(), index);
    if (it != m.live.end() && *it == index) m.live.erase(it);
}

void NavWorld::SetDestination(NavAgentId id, const Vec3& destination) {
    if (Agent* a = impl_->GetAgent(id)) {
        if (!a->hasDest) {
            a->hasDest = true;
            a->pathValid = false;
            a->planFailed = false;
            a->syncedDest = {kInf, kInf, kInf};
        }
        a->dest = destination;
    }
}

void NavWorld::ClearDestination(NavAgentId id) {
    if (Agent* a = impl_->GetAgent(id)) {
        a->hasDest = false;
        a->pathValid = false;
        a->planFailed = false;
        a->corridor.Reset(a->corridor.FirstPoly(), F3(a->pos));
    }
}

bool NavWorld::HasDestination(NavAgentId id) const {
    const Agent* a = impl_->GetAgent(id);
    return a && a->hasDest;
}

void NavWorld::SetSpeed(NavAgentId id, float speed) {
    if (Agent* a = impl_->GetAgent(id)) a->params.speed = std::max(speed, 0.0f);
}

void NavWorld::SetStoppingDistance(NavAgentId id, float distance) {
    if (Agent* a = impl_->GetAgent(id)) a->params.stoppingDistance = std::max(distance, 0.0f);
}

void NavWorld::SetEnabled(NavAgentId id, bool enabled) {
    if (Agent* a = impl_->GetAgent(id)) {
        a->enabled = enabled;
        if (!enabled) a->vel = {};
    }
}

bool NavWorld::IsEnabled(NavAgentId id) const {
    const Agent* a = impl_->GetAgent(id);
    return a && a->enabled;
}

void NavWorld::Warp(NavAgentId id, const Vec3& position) {
    Impl& m = *impl_;
    Agent* a = m.GetAgent(id);
    if (!a) return;
    m.FlushDirty();
    dtPolyRef ref = 0;
    Vec3 pt = position;
    if (!m.Snap(position, ref, pt)) pt = position;
    a->pos = pt;
    a->vel = {};
    a->corridor.Reset(ref, F3(pt));
    a->pathValid = false;
    a->planFailed = false;
}

Vec3 NavWorld::Position(NavAgentId id) const {
    const Agent* a = impl_->GetAgent(id);
    return a ? a->pos : Vec3{};
}

Vec3 NavWorld::Velocity(NavAgentId id) const {
    const Agent* a = impl_->GetAgent(id);
    return a ? a->vel : Vec3{};
}

float NavWorld::RemainingDistance(NavAgentId id) const {
    Agent* a = impl_->GetAgent(id);
    return a ? impl_->Remaining(*a) : 0.0f;
}

bool NavWorld::HasArrived(NavAgentId id) const {
    const Agent* a = impl_->GetAgent(id);
    return a && impl_->Arrived(*a);
}

NavObstacleId NavWorld::AddObstacle(const Vec3& position, float radius) {
    Impl& m = *impl_;
    Obstacle o;
    o.pos = position;
    o.radius = std::max(radius, 0.0f);
    m.obstacles.push_back(o);
    m.MarkDirty(o.pos, o.radius);
    return static_cast<NavObstacleId>(m.obstacles.size());
}

void NavWorld::SetObstaclePosition(NavObstacleId id, const Vec3& position) {
    Impl& m = *impl_;
    Obstacle* o = m.GetObstacle(id);
    if (!o || o->pos == position) return;
    if (o->enabled) m.MarkDirty(o->pos, o->radius);
    o->pos = position;
    if (o->enabled) m.MarkDirty(o->pos, o->radius);
}

void NavWorld::SetObstacleEnabled(NavObstacleId id, bool enabled) {
    Impl& m = *impl_;
    Obstacle* o = m.GetObstacle(id);
    if (!o || o->enabled == enabled) return;
    o->enabled = enabled;
    m.MarkDirty(o->pos, o->radius);
}

bool NavWorld::IsObstacleEnabled(NavObstacleId id) const {
    const Obstacle* o = impl_->GetObstacle(id);
    return o && o->enabled;
}

void NavWorld::RemoveObstacle(NavObstacleId id) {
    Impl& m = *impl_;
    Obstacle* o = m.GetObstacle(id);
    if (!o) return;
    if (o->enabled) m.MarkDirty(o->pos, o->radius);
    o->alive = false;
}

void NavWorld::Update(float dt) {
    impl_->Update(dt);
}

Vec3 NavWorld::NearestPoint(const Vec3& p) const {
    impl_->FlushDirty();
    dtPolyRef ref;
    Vec3 pt;
    return impl_->Snap(p, ref, pt) ? pt : p;
}

void NavWorld::DebugTriangles(std::vector<Vec3>& out) const {
    out.clear();
    impl_->FlushDirty();
    const dtNavMesh* nav = impl_->nav;
    for (int i = 0; i < nav->getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav->getTile(i);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            const dtPolyDetail& pd = tile->detailMeshes[p];
            for (int j = 0; j < pd.triCount; ++j) {
                const unsigned char* t = &tile->detailTris[(pd.triBase + j) * 4];
                for (int k = 0; k < 3; ++k) {
                    const float* v = t[k] < poly.vertCount
                                         ? &tile->verts[poly.verts[t[k]] * 3]
                                         : &tile->detailVerts[(pd.vertBase + t[k] - poly.vertCount) * 3];
                    out.push_back(ToVec(v));
                }
            }
        }
    }
}

}  // namespace engine
