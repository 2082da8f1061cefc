// Building the tiled mesh: the ground rasterised per tile with Recast, static blockers cut once,
// obstacles cut into the tiles they touch and those tiles rebuilt at the next update.
#include "engine/navigation_impl.h"

namespace engine {

// Tile data is stored row by row, so tile (tx, tz) sits at tz * tilesX + tx in tileTris, dirty and
// bases alike. A null result has two meanings: with error untouched the tile has no ground, with
// error filled a Recast step failed. RasterTile tells the two apart by that string.
std::unique_ptr<TileBase> NavWorld::Impl::BuildBase(int tx, int tz, std::string* error) {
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
    if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf, c.walkableClimb)) {
        if (error) *error = "navigation: could not rasterize the ground";
        return nullptr;
    }
    // The order of these filters matters. The low-hanging pass can turn a blocked span walkable
    // when it lies within climbing height of walkable ground, so running it after the ledge pass
    // could bring back spans that pass had just removed.
    rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *hf);
    auto base = std::make_unique<TileBase>();
    base->chf = rcAllocCompactHeightfield();
    if (!base->chf || !rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *hf, *base->chf)) {
        if (error) *error = "navigation: could not build the compact heightfield";
        return nullptr;
    }
    // Cut blockers before eroding, so the agent radius is kept clear around them as it is
    // around the field's edge. Eroding here, once, keeps the costly pass out of obstacle
    // rebuilds: an obstacle is cut afterwards already grown by the agent radius.
    for (const NavBox& b : in.blockers) {
        // Recast compares only a span's floor height with the box. Lowering the bottom by the
        // agent height therefore also cuts floors that run beneath the blocker with too little
        // headroom: a box starting at y = 1.5 still blocks ground at y = 0 for an agent 2 tall.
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
    // This snapshot is taken after erosion and before any obstacle. RasterTile copies it back
    // before each cut, because the cuts overwrite the areas inside chf.
    base->areas.assign(base->chf->areas, base->chf->areas + base->chf->spanCount);
    return base;
}

// Returns true with outData still null when the tile is simply empty, and false only when a step
// fails. On success with data, the caller owns the buffer, which Detour allocated.
bool NavWorld::Impl::RasterTile(int tx, int tz, unsigned char** outData, int* outSize, std::string* error) {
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
        // An empty message means BuildBase found no triangles for this tile, which counts as
        // success.
        if (!base) return err.empty() ? true : fail(err.c_str());
    }
    rcCompactHeightfield* chf = base->chf;
    // A kept base still carries the cuts of its previous rebuild. Without this restore, an
    // obstacle that was moved or switched off would leave its hole in the mesh.
    std::copy(base->areas.begin(), base->areas.end(), chf->areas);
    for (const Obstacle& o : obstacles) {
        if (!o.alive || !o.enabled) continue;
        // Erosion has already run, so the cylinder itself must include the agent's clearance. With
        // the default radius 0.3 and cells of 0.1 that is 3 cells, and an obstacle of radius 1 is
        // cut at radius 1.3.
        float reach = o.radius + c.walkableRadius * c.cs;
        if (o.pos.x + reach < c.bmin[0] || o.pos.x - reach > c.bmax[0] || o.pos.z + reach < c.bmin[2] ||
            o.pos.z - reach > c.bmax[2])
            continue;
        // The cylinder starts one agent height below the obstacle's position and is two agent
        // heights tall, so it cuts floors up to that height above or below it. With height 2 and
        // the obstacle at y = 0, that means floors from -2 to 2.
        float foot[3] = {o.pos.x, o.pos.y - in.agentHeight, o.pos.z};
        float grown = o.radius + c.walkableRadius * c.cs;
        rcMarkCylinderArea(&ctx, foot, grown, 2 * in.agentHeight, RC_NULL_AREA, *chf);
    }
    // The first build keeps no bases; a tile an obstacle touched is likely touched again.
    struct Release {
        std::unique_ptr<TileBase>& b;
        bool keep;
        // Runs on every return below, failures included, so during the first build the base is
        // freed however the tile turns out. The reference is to the slot in bases, which the reset
        // leaves null for a later rebuild to fill.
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
    // A tile whose ground is entirely cut away ends here: success, with no data to add.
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
    // Queries accept a polygon only if it carries a flag the filter includes, and Build sets the
    // filter to kWalkFlag. A polygon left at 0 would be invisible to path searches and snapping.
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
    // Detour takes these three in world units, whereas the same limits in rcConfig are counted in
    // cells.
    p.walkableHeight = in.agentHeight;
    p.walkableRadius = in.agentRadius;
    p.walkableClimb = in.agentMaxClimb;
    p.tileX = tx;
    // Detour numbers tiles in x and y, and its y is the world's z axis.
    p.tileY = tz;
    p.tileLayer = 0;
    // The contour step has already trimmed the border off these bounds, so they describe the tile
    // itself and line up with its neighbours.
    rcVcopy(p.bmin, pmesh->bmin);
    rcVcopy(p.bmax, pmesh->bmax);
    p.cs = c.cs;
    p.ch = c.ch;
    p.buildBvTree = true;
    if (!dtCreateNavMeshData(&p, outData, outSize)) return fail("navigation: could not create tile data");
    return true;
}

bool NavWorld::Impl::BuildTile(int tx, int tz, std::string* error) {
    // The old tile must go first, since Detour refuses to add a tile where one already stands. Its
    // memory is freed by removeTile because it was added with DT_TILE_FREE_DATA.
    if (dtTileRef old = nav->getTileRefAt(tx, tz, 0)) nav->removeTile(old, nullptr, nullptr);
    unsigned char* data = nullptr;
    int size = 0;
    if (!RasterTile(tx, tz, &data, &size, error)) return false;
    if (!data) return true;
    if (dtStatusFailed(nav->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
        // Detour takes ownership of the data only when addTile succeeds, so a refused buffer is
        // still ours to free.
        dtFree(data);
        if (error) *error = "navigation: could not add a tile";
        return false;
    }
    return true;
}

void NavWorld::Impl::MarkDirty(const Vec3& p, float r) {
    // Reaches one cell beyond the grown cut. With default settings and radius 1 this is 1.4, so an
    // obstacle 6.0 from the field's edge spans 4.6 to 7.4 and marks both tile 0 and tile 1 of
    // width 6.4.
    float reach = r + (cfg.walkableRadius + 1) * cfg.cs;
    int x0 = static_cast<int>(std::floor((p.x - reach - bmin[0]) / tileWorld));
    int x1 = static_cast<int>(std::floor((p.x + reach - bmin[0]) / tileWorld));
    int z0 = static_cast<int>(std::floor((p.z - reach - bmin[2]) / tileWorld));
    int z1 = static_cast<int>(std::floor((p.z + reach - bmin[2]) / tileWorld));
    // An obstacle wholly outside the field ends up with its first index above its last, so the
    // loops mark nothing.
    x0 = std::max(x0, 0), z0 = std::max(z0, 0);
    x1 = std::min(x1, tilesX - 1), z1 = std::min(z1, tilesZ - 1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            dirty[z * tilesX + x] = 1;
            anyDirty = true;
        }
}

void NavWorld::Impl::FlushDirty() {
    if (!anyDirty) return;
    // Changes gather in dirty until this runs, so a tile touched by several obstacles is rebuilt
    // once, with all of them cut together.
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
        // Cleared for every live agent, even one whose corridor is intact, because a rebuild
        // elsewhere may have opened a way to its destination.
        a.planFailed = false;
        a.corridor.ForgetPlaces();
        const dtPolyRef* path = a.corridor.Path();
        int n = a.corridor.PathCount();
        bool ok = n > 0;
        // One stale polygon anywhere in the corridor is enough to drop it. Removing a tile
        // invalidates the references into it, even if the new tile has the same shape.
        for (int k = 0; k < n && ok; ++k) ok = nav->isValidPolyRef(path[k]);
        if (ok) continue;
        if (n == 0 || !nav->isValidPolyRef(path[0])) {
            // The ground under the agent changed (an obstacle appeared on it): step onto the
            // nearest walkable point.
            dtPolyRef ref;
            Vec3 pt;
            if (Snap(a.pos, ref, pt)) {
                a.pos = pt;
                a.corridor.Reset(ref, F3(pt));
            } else {
                a.corridor.Reset(0, F3(a.pos));
            }
        } else {
            // The agent's own polygon survived, so it keeps its position and only the rest of the
            // corridor is discarded.
            a.corridor.Reset(path[0], F3(a.pos));
        }
        a.pathValid = false;
    }
}

NavMeshBuildInput FlatField(float halfWidth, float halfLength) {
    NavMeshBuildInput in;
    in.vertices = {{-halfWidth, 0, -halfLength},
                   {halfWidth, 0, -halfLength},
                   {halfWidth, 0, halfLength},
                   {-halfWidth, 0, halfLength}};
    // Both triangles are wound to face up. FlatField(10, 20) gives a field 20 wide and 40 long,
    // centred on the origin.
    in.indices = {0, 2, 1, 0, 3, 2};
    return in;
}

std::unique_ptr<NavWorld> NavWorld::Build(const NavMeshBuildInput& input, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<NavWorld> {
        if (error) *error = what;
        return nullptr;
    };
    if (input.vertices.size() < 3 || input.indices.size() < 3 || input.indices.size() % 3 != 0)
        return fail("navigation: the ground needs at least one triangle");
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused too.
    if (!(input.cellSize > 0) || !(input.cellHeight > 0) || !(input.agentHeight > 0) ||
        input.agentRadius < 0 || input.agentMaxClimb < 0)
        return fail("navigation: cell sizes and agent height must be positive");
    for (int i : input.indices)
        if (i < 0 || static_cast<size_t>(i) >= input.vertices.size())
            return fail("navigation: a triangle index is out of range");

    std::unique_ptr<NavWorld> world(new NavWorld());
    Impl& m = *world->impl_;
    m.in = input;
    // The vertices move to verts and the triangles to tileTris. The blockers stay in the settings
    // because BuildBase reads them again whenever it makes a base.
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

    // At least 8 cells per edge: with cells of 0.1, a tileSize of 5 gives 50 cells, while 0.5
    // would give 5 and is raised to 8.
    m.tileCells = input.tileSize > 0 ? std::max(8, static_cast<int>(std::ceil(input.tileSize / cs)))
                                     : kDefaultTileCells;
    auto layout = [&] {
        // Rounding up lets the last row and column hang over the edge: a field 20 wide with tiles
        // of 6.4 needs 3.125, so 4.
        m.tileWorld = m.tileCells * cs;
        m.tilesX = std::max(1, static_cast<int>(std::ceil((m.bmax[0] - m.bmin[0]) / m.tileWorld)));
        m.tilesZ = std::max(1, static_cast<int>(std::ceil((m.bmax[2] - m.bmin[2]) / m.tileWorld)));
    };
    layout();
    // Polygon references are 32 bits: keep the tile count where Detour can still address them.
    while (m.tilesX * m.tilesZ > (1 << 12)) {
        // A field of 1000 by 1000 with tiles of 6.4 starts at 157 x 157, then goes to 79 x 79 and
        // settles at 40 x 40 with 256 cells per edge.
        m.tileCells *= 2;
        layout();
    }

    rcConfig& c = m.cfg;
    c.cs = cs;
    c.ch = ch;
    c.walkableSlopeAngle = 45.0f;
    // Height and radius round up and climb rounds down, so converting to cells never lets an agent
    // through a tighter gap or up a higher step than asked.
    c.walkableHeight = static_cast<int>(std::ceil(input.agentHeight / ch));
    c.walkableClimb = static_cast<int>(std::floor(input.agentMaxClimb / ch));
    c.walkableRadius = static_cast<int>(std::ceil(input.agentRadius / cs));
    c.maxEdgeLen = static_cast<int>(12.0f / cs);
    c.maxSimplificationError = 1.3f;
    c.minRegionArea = 8 * 8;
    c.mergeRegionArea = 20 * 20;
    c.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    c.tileSize = m.tileCells;
    // Each tile is rasterised with this margin of neighbouring ground. Without it, erosion would
    // treat the tile's edge as the field's edge and leave gaps between tiles.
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
    // A triangle is listed for each tile whose bordered square its bounding box reaches. With a
    // pad of 0.6, one spanning x = 6.5 to 7.0 from the field's edge belongs to tile 0 as well as
    // tile 1, though tile 0 ends at 6.4.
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
    // Detour needs at least 10 of the 32 reference bits to recognise stale references, leaving 22
    // for tile and polygon. 28 tiles take 5 bits and polygons get the full 14; 4096 tiles take 12
    // and leave 10, or 1024 polygons per tile.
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
        // The cast selects the const overload of getTile, the one Detour makes public.
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(m.nav)->getTile(i);
        any = tile && tile->header && tile->header->polyCount > 0;
    }
    if (!any) return fail("navigation: the ground has no walkable area for agents of this size");
    // From here on RasterTile keeps the bases it makes, so repeated rebuilds of a tile skip
    // rasterising and eroding.
    m.building = false;
    return world;
}

}  // namespace engine
