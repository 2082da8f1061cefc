// An agent's path corridor: the polygons from where it stands to where it heads, with its position
// in the first and its target in the last. Moving either end slides the corridor along the mesh;
// the corners ahead are the string-pulled path through it. The results are those of Detour's own
// corridor bit for bit (tests/engine/test_path_corridor.cpp drives both side by side), but the
// common cases of a battle take short ways through them:
//   - a move whose new point lies inside the polygon it starts from ends there, as Detour's
//     surface walk does after its first point-in-polygon test, so that test is all we run;
//   - the corners are pulled through the corridor here, as the query does it, but an end known
//     to lie inside its polygon (from the test of its last move, or of an earlier pull) is its
//     own clamp to that polygon, so the clamping runs only where that is not known.
// Engine-internal: only the navigation files and their tests include this.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

namespace engine {

// Whether p lies inside the polygon on the ground plane (x, z), counting the edges that a ray from
// p towards +x crosses. It takes the same operations in the same order as Detour's own test, so it
// gives Detour's answer for every point, those on edges and vertices included, without copying
// the vertices first.
bool InsideNavPoly(const dtMeshTile* tile, const dtPoly* poly, const float* p);

// The height the query gives at p, a point inside the ground polygon: that of the first of its
// detail triangles that holds p. False when none does (p on the edge of a sliver), for the query's
// own fallback to decide.
bool NavPolyHeight(const dtMeshTile* tile, const dtPoly* poly, const float* p, float* h);

// A ground polygon whose corners all stand at one height, with no height detail points of its
// own (flat ground has none), is level: each of its detail triangles spans three of its corners,
// so the surface height the mesh gives for any point inside it is that height exactly. Both ways
// the mesh works it out (across a triangle, or along the nearest detail edge when no triangle
// claims the point) add zero times a finite weight to a corner's height, which leaves it as it is
// unless it is -0, so -0 is not taken as level. Gives the height of a level polygon.
bool NavPolyLevelHeight(const dtMeshTile* tile, const dtPoly* poly, float* height);

class PathCorridor {
public:
    // Longest corridor held; a longer path is cut at this length, as Detour's corridor does.
    static constexpr int kCapacity = 256;

    // A corridor of the one polygon `ref` with both ends at `pos`.
    void Reset(dtPolyRef ref, const float* pos);
    // Loads a searched path (from the position's polygon to the target's) and its target.
    void SetCorridor(const float* target, const dtPolyRef* path, int npath);
    // Slides the position towards `npos` along the mesh, keeping the corridor from it; false (and
    // nothing changed) when the walk cannot start (a stale first polygon, a point that is no
    // finite number).
    bool MovePosition(const float* npos, const dtNavMeshQuery& query, const dtQueryFilter& filter);
    // The same for the target, at the corridor's far end (its height is left as the walk gives it).
    bool MoveTargetPosition(const float* npos, const dtNavMeshQuery& query, const dtQueryFilter& filter);
    // Up to maxCorners - 1 corners ahead of the position (as Detour's, which keeps the last slot for
    // its own use), the first ones within a centimetre dropped; the target, if reached, is last and
    // flagged DT_STRAIGHTPATH_END.
    // What it learns on the way about where the ends lie is kept for the next call.
    int FindCorners(float* verts, unsigned char* flags, dtPolyRef* polys, int maxCorners,
                    const dtNavMeshQuery& query);
    // After the mesh changed under the corridor: what is known about where its ends lie is
    // forgotten (a rebuilt tile may hand out a polygon reference again for other ground).
    void ForgetPlaces() { posAt_.ref = targetAt_.ref = 0; }

    // A polygon an end is known to lie inside, with its tile and its place in the tile.
    struct Place {
        dtPolyRef ref = 0;
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
    };

    const float* Pos() const { return pos_; }
    const float* Target() const { return target_; }
    dtPolyRef FirstPoly() const { return npath_ ? path_[0] : 0; }
    dtPolyRef LastPoly() const { return npath_ ? path_[npath_ - 1] : 0; }
    const dtPolyRef* Path() const { return path_; }
    int PathCount() const { return npath_; }

private:
    // The corners through the corridor as the query's string pulling finds them (before any are
    // dropped), or -1 where it must be left to the query.
    int StringPull(float* verts, unsigned char* flags, dtPolyRef* polys, int maxCorners,
                   const dtNavMesh& nav);

    float pos_[3] = {};
    float target_[3] = {};
    int npath_ = 0;
    // The polygon the position (target) was last tested to lie inside, on the ground plane, by the
    // same test Detour's own clamping runs, and where that polygon lives; ref 0 when not known.
    // Only trusted while it is still the corridor's first (last) polygon.
    Place posAt_, targetAt_;
    dtPolyRef path_[kCapacity] = {};
};

}  // namespace engine
