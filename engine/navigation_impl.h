// The insides of the navigation world, shared by its two halves: navigation_tiles.cpp builds
// and rebuilds the tiled mesh with Recast, navigation.cpp moves the agents with Detour. Not part
// of the engine's interface.
#pragma once

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/navigation.h"
#include "engine/path_corridor.h"

namespace engine {

namespace nav_detail {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr unsigned short kWalkFlag = 1;
constexpr int kDefaultTileCells = 64;
// Longest path searched: what a corridor holds.
constexpr int kMaxPath = PathCorridor::kCapacity;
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
inline float StopCrossing(const Vec3& a, const Vec3& b, const Vec3& dest, float stop) {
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

// Laid out so that what the game asks of an agent every frame (is it there, where is it, how
// fast, where to) and whether its destination moved lie in its first cache line; what only a
// walking agent needs comes after.
struct alignas(64) Agent {
    bool alive = true;
    bool enabled = true;
    bool hasDest = false;
    bool pathValid = false;
    bool planFailed = false;  // no path to this destination; retried when it or the mesh changes
    bool walking = false;     // wants to move this frame (for who yields in separation)
    Vec3 pos, vel;
    Vec3 dest;
    Vec3 syncedDest;
    NavAgentParams params;
    float drift = 0;
    float replanDrift = kReplanDrift;
    PathCorridor corridor;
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

}  // namespace nav_detail

// Only the navigation's own two files include this header.
using namespace nav_detail;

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

    // Scratch reused every frame. What separation reads of the agents this frame moves is copied
    // here as each is steered, so it runs over dense arrays instead of chasing every agent again.
    struct Active {
        Agent* agent;
        uint32_t index;  // id - 1
        float radius, speed;
        bool walking;
    };
    dtPolyRef pathBuf[kMaxPath];
    std::vector<Active> active;
    std::vector<Vec3> desired;
    std::vector<int> cellOf, cellStart, cellItems, cursor, slotOf, hits;
    std::vector<float> sepX, sepZ, sepR, sumX, sumZ;
    std::vector<uint8_t> sepWalk;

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
    std::unique_ptr<TileBase> BuildBase(int tx, int tz, std::string* error);

    // Runs the rest of Recast over one tile (with its border) and returns Detour tile data, or
    // null when the tile holds no walkable ground.
    bool RasterTile(int tx, int tz, unsigned char** outData, int* outSize, std::string* error);

    bool BuildTile(int tx, int tz, std::string* error);

    // Tiles whose mesh an obstacle at p with radius r can change (the cut plus the eroded rim).
    void MarkDirty(const Vec3& p, float r);

    void FlushDirty();

    // Nearest mesh point, searching ever wider so a destination deep inside a cut-out still
    // resolves to the ground beside it.
    bool Snap(const Vec3& p, dtPolyRef& ref, Vec3& out) const;

    void Plan(Agent& a);

    void SyncPath(Agent& a);

    bool Arrived(const Agent& a) const {
        return a.hasDest && HorizDist(a.pos, a.dest) <= a.params.stoppingDistance + kArriveTolerance;
    }

    // Where the agent's own walk takes it this frame, before others push it.
    Vec3 Steer(Agent& a, float dt);

    Vec3 SteerTarget(Agent& a, float dt);

    // Pushes overlapping agents apart on the ground plane. Positions are read from `desired` as
    // the frame began it and the pushes applied afterwards, so visiting order cannot matter.
    void Separate(float dt);

    void Update(float dt);

    float Remaining(Agent& a);
};

// How the navigation's own tests reach a world's mesh and query.
struct NavWorldInternals {
    using Impl = NavWorld::Impl;
    static Impl& Of(NavWorld& world) { return *world.impl_; }
};

}  // namespace engine
