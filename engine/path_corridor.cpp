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
// walk the full way (which also reports the bad input). Where `from` is a known place in `ref`,
// the checks of the polygon and of `from` passed when it was found, and hold until the mesh
// changes (which forgets every place).
const dtPoly* EndsInStartPoly(const dtNavMesh& nav, const PathCorridor::Place& known, dtPolyRef ref,
                              const float* from, const float* to, const dtMeshTile** tile) {
    const dtPoly* poly = nullptr;
    if (ref && known.ref == ref) {
        if (!dtVisfinite(to)) return nullptr;
        *tile = known.tile;
        poly = known.poly;
    } else {
        if (!nav.isValidPolyRef(ref) || !dtVisfinite(from) || !dtVisfinite(to)) return nullptr;
        nav.getTileAndPolyByRefUnsafe(ref, tile, &poly);
        if (poly->getType() != DT_POLYTYPE_GROUND) return nullptr;
    }
    return InsideNavPoly(*tile, poly, to) ? poly : nullptr;
}

// Where one end's surface walk took it: the point, the polygons it crossed, and, when it stayed
// inside the polygon it started from, that polygon as a known place (else ref 0).
struct EndWalk {
    float result[3];
    dtPolyRef visited[kMaxVisited];
    int nvisited = 0;
    PathCorridor::Place at;
};

// One end's surface walk from `from` in polygon `ref` towards `to`: the short way when `to` lies
// inside `ref`, the query's full walk otherwise. False when the walk cannot start.
bool WalkEnd(const dtNavMeshQuery& query, const dtQueryFilter& filter, const PathCorridor::Place& known,
             dtPolyRef ref, const float* from, const float* to, EndWalk& walk) {
    const dtMeshTile* tile = nullptr;
    if (const dtPoly* poly = EndsInStartPoly(*query.getAttachedNavMesh(), known, ref, from, to, &tile)) {
        dtVcopy(walk.result, to);
        walk.visited[0] = ref;
        walk.nvisited = 1;
        walk.at = {ref, tile, poly};
        return true;
    }
    return !dtStatusFailed(query.moveAlongSurface(ref, from, to, &filter, walk.result, walk.visited,
                                                  &walk.nvisited, kMaxVisited));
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
    ForgetPlaces();
}

void PathCorridor::SetCorridor(const float* target, const dtPolyRef* path, int npath) {
    if (npath > kCapacity) npath = kCapacity;
    dtVcopy(target_, target);
    std::memcpy(path_, path, sizeof(dtPolyRef) * static_cast<size_t>(npath));
    npath_ = npath;
    targetAt_.ref = 0;  // the position stays where it was, and so does what is known of it
}

bool PathCorridor::MovePosition(const float* npos, const dtNavMeshQuery& query, const dtQueryFilter& filter) {
    if (npath_ == 0) return false;
    const dtPolyRef start = path_[0];
    EndWalk walk;
    if (!WalkEnd(query, filter, posAt_, start, pos_, npos, walk)) return false;
    const bool inside = walk.at.poly != nullptr;
    if (inside) {
        // The merge of that one visited polygon, the first: the corridor goes on from the last
        // place it holds it.
        int i = npath_ - 1;
        while (path_[i] != start) --i;
        if (i > 0) {
            std::memmove(path_ + 1, path_ + i + 1, sizeof(dtPolyRef) * static_cast<size_t>(npath_ - i - 1));
            npath_ -= i;
        }
    } else {
        npath_ = dtMergeCorridorStartMoved(path_, npath_, kCapacity, walk.visited, walk.nvisited);
    }
    // Stay on the surface of the polygon now first. After a move inside one polygon that polygon
    // is first, the query's checks have passed, and it would find the point inside again: on
    // level ground the height needs no looking up, elsewhere its detail triangles give it.
    float h = pos_[1];
    if (!inside || (!NavPolyLevelHeight(walk.at.tile, walk.at.poly, &h) &&
                    !NavPolyHeight(walk.at.tile, walk.at.poly, walk.result, &h)))
        query.getPolyHeight(path_[0], walk.result, &h);
    walk.result[1] = h;
    dtVcopy(pos_, walk.result);
    posAt_ = walk.at;
    return true;
}

bool PathCorridor::MoveTargetPosition(const float* npos, const dtNavMeshQuery& query,
                                      const dtQueryFilter& filter) {
    if (npath_ == 0) return false;
    const dtPolyRef end = path_[npath_ - 1];
    EndWalk walk;
    if (!WalkEnd(query, filter, targetAt_, end, target_, npos, walk)) return false;
    if (walk.at.poly) {
        // The merge of that one visited polygon, the last: the corridor ends at the first place
        // it holds it.
        int i = 0;
        while (path_[i] != end) ++i;
        npath_ = i + 1;
    } else {
        npath_ = dtMergeCorridorEndMoved(path_, npath_, kCapacity, walk.visited, walk.nvisited);
    }
    dtVcopy(target_, walk.result);
    targetAt_ = walk.at;
    return true;
}

namespace {

// The corner list as the query builds it: a corner at the same place as the last one (within
// dtVequal's tolerance) only takes over its flags and polygon. Full means stop: no room is left,
// or the end was written.
struct CornerList {
    float* verts;
    unsigned char* flags;
    dtPolyRef* polys;
    int max;
    int n = 0;

    bool Append(const float* p, unsigned char flag, dtPolyRef ref) {
        if (n > 0 && dtVequal(&verts[(n - 1) * 3], p)) {
            flags[n - 1] = flag;
            polys[n - 1] = ref;
            return false;
        }
        dtVcopy(&verts[n * 3], p);
        flags[n] = flag;
        polys[n] = ref;
        ++n;
        return n >= max || flag == DT_STRAIGHTPATH_END;
    }
};

// The way from ground polygon `from` into its neighbour `to`: the shared edge, cut to the part
// the neighbour owns where the link crosses a tile border. False when there is no such link or
// either polygon is not plain ground (an off-mesh link), for the query to handle.
bool Portal(const dtNavMesh& nav, dtPolyRef from, dtPolyRef to, float* left, float* right) {
    const dtMeshTile *fromTile = nullptr, *toTile = nullptr;
    const dtPoly *fromPoly = nullptr, *toPoly = nullptr;
    if (dtStatusFailed(nav.getTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        dtStatusFailed(nav.getTileAndPolyByRef(to, &toTile, &toPoly)))
        return false;
    if (fromPoly->getType() != DT_POLYTYPE_GROUND || toPoly->getType() != DT_POLYTYPE_GROUND) return false;
    const dtLink* link = nullptr;
    for (unsigned int i = fromPoly->firstLink; i != DT_NULL_LINK; i = fromTile->links[i].next)
        if (fromTile->links[i].ref == to) {
            link = &fromTile->links[i];
            break;
        }
    if (!link) return false;
    const float* v0 = &fromTile->verts[fromPoly->verts[link->edge] * 3];
    const float* v1 = &fromTile->verts[fromPoly->verts[(link->edge + 1) % int(fromPoly->vertCount)] * 3];
    dtVcopy(left, v0);
    dtVcopy(right, v1);
    if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
        const float s = 1.0f / 255.0f;
        dtVlerp(left, v0, v1, link->bmin * s);
        dtVlerp(right, v0, v1, link->bmax * s);
    }
    return true;
}

}  // namespace

int PathCorridor::StringPull(float* verts, unsigned char* flags, dtPolyRef* polys, int maxCorners,
                             const dtNavMesh& nav) {
    if (!npath_ || !path_[0] || maxCorners <= 0 || !dtVisfinite(pos_) || !dtVisfinite(target_)) return 0;
    // Both ends clamped to their polygons; an end known to lie inside is its own clamp.
    float start[3], end[3];
    const dtPolyRef first = path_[0], last = path_[npath_ - 1];
    Place* known[2] = {&posAt_, &targetAt_};
    const float* from[2] = {pos_, target_};
    float* to[2] = {start, end};
    const dtPolyRef ends[2] = {first, last};
    for (int e = 0; e < 2; ++e) {
        if (ends[e] && known[e]->ref == ends[e]) {
            dtVcopy(to[e], from[e]);
            continue;
        }
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        if (dtStatusFailed(nav.getTileAndPolyByRef(ends[e], &tile, &poly))) return 0;
        float pv[DT_VERTS_PER_POLYGON * 3];
        const int nv = PolyVerts(tile, poly, pv);
        if (ClampToPoly(pv, nv, from[e], to[e])) *known[e] = {ends[e], tile, poly};
    }

    CornerList out{verts, flags, polys, maxCorners};
    if (out.Append(start, DT_STRAIGHTPATH_START, first)) return out.n;
    if (npath_ > 1) {
        // The funnel: from the apex, the left and right bounds narrow portal by portal; when a
        // bound would cross the other, that bound's corner becomes a corner of the path and the
        // new apex, and the walk restarts from the portal where it was set.
        float apex[3], left[3], right[3];
        dtVcopy(apex, start);
        dtVcopy(left, start);
        dtVcopy(right, start);
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        dtPolyRef leftRef = first, rightRef = first;
        int i = 0;
        // The bound `corner` (set at portal `index`, leading into `ref`) becomes a corner of the
        // path and the new apex, and the walk restarts from that portal. True when the list is
        // full.
        auto turnAt = [&](const float* corner, dtPolyRef ref, int index) {
            dtVcopy(apex, corner);
            apexIndex = index;
            if (out.Append(apex, ref ? 0 : DT_STRAIGHTPATH_END, ref)) return true;
            dtVcopy(left, apex);
            dtVcopy(right, apex);
            leftIndex = rightIndex = apexIndex;
            i = apexIndex;
            return false;
        };
        for (; i < npath_; ++i) {
            float l[3], r[3];
            if (i + 1 < npath_) {
                if (!Portal(nav, path_[i], path_[i + 1], l, r)) return -1;
                // Starting right on the first portal: it does not narrow anything.
                float t;
                if (i == 0 && dtDistancePtSegSqr2D(apex, l, r, t) < dtSqr(0.001f)) continue;
            } else {
                dtVcopy(l, end);
                dtVcopy(r, end);
            }
            const dtPolyRef next = i + 1 < npath_ ? path_[i + 1] : 0;
            if (dtTriArea2D(apex, right, r) <= 0.0f) {
                if (dtVequal(apex, right) || dtTriArea2D(apex, left, r) > 0.0f) {
                    dtVcopy(right, r);
                    rightRef = next;
                    rightIndex = i;
                } else {
                    if (turnAt(left, leftRef, leftIndex)) return out.n;
                    continue;
                }
            }
            if (dtTriArea2D(apex, left, l) >= 0.0f) {
                if (dtVequal(apex, left) || dtTriArea2D(apex, right, l) < 0.0f) {
                    dtVcopy(left, l);
                    leftRef = next;
                    leftIndex = i;
                } else {
                    if (turnAt(right, rightRef, rightIndex)) return out.n;
                    continue;
                }
            }
        }
    }
    out.Append(end, DT_STRAIGHTPATH_END, 0);
    return out.n;
}

int PathCorridor::FindCorners(float* verts, unsigned char* flags, dtPolyRef* polys, int maxCorners,
                              const dtNavMeshQuery& query) {
    // Our string pulling gives the query's corners; where it meets what it does not handle (an
    // off-mesh link, a corridor through a polygon gone stale), the query pulls the string itself.
    int n = StringPull(verts, flags, polys, maxCorners, *query.getAttachedNavMesh());
    if (n < 0) {
        n = 0;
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
