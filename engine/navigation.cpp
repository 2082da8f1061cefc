// The mesh is tiled so that switching an obstacle rebuilds a few tiles with Recast instead of the
// whole field. Each agent owns a Detour path corridor: a destination that creeps along (a chased
// unit) only slides the corridor's end, and a full A* search runs when the destination jumped, the
// slid end could not follow it, the accumulated drift makes the corridor stale, or a rebuilt tile
// invalidated it. Agents are visited in id order and every grid is dense and filled by counting,
// so nothing depends on hashing or timing.
#include "engine/navigation.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr unsigned short kWalkFlag = 1;
constexpr int kDefaultTileCells = 64;
constexpr int kMaxPath = 256;
constexpr int kMaxNodes = 4096;
// Corners looked at per step: a fast agent may round more than one corner in a frame.
constexpr int kSteerCorners = 4;
constexpr int kRemainingCorners = 32;
// Within this of the stopping distance counts as arrived (the step lands on it exactly, give or
// take rounding).
constexpr float kArriveTolerance = 1e-3f;
// How far a slid corridor end may sit from the wanted destination before we search again.
constexpr float kTargetTolerance = 0.01f;
// Destination drift (sum of moves) after which the corridor is searched afresh; staggered per
// agent so a crowd created on one frame does not search on the same later frame.
constexpr float kReplanDrift = 2.0f;

struct F3 {
    float v[3];
    explicit F3(const Vec3& p) : v{p.x, p.y, p.z} {}
    operator const float*() const { return v; }
};
inline Vec3 ToVec(const float* f) {
    return {f[0], f[1], f[2]};
}
inline float HorizDist(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Parameter u in [0, 1] where the leg a->b first comes within `stop` (on the ground plane) of
// `dest`, or -1 when it never does.
float StopCrossing(const Vec3& a, const Vec3& b, const Vec3& dest, float stop) {
    float fx = a.x - dest.x, fz = a.z - dest.z;
    float sx = b.x - a.x, sz = b.z - a.z;
    float c = fx * fx + fz * fz - stop * stop;
    if (c <= 0) return 0;
    float A = sx * sx + sz * sz;
    if (A < 1e-12f) return -1;
    float B = fx * sx + fz * sz;
    float disc = B * B - A * c;
    if (disc < 0) return -1;
    float u = (-B - std::sqrt(disc)) / A;
    return (u >= 0 && u <= 1) ? u : -1;
}

struct Agent {
    bool alive = true;
    bool enabled = true;
    NavAgentParams params;
    dtPathCorridor corridor;
    Vec3 pos, vel;
    bool hasDest = false;
    Vec3 dest;
    bool pathValid = false;
    bool planFailed = false;  // no path to this destination; retried when it or the mesh changes
    Vec3 syncedDest;
    float drift = 0;
    float replanDrift = kReplanDrift;
    bool walking = false;  // wants to move this frame (for who yields in separation)
};

struct Obstacle {
    bool alive = true;
    bool enabled = true;
    Vec3 pos;
    float radius = 0;
};

struct TileBase {
    rcCompactHeightfield* chf = nullptr;
    std::vector<unsigned char> areas;  // as cut by the static blockers, before any obstacle
    ~TileBase() {
        if (chf) rcFreeCompactHeightfield(chf);
    }
};

template <class T, void (*Free)(T*)>
struct RcPtr {
    T* p;
    explicit RcPtr(T* q) : p(q) {}
    ~RcPtr() {
        if (p) Free(p);
    }
    RcPtr(const RcPtr&) = delete;
    RcPtr& operator=(const RcPtr&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

}  // namespace

struct NavWorld::Impl {
    NavMeshBuildInput in;  // settings only; geometry lives in verts/tris
    std::vector<float> verts;
    std::vector<std::vector<int>> tileTris;  // flattened triangle indices per tile
    float bmin[3] = {}, bmax[3] = {};
    float hfMinY = 0, hfMaxY = 0;
    bool flat = false;
    int tileCells = kDefaultTileCells, tilesX = 1, tilesZ = 1, border = 0;
    float tileWorld = 0;
    rcConfig cfg{};
    rcContext ctx{false};
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;

    std::vector<std::unique_ptr<Agent>> agents;  // index = id - 1
    std::vector<uint32_t> live;                  // ascending indices of live agents
    std::vector<Obstacle> obstacles;             // index = id - 1
    std::vector<uint8_t> dirty;
    bool anyDirty = false;
    std::vector<std::unique_ptr<TileBase>> bases;  // kept for tiles obstacles have touched
    bool building = true;                          // the first build keeps no bases

    // Scratch reused every frame.
    dtPolyRef pathBuf[kMaxPath];
    std::vector<uint32_t> active;
    std::vector<Vec3> desired;
    std::vector<int> cellOf, cellStart, cellItems, cursor;
    std::vector<float> sepX, sepZ, sepR;
    std::vector<uint8_t> sepWalk;
    std::vector<Vec3> push;

    ~Impl() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
    }

    Agent* GetAgent(NavAgentId id) const {
        if (id == 0 || id > agents.size()) return nullptr;
        Agent* a = agents[id - 1].get();
        return a && a->alive ? a : nullptr;
    }
    Obstacle* GetObstacle(NavObstacleId id) {
        if (id == 0 || id > obstacles.size()) return nullptr;
        Obstacle& o = obstacles[id - 1];
        return o.alive ? &o : nullptr;
    }

    void TileBounds(int tx, int tz, float* tmin, float* tmax) const {
        tmin[0] = bmin[0] + tx * tileWorld;
        tmin[1] = hfMinY;
        tmin[2] = bmin[2] + tz * tileWorld;
        tmax[0] = tmin[0] + tileWorld;
        tmax[1] = hfMaxY;
        tmax[2] = tmin[2] + tileWorld;
    }

    rcConfig TileConfig(int tx, int tz) const {
        rcConfig c = cfg;
        TileBounds(tx, tz, c.bmin, c.bmax);
        c.bmin[0] -= c.borderSize * c.cs;
        c.bmin[2] -= c.borderSize * c.cs;
        c.bmax[0] += c.borderSize * c.cs;
        c.bmax[2] += c.borderSize * c.cs;
        return c;
    }

    // The part of a tile's build that obstacles never change: the ground rasterised, filtered and
    // compacted, with the static blockers cut. Null when the tile has no ground.
    std::unique_ptr<TileBase> BuildBase(int tx, int tz, std::string* error) {
        const std::vector<int>& tris = tileTris[tz * tilesX + tx];
        if (tris.empty()) return nullptr;
        rcConfig c = TileConfig(tx, tz);
        RcPtr<rcHeightfield, rcFreeHeightField> hf(rcAllocHeightfield());
        if (!hf.p || !rcCreateHeightfield(&ctx, *hf, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch)) {
            if (error) *error = "navigation: out of memory for the heightfield";
            return nullptr;
        }
        int nt = static_cast<int>(tris.size() / 3);
        int nv = static_cast<int>(verts.size() / 3);
        std::vector<unsigned char> areas(nt, 0);
        rcMarkWalkableTriangles(&ctx, c.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
        if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf,
                                  c.walkableClimb)) {
            if (error) *error = "navigation: could not rasterize the ground";
            return nullptr;
        }
        rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *hf);
        auto base = std::make_unique<TileBase>();
        base->chf = rcAllocCompactHeightfield();
        if (!base->chf ||
            !rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *hf, *base->chf)) {
            if (error) *error = "navigation: could not build the compact heightfield";
            return nullptr;
        }
        // Cut blockers before eroding, so the agent radius is kept clear around them as it is
        // around the field's edge. Eroding here, once, keeps the costly pass out of obstacle
        // rebuilds: an obstacle is cut afterwards already grown by the agent radius.
        for (const NavBox& b : in.blockers) {
            float lo[3] = {b.center.x - std::fabs(b.halfExtents.x),
                           b.center.y - std::fabs(b.halfExtents.y) - in.agentHeight,
                           b.center.z - std::fabs(b.halfExtents.z)};
            float hi[3] = {b.center.x + std::fabs(b.halfExtents.x),
                           b.center.y + std::fabs(b.halfExtents.y) + in.agentMaxClimb + in.cellHeight,
                           b.center.z + std::fabs(b.halfExtents.z)};
            if (hi[0] < c.bmin[0] || lo[0] > c.bmax[0] || hi[2] < c.bmin[2] || lo[2] > c.bmax[2]) continue;
            rcMarkBoxArea(&ctx, lo, hi, RC_NULL_AREA, *base->chf);
        }
        if (!rcErodeWalkableArea(&ctx, c.walkableRadius, *base->chf)) {
            if (error) *error = "navigation: could not erode the walkable area";
            return nullptr;
        }
        base->areas.assign(base->chf->areas, base->chf->areas + base->chf->spanCount);
        return base;
    }

    // Runs the rest of Recast over one tile (with its border) and returns Detour tile data, or
    // null when the tile holds no walkable ground.
    bool RasterTile(int tx, int tz, unsigned char** outData, int* outSize, std::string* error) {
        *outData = nullptr;
        *outSize = 0;
        const rcConfig c = TileConfig(tx, tz);
        auto fail = [&](const char* what) {
            if (error) *error = what;
            return false;
        };
        std::unique_ptr<TileBase>& base = bases[tz * tilesX + tx];
        if (!base) {
            std::string err;
            base = BuildBase(tx, tz, &err);
            if (!base) return err.empty() ? true : fail(err.c_str());
        }
        rcCompactHeightfield* chf = base->chf;
        std::copy(base->areas.begin(), base->areas.end(), chf->areas);
        for (const Obstacle& o : obstacles) {
            if (!o.alive || !o.enabled) continue;
            float reach = o.radius + c.walkableRadius * c.cs;
            if (o.pos.x + reach < c.bmin[0] || o.pos.x - reach > c.bmax[0] || o.pos.z + reach < c.bmin[2] ||
                o.pos.z - reach > c.bmax[2])
                continue;
            float foot[3] = {o.pos.x, o.pos.y - in.agentHeight, o.pos.z};
            float grown = o.radius + c.walkableRadius * c.cs;
            rcMarkCylinderArea(&ctx, foot, grown, 2 * in.agentHeight, RC_NULL_AREA, *chf);
        }
        // The first build keeps no bases; a tile an obstacle touched is likely touched again.
        struct Release {
            std::unique_ptr<TileBase>& b;
            bool keep;
            ~Release() {
                if (!keep) b.reset();
            }
        } release{base, !building};
        // Layer partitioning: no distance field to build (the watershed's cost) and, unlike
        // monotone partitioning, no long slivers; suited to small tiles rebuilt often.
        if (!rcBuildLayerRegions(&ctx, *chf, c.borderSize, c.minRegionArea))
            return fail("navigation: could not build regions");

        RcPtr<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
        if (!cset.p || !rcBuildContours(&ctx, *chf, c.maxSimplificationError, c.maxEdgeLen, *cset))
            return fail("navigation: could not build contours");
        if (cset->nconts == 0) return true;
        RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
        if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, c.maxVertsPerPoly, *pmesh))
            return fail("navigation: could not build the polygon mesh");
        if (pmesh->npolys == 0) return true;
        // Flat ground needs no height detail: Detour then triangulates the polygons itself, and a
        // rebuild skips a sixth of its work.
        RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(flat ? nullptr : rcAllocPolyMeshDetail());
        if (!flat && (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, c.detailSampleDist,
                                                         c.detailSampleMaxError, *dmesh)))
            return fail("navigation: could not build the detail mesh");
        for (int i = 0; i < pmesh->npolys; ++i)
            pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

        dtNavMeshCreateParams p{};
        p.verts = pmesh->verts;
        p.vertCount = pmesh->nverts;
        p.polys = pmesh->polys;
        p.polyAreas = pmesh->areas;
        p.polyFlags = pmesh->flags;
        p.polyCount = pmesh->npolys;
        p.nvp = pmesh->nvp;
        if (dmesh.p) {
            p.detailMeshes = dmesh->meshes;
            p.detailVerts = dmesh->verts;
            p.detailVertsCount = dmesh->nverts;
            p.detailTris = dmesh->tris;
            p.detailTriCount = dmesh->ntris;
        }
        p.walkableHeight = in.agentHeight;
        p.walkableRadius = in.agentRadius;
        p.walkableClimb = in.agentMaxClimb;
        p.tileX = tx;
        p.tileY = tz;
        p.tileLayer = 0;
        rcVcopy(p.bmin, pmesh->bmin);
        rcVcopy(p.bmax, pmesh->bmax);
        p.cs = c.cs;
        p.ch = c.ch;
        p.buildBvTree = true;
        if (!dtCreateNavMeshData(&p, outData, outSize)) return fail("navigation: could not create tile data");
        return true;
    }

    bool BuildTile(int tx, int tz, std::string* error) {
        if (dtTileRef old = nav->getTileRefAt(tx, tz, 0)) nav->removeTile(old, nullptr, nullptr);
        unsigned char* data = nullptr;
        int size = 0;
        if (!RasterTile(tx, tz, &data, &size, error)) return false;
        if (!data) return true;
        if (dtStatusFailed(nav->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            if (error) *error = "navigation: could not add a tile";
            return false;
        }
        return true;
    }

    // Tiles whose mesh an obstacle at p with radius r can change (the cut plus the eroded rim).
    void MarkDirty(const Vec3& p, float r) {
        float reach = r + (cfg.walkableRadius + 1) * cfg.cs;
        int x0 = static_cast<int>(std::floor((p.x - reach - bmin[0]) / tileWorld));
        int x1 = static_cast<int>(std::floor((p.x + reach - bmin[0]) / tileWorld));
        int z0 = static_cast<int>(std::floor((p.z - reach - bmin[2]) / tileWorld));
        int z1 = static_cast<int>(std::floor((p.z + reach - bmin[2]) / tileWorld));
        x0 = std::max(x0, 0), z0 = std::max(z0, 0);
        x1 = std::min(x1, tilesX - 1), z1 = std::min(z1, tilesZ - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                dirty[z * tilesX + x] = 1;
                anyDirty = true;
            }
    }

    void FlushDirty() {
        if (!anyDirty) return;
        anyDirty = false;
        for (int z = 0; z < tilesZ; ++z)
            for (int x = 0; x < tilesX; ++x)
                if (dirty[z * tilesX + x]) {
                    dirty[z * tilesX + x] = 0;
                    BuildTile(x, z, nullptr);
                }
        // A rebuilt tile hands out new polygon references, so corridors through it are stale.
        for (uint32_t i : live) {
            Agent& a = *agents[i];
            a.planFailed = false;
            const dtPolyRef* path = a.corridor.getPath();
            int n = a.corridor.getPathCount();
            bool ok = n > 0;
            for (int k = 0; k < n && ok; ++k) ok = nav->isValidPolyRef(path[k]);
            if (ok) continue;
            if (n == 0 || !nav->isValidPolyRef(path[0])) {
                // The ground under the agent changed (an obstacle appeared on it): step onto the
                // nearest walkable point.
                dtPolyRef ref;
                Vec3 pt;
                if (Snap(a.pos, ref, pt)) {
                    a.pos = pt;
                    a.corridor.reset(ref, F3(pt));
                } else {
                    a.corridor.reset(0, F3(a.pos));
                }
            } else {
                a.corridor.reset(path[0], F3(a.pos));
            }
            a.pathValid = false;
        }
    }

    // Nearest mesh point, searching ever wider so a destination deep inside a cut-out still
    // resolves to the ground beside it.
    bool Snap(const Vec3& p, dtPolyRef& ref, Vec3& out) const {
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

    void Plan(Agent& a) {
        a.syncedDest = a.dest;
        a.drift = 0;
        a.pathValid = false;
        a.planFailed = true;
        dtPolyRef start = a.corridor.getFirstPoly();
        if (!start || !nav->isValidPolyRef(start)) {
            Vec3 pt;
            if (!Snap(a.pos, start, pt)) return;
            a.pos = pt;
            a.corridor.reset(start, F3(pt));
        }
        dtPolyRef end;
        Vec3 endPt;
        if (!Snap(a.dest, end, endPt)) {
            a.corridor.reset(start, F3(a.pos));
            return;
        }
        int n = 0;
        query->findPath(start, end, F3(a.pos), F3(endPt), &filter, pathBuf, &n, kMaxPath);
        if (n == 0) {
            a.corridor.reset(start, F3(a.pos));
            return;
        }
        if (pathBuf[n - 1] != end) {
            // Unreachable: head for the closest point we can reach.
            float pt[3];
            query->closestPointOnPoly(pathBuf[n - 1], F3(endPt), pt, nullptr);
            endPt = ToVec(pt);
        }
        a.corridor.setCorridor(F3(endPt), pathBuf, n);
        a.pathValid = true;
        a.planFailed = false;
    }

    void SyncPath(Agent& a) {
        if (!a.hasDest) return;
        if (a.dest == a.syncedDest && (a.pathValid || a.planFailed)) return;
        if (a.pathValid) {
            a.drift += HorizDist(a.dest, a.syncedDest);
            if (a.drift < a.replanDrift) {
                a.corridor.moveTargetPosition(F3(a.dest), query, &filter);
                if (HorizDist(ToVec(a.corridor.getTarget()), a.dest) <= kTargetTolerance) {
                    a.syncedDest = a.dest;
                    return;
                }
            }
        }
        Plan(a);
    }

    bool Arrived(const Agent& a) const {
        return a.hasDest && HorizDist(a.pos, a.dest) <= a.params.stoppingDistance + kArriveTolerance;
    }

    // Where the agent's own walk takes it this frame, before others push it.
    Vec3 Steer(Agent& a, float dt) {
        Vec3 to = SteerTarget(a, dt);
        // Only an agent that is getting somewhere counts as walking; one stuck at the end of a path
        // that falls short of its destination stands like an arrived one.
        a.walking = to != a.pos;
        return to;
    }

    Vec3 SteerTarget(Agent& a, float dt) {
        if (!a.hasDest || !a.pathValid || Arrived(a)) return a.pos;
        float budget = a.params.speed * dt;
        if (budget <= 0) return a.pos;
        float cv[kSteerCorners * 3];
        unsigned char cf[kSteerCorners];
        dtPolyRef cp[kSteerCorners];
        int nc = a.corridor.findCorners(cv, cf, cp, kSteerCorners, query, &filter);
        if (nc == 0) {
            // Detour drops corners within a centimetre; step onto the end itself so a stopping
            // distance of 0 is met exactly.
            rcVcopy(cv, a.corridor.getTarget());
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

    // Pushes overlapping agents apart on the ground plane. Positions are read from `desired` as
    // the frame began it and the pushes applied afterwards, so visiting order cannot matter.
    void Separate(float dt) {
        const size_t n = active.size();
        if (n < 2) return;
        // Packed copies: the neighbour loop is the hot spot with thousands of agents.
        sepX.resize(n), sepZ.resize(n), sepR.resize(n), sepWalk.resize(n);
        float maxR = 0;
        for (size_t k = 0; k < n; ++k) {
            const Agent& a = *agents[active[k]];
            sepX[k] = desired[k].x, sepZ[k] = desired[k].z, sepR[k] = a.params.radius;
            sepWalk[k] = a.walking;
            maxR = std::max(maxR, a.params.radius);
        }
        if (maxR <= 0) return;
        const float cell = 2 * maxR, inv = 1.0f / cell;
        const int nx = std::max(1, static_cast<int>((bmax[0] - bmin[0]) * inv) + 1);
        const int nz = std::max(1, static_cast<int>((bmax[2] - bmin[2]) * inv) + 1);
        auto cx = [&](float x) { return std::clamp(static_cast<int>((x - bmin[0]) * inv), 0, nx - 1); };
        auto cz = [&](float z) { return std::clamp(static_cast<int>((z - bmin[2]) * inv), 0, nz - 1); };
        // Counting sort by cell; within a cell agents stay in id order.
        cellOf.resize(n);
        cellStart.assign(size_t(nx) * nz + 1, 0);
        for (size_t k = 0; k < n; ++k) {
            cellOf[k] = cz(sepZ[k]) * nx + cx(sepX[k]);
            ++cellStart[cellOf[k] + 1];
        }
        for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
        cursor.assign(cellStart.begin(), cellStart.end() - 1);
        cellItems.resize(n);
        for (size_t k = 0; k < n; ++k) cellItems[cursor[cellOf[k]]++] = static_cast<int>(k);

        push.assign(n, Vec3{});
        for (size_t k = 0; k < n; ++k) {
            const float px = sepX[k], pz = sepZ[k], pr = sepR[k];
            const bool walking = sepWalk[k];
            const int gx = cx(px), gz = cz(pz);
            float sx = 0, sz = 0;
            for (int z = std::max(gz - 1, 0); z <= std::min(gz + 1, nz - 1); ++z) {
                for (int x = std::max(gx - 1, 0); x <= std::min(gx + 1, nx - 1); ++x) {
                    const int c = z * nx + x;
                    for (int s = cellStart[c]; s < cellStart[c + 1]; ++s) {
                        const size_t j = static_cast<size_t>(cellItems[s]);
                        if (j == k) continue;
                        // A standing agent holds its ground against a walking one.
                        if (!walking && sepWalk[j]) continue;
                        float dx = px - sepX[j], dz = pz - sepZ[j];
                        const float rr = pr + sepR[j];
                        const float d2 = dx * dx + dz * dz;
                        if (d2 >= rr * rr) continue;
                        const float share = walking == sepWalk[j] ? 0.5f : 1.0f;
                        const float d = std::sqrt(d2);
                        if (d > 1e-5f) {
                            dx /= d, dz /= d;
                        } else {
                            // Exactly stacked: split along a direction fixed by the pair's ids.
                            uint32_t lo = std::min(active[k], active[j]), hi = std::max(active[k], active[j]);
                            float ang = static_cast<float>((lo * 2654435761u ^ hi * 40503u) % 3600u) *
                                        (2 * kPi / 3600.0f);
                            float sign = active[k] == lo ? 1.0f : -1.0f;
                            dx = std::cos(ang) * sign, dz = std::sin(ang) * sign;
                        }
                        sx += dx * (rr - d) * share;
                        sz += dz * (rr - d) * share;
                    }
                }
            }
            const float cap = agents[active[k]]->params.speed * dt;
            const float m = std::sqrt(sx * sx + sz * sz);
            if (m > cap) {
                const float f = m > 0 ? cap / m : 0.0f;
                sx *= f, sz *= f;
            }
            push[k] = {sx, 0, sz};
        }
        for (size_t k = 0; k < n; ++k) desired[k] += push[k];
    }

    void Update(float dt) {
        FlushDirty();
        if (!(dt > 0)) return;
        active.clear();
        desired.clear();
        for (uint32_t i : live) {
            Agent& a = *agents[i];
            if (!a.enabled) {
                a.vel = {};
                continue;
            }
            SyncPath(a);
            active.push_back(i);
            desired.push_back(Steer(a, dt));
        }
        Separate(dt);
        for (size_t k = 0; k < active.size(); ++k) {
            Agent& a = *agents[active[k]];
            Vec3 old = a.pos;
            if (desired[k] != old && a.corridor.getFirstPoly()) {
                a.corridor.movePosition(F3(desired[k]), query, &filter);
                a.pos = ToVec(a.corridor.getPos());
            }
            a.vel = (a.pos - old) / dt;
        }
    }

    float Remaining(Agent& a) {
        if (!a.hasDest) return 0;
        FlushDirty();
        SyncPath(a);
        if (!a.pathValid) return kInf;
        float cv[kRemainingCorners * 3];
        unsigned char cf[kRemainingCorners];
        dtPolyRef cp[kRemainingCorners];
        int nc = a.corridor.findCorners(cv, cf, cp, kRemainingCorners, query, &filter);
        float sum = 0;
        Vec3 from = a.pos;
        bool reachedEnd = false;
        for (int i = 0; i < nc; ++i) {
            Vec3 to = ToVec(cv + 3 * i);
            sum += Distance(from, to);
            from = to;
            if (cf[i] & DT_STRAIGHTPATH_END) reachedEnd = true;
        }
        Vec3 target = ToVec(a.corridor.getTarget());
        if (!reachedEnd) sum += Distance(from, target);
        return sum + HorizDist(target, a.dest);
    }
};

NavMeshBuildInput FlatField(float halfWidth, float halfLength) {
    NavMeshBuildInput in;
    in.vertices = {{-halfWidth, 0, -halfLength},
                   {halfWidth, 0, -halfLength},
                   {halfWidth, 0, halfLength},
                   {-halfWidth, 0, halfLength}};
    in.indices = {0, 2, 1, 0, 3, 2};
    return in;
}

NavWorld::NavWorld() : impl_(std::make_unique<Impl>()) {}
NavWorld::~NavWorld() = default;

std::unique_ptr<NavWorld> NavWorld::Build(const NavMeshBuildInput& input, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<NavWorld> {
        if (error) *error = what;
        return nullptr;
    };
    if (input.vertices.size() < 3 || input.indices.size() < 3 || input.indices.size() % 3 != 0)
        return fail("navigation: the ground needs at least one triangle");
    if (!(input.cellSize > 0) || !(input.cellHeight > 0) || !(input.agentHeight > 0) ||
        input.agentRadius < 0 || input.agentMaxClimb < 0)
        return fail("navigation: cell sizes and agent height must be positive");
    for (int i : input.indices)
        if (i < 0 || static_cast<size_t>(i) >= input.vertices.size())
            return fail("navigation: a triangle index is out of range");

    std::unique_ptr<NavWorld> world(new NavWorld());
    Impl& m = *world->impl_;
    m.in = input;
    m.in.vertices.clear();
    m.in.indices.clear();
    for (const Vec3& v : input.vertices) m.verts.insert(m.verts.end(), {v.x, v.y, v.z});
    rcCalcBounds(m.verts.data(), static_cast<int>(input.vertices.size()), m.bmin, m.bmax);
    const float cs = input.cellSize, ch = input.cellHeight;

    // Recast stands a span's surface one cell above the floor it rasterised; starting the grid
    // just under a cell below the lowest ground puts flat ground back at its own height.
    m.hfMinY = m.bmin[1] - ch * 0.999f;
    m.hfMaxY = m.bmax[1] + input.agentHeight;
    m.flat = m.bmax[1] - m.bmin[1] < ch * 0.5f;

    m.tileCells = input.tileSize > 0 ? std::max(8, static_cast<int>(std::ceil(input.tileSize / cs)))
                                     : kDefaultTileCells;
    auto layout = [&] {
        m.tileWorld = m.tileCells * cs;
        m.tilesX = std::max(1, static_cast<int>(std::ceil((m.bmax[0] - m.bmin[0]) / m.tileWorld)));
        m.tilesZ = std::max(1, static_cast<int>(std::ceil((m.bmax[2] - m.bmin[2]) / m.tileWorld)));
    };
    layout();
    // Polygon references are 32 bits: keep the tile count where Detour can still address them.
    while (m.tilesX * m.tilesZ > (1 << 12)) {
        m.tileCells *= 2;
        layout();
    }

    rcConfig& c = m.cfg;
    c.cs = cs;
    c.ch = ch;
    c.walkableSlopeAngle = 45.0f;
    c.walkableHeight = static_cast<int>(std::ceil(input.agentHeight / ch));
    c.walkableClimb = static_cast<int>(std::floor(input.agentMaxClimb / ch));
    c.walkableRadius = static_cast<int>(std::ceil(input.agentRadius / cs));
    c.maxEdgeLen = static_cast<int>(12.0f / cs);
    c.maxSimplificationError = 1.3f;
    c.minRegionArea = 8 * 8;
    c.mergeRegionArea = 20 * 20;
    c.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    c.tileSize = m.tileCells;
    c.borderSize = c.walkableRadius + 3;
    c.width = c.tileSize + c.borderSize * 2;
    c.height = c.tileSize + c.borderSize * 2;
    c.detailSampleDist = cs * 6;
    c.detailSampleMaxError = ch;

    // Triangles of any winding: turn each to face up, as Recast only walks on upward faces.
    std::vector<int> tris(input.indices);
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        const Vec3 &a = input.vertices[tris[t]], &b = input.vertices[tris[t + 1]],
                   &d = input.vertices[tris[t + 2]];
        Vec3 n = Cross(b - a, d - a);
        if (n.y < 0) std::swap(tris[t + 1], tris[t + 2]);
    }
    m.tileTris.assign(size_t(m.tilesX) * m.tilesZ, {});
    float pad = c.borderSize * cs;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        float lo[2] = {kInf, kInf}, hi[2] = {-kInf, -kInf};
        for (int k = 0; k < 3; ++k) {
            const Vec3& v = input.vertices[tris[t + k]];
            lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
            lo[1] = std::min(lo[1], v.z), hi[1] = std::max(hi[1], v.z);
        }
        int x0 = std::max(0, static_cast<int>(std::floor((lo[0] - pad - m.bmin[0]) / m.tileWorld)));
        int x1 =
            std::min(m.tilesX - 1, static_cast<int>(std::floor((hi[0] + pad - m.bmin[0]) / m.tileWorld)));
        int z0 = std::max(0, static_cast<int>(std::floor((lo[1] - pad - m.bmin[2]) / m.tileWorld)));
        int z1 =
            std::min(m.tilesZ - 1, static_cast<int>(std::floor((hi[1] + pad - m.bmin[2]) / m.tileWorld)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                auto& list = m.tileTris[size_t(z) * m.tilesX + x];
                list.insert(list.end(), {tris[t], tris[t + 1], tris[t + 2]});
            }
    }
    m.dirty.assign(size_t(m.tilesX) * m.tilesZ, 0);
    m.bases.resize(size_t(m.tilesX) * m.tilesZ);

    int tileBits = 1;
    while ((1 << tileBits) < m.tilesX * m.tilesZ) ++tileBits;
    int polyBits = std::min(22 - tileBits, 14);
    dtNavMeshParams np{};
    np.orig[0] = m.bmin[0];
    np.orig[1] = m.bmin[1];
    np.orig[2] = m.bmin[2];
    np.tileWidth = m.tileWorld;
    np.tileHeight = m.tileWorld;
    np.maxTiles = 1 << tileBits;
    np.maxPolys = 1 << polyBits;
    m.nav = dtAllocNavMesh();
    if (!m.nav || dtStatusFailed(m.nav->init(&np))) return fail("navigation: could not create the mesh");
    m.query = dtAllocNavMeshQuery();
    if (!m.query || dtStatusFailed(m.query->init(m.nav, kMaxNodes)))
        return fail("navigation: could not create the mesh query");
    m.filter.setIncludeFlags(kWalkFlag);
    m.filter.setExcludeFlags(0);

    std::string err;
    for (int z = 0; z < m.tilesZ; ++z)
        for (int x = 0; x < m.tilesX; ++x)
            if (!m.BuildTile(x, z, &err)) return fail(err);
    bool any = false;
    for (int i = 0; i < m.nav->getMaxTiles() && !any; ++i) {
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(m.nav)->getTile(i);
        any = tile && tile->header && tile->header->polyCount > 0;
    }
    if (!any) return fail("navigation: the ground has no walkable area for agents of this size");
    m.building = false;
    return world;
}

NavAgentId NavWorld::AddAgent(const Vec3& position, const NavAgentParams& params) {
    Impl& m = *impl_;
    m.FlushDirty();
    auto a = std::make_unique<Agent>();
    a->params = params;
    a->corridor.init(kMaxPath);
    dtPolyRef ref = 0;
    Vec3 pt = position;
    if (!m.Snap(position, ref, pt)) pt = position;
    a->pos = pt;
    a->corridor.reset(ref, F3(pt));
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
        a->corridor.reset(a->corridor.getFirstPoly(), F3(a->pos));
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
    a->corridor.reset(ref, F3(pt));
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
