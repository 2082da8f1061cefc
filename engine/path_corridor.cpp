#include "engine/path_corridor.h"

#include <DetourCommon.h>
#include <DetourPathCorridor.h>  // the corridor merges, dtMergeCorridorStartMoved / EndMoved

#include <cmath>
#include <cstring>

namespace engine {

bool InsideNavPoly(const dtMeshTile* tile, const dtPoly* poly, const float* p) {
    bool inside = false;
    const int n = poly->vertCount;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float* vi = &tile->verts[poly->verts[i] * 3];
        const float* vj = &tile->verts[poly->verts[j] * 3];
        if (((vi[2] > p[2]) != (vj[2] > p[2])) &&
            (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
    }
    return inside;
}

bool NavPolyHeight(const dtMeshTile* tile, const dtPoly* poly, const float* p, float* h) {
    const dtPolyDetail& pd = tile->detailMeshes[poly - tile->polys];
    for (int j = 0; j < int(pd.triCount); ++j) {
        const unsigned char* t = &tile->detailTris[(pd.triBase + unsigned(j)) * 4];
        const float* v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = t[k] < poly->vertCount ? &tile->verts[poly->verts[t[k]] * 3]
                                          : &tile->detailVerts[(pd.vertBase + t[k] - poly->vertCount) * 3];
        float y;
        if (dtClosestHeightPointTriangle(p, v[0], v[1], v[2], y)) {
            *h = y;
            return true;
        }
    }
    return false;
}

bool NavPolyLevelHeight(const dtMeshTile* tile, const dtPoly* poly, float* height) {
    if (poly->getType() != DT_POLYTYPE_GROUND || !tile->detailMeshes) return false;
    if (tile->detailMeshes[poly - tile->polys].vertCount != 0) return false;
    const float h = tile->verts[poly->verts[0] * 3 + 1];
    if (h == 0 && std::signbit(h)) return false;
    for (int i = 1; i < poly->vertCount; ++i)
        if (tile->verts[poly->verts[i] * 3 + 1] != h) return false;
    *height = h;
    return true;
}

namespace {

// Polygons one move may cross, and how near the position a corner is dropped: Detour's corridor
// uses the same two numbers, and the results must be its results.
constexpr int kMaxVisited = 16;
constexpr float kMinCornerDist = 0.01f;

int PolyVerts(const dtMeshTile* tile, const dtPoly* poly, float* out) {
    const int n = poly->vertCount;
    for (int i = 0; i < n; ++i) dtVcopy(out + 3 * i, &tile->verts[poly->verts[i] * 3]);
    return n;
}

// The ground polygon a surface walk from `from` in polygon `ref` to `to` ends in at once, or null.
// The walk checks its input first (a live polygon, finite points) and then whether `to` lies inside
// the start polygon, in which case it returns `to` with that polygon alone visited. Null means:
// walk the full way (which also reports the bad input).
const dtPoly* EndsInStartPoly(const dtNavMesh& nav, dtPolyRef ref, const float* from, const float* to,
                              const dtMeshTile** tile) {
    if (!nav.isValidPolyRef(ref) || !dtVisfinite(from) || !dtVisfinite(to)) return nullptr;
    const dtPoly* poly = nullptr;
    nav.getTileAndPolyByRefUnsafe(ref, tile, &poly);
    return poly->getType() == DT_POLYTYPE_GROUND && InsideNavPoly(*tile, poly, to) ? poly : nullptr;
}

// The point of the polygon nearest to p on the ground plane, as the query's clamp to a polygon
// boundary works it out (p itself when inside, else the nearest point of the nearest edge); tells
// whether p was inside.
bool ClampToPoly(const float* verts, int n, const float* p, float* out) {
    float edgeDist[DT_VERTS_PER_POLYGON], edgeT[DT_VERTS_PER_POLYGON];
    if (dtDistancePtPolyEdgesSqr(p, verts, n, edgeDist, edgeT)) {
        dtVcopy(out, p);
        return true;
    }
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (edgeDist[i] < edgeDist[best]) best = i;
    dtVlerp(out, &verts[best * 3], &verts[((best + 1) % n) * 3], edgeT[best]);
    return false;
}

}  // namespace

void PathCorridor::Reset(dtPolyRef ref, const float* pos) {
    dtVcopy(pos_, pos);
    dtVcopy(target_, pos);
    path_[0] = ref;
    npath_ = 1;
    posPoly_ = targetPoly_ = 0;
}

void PathCorridor::SetCorridor(const float* target, const dtPolyRef* path, int npath) {
    if (npath > kCapacity) npath = kCapacity;
    dtVcopy(target_, target);
    std::memcpy(path_, path, sizeof(dtPolyRef) * static_cast<size_t>(npath));
    npath_ = npath;
    targetPoly_ = 0;  // the position stays where it was; posPoly_ still says where
}

bool PathCorridor::MovePosition(const float* npos, const dtNavMeshQuery& query, const dtQueryFilter& filter) {
    if (npath_ == 0) return false;
    const dtPolyRef start = path_[0];
    float result[3];
    dtPolyRef visited[kMaxVisited];
    int nvisited = 0;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = EndsInStartPoly(*query.getAttachedNavMesh(), start, pos_, npos, &tile);
    const bool inside = poly != nullptr;
    if (inside) {
        dtVcopy(result, npos);
        visited[0] = start;
        nvisited = 1;
    } else if (dtStatusFailed(query.moveAlongSurface(start, pos_, npos, &filter, result, visited, &nvisited,
                                                     kMaxVisited))) {
        return false;
    }
    npath_ = dtMergeCorridorStartMoved(path_, npath_, kCapacity, visited, nvisited);
    // Stay on the surface of the polygon now first. After a move inside one polygon that polygon
    // is first, the query's checks have passed, and it would find the point inside again: on
    // level ground the height needs no looking up, elsewhere its detail triangles give it.
    float h = pos_[1];
    if (!inside || (!NavPolyLevelHeight(tile, poly, &h) && !NavPolyHeight(tile, poly, result, &h)))
        query.getPolyHeight(path_[0], result, &h);
    result[1] = h;
    dtVcopy(pos_, result);
    // The merge put the one visited polygon first.
    posPoly_ = inside ? start : 0;
    return true;
}

bool PathCorridor::MoveTargetPosition(const float* npos, const dtNavMeshQuery& query,
                                      const dtQueryFilter& filter) {
    if (npath_ == 0) return false;
    const dtPolyRef end = path_[npath_ - 1];
    float result[3];
    dtPolyRef visited[kMaxVisited];
    int nvisited = 0;
    const dtMeshTile* tile = nullptr;
    const bool inside = EndsInStartPoly(*query.getAttachedNavMesh(), end, target_, npos, &tile) != nullptr;
    if (inside) {
        dtVcopy(result, npos);
        visited[0] = end;
        nvisited = 1;
    } else if (dtStatusFailed(query.moveAlongSurface(end, target_, npos, &filter, result, visited, &nvisited,
                                                     kMaxVisited))) {
        return false;
    }
    npath_ = dtMergeCorridorEndMoved(path_, npath_, kCapacity, visited, nvisited);
    dtVcopy(target_, result);
    // The merge cut the corridor after the first place it holds the visited polygon.
    targetPoly_ = inside ? end : 0;
    return true;
}

int PathCorridor::FindCorners(float* verts, unsigned char* flags, dtPolyRef* polys, int maxCorners,
                              const dtNavMeshQuery& query) {
    int n = 0;
    if (npath_ == 1 && maxCorners >= 2) {
        // The string-pulled path through one polygon is its two ends clamped to it: the start,
        // then the end (merged into one corner when they coincide). Only what is not known yet
        // is worked out, with the query's own steps, and remembered.
        const dtPolyRef ref = path_[0];
        const bool posKnown = ref && posPoly_ == ref, targetKnown = ref && targetPoly_ == ref;
        float start[3], end[3];
        if (posKnown && targetKnown) {
            // The inputs passed the query's checks when they were found inside.
            dtVcopy(start, pos_);
            dtVcopy(end, target_);
        } else {
            const dtMeshTile* tile = nullptr;
            const dtPoly* poly = nullptr;
            if (!ref || !dtVisfinite(pos_) || !dtVisfinite(target_) ||
                dtStatusFailed(query.getAttachedNavMesh()->getTileAndPolyByRef(ref, &tile, &poly)))
                return 0;
            float pv[DT_VERTS_PER_POLYGON * 3];
            const int nv = PolyVerts(tile, poly, pv);
            if (posKnown) {
                dtVcopy(start, pos_);
            } else if (ClampToPoly(pv, nv, pos_, start)) {
                posPoly_ = ref;
            }
            if (targetKnown) {
                dtVcopy(end, target_);
            } else if (ClampToPoly(pv, nv, target_, end)) {
                targetPoly_ = ref;
            }
        }
        dtVcopy(verts, start);
        flags[0] = DT_STRAIGHTPATH_START;
        polys[0] = ref;
        n = 1;
        if (dtVequal(start, end)) {
            flags[0] = DT_STRAIGHTPATH_END;
            polys[0] = 0;
        } else {
            dtVcopy(verts + 3, end);
            flags[1] = DT_STRAIGHTPATH_END;
            polys[1] = 0;
            n = 2;
        }
    } else if (npath_ > 0) {
        query.findStraightPath(pos_, target_, path_, npath_, verts, flags, polys, &n, maxCorners);
    }
    // Corners the agent already stands on are no use to steer by.
    int drop = 0;
    while (drop < n && !(flags[drop] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) &&
           dtVdist2DSqr(&verts[drop * 3], pos_) <= dtSqr(kMinCornerDist))
        ++drop;
    if (drop) {
        n -= drop;
        std::memmove(flags, flags + drop, sizeof(unsigned char) * static_cast<size_t>(n));
        std::memmove(polys, polys + drop, sizeof(dtPolyRef) * static_cast<size_t>(n));
        std::memmove(verts, verts + 3 * drop, sizeof(float) * 3 * static_cast<size_t>(n));
    }
    // Nothing past an off-mesh link is ours to plan.
    for (int i = 0; i < n; ++i)
        if (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) {
            n = i + 1;
            break;
        }
    return n;
}

}  // namespace engine
