// Our path corridor against Detour's own, side by side on the same mesh: every operation the
// navigation uses, fed the same inputs, must leave the same position, target and path and give the
// same corners, bit for bit. The moves are chosen to hit the short ways and their borders: points
// inside a polygon, exactly on its vertices and edges, just across them, off the mesh, far away,
// not moving at all, and not being numbers; corridors of one polygon and of many; tiles rebuilt
// under the corridors.
#include <DetourPathCorridor.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/navigation_impl.h"
#include "engine/path_corridor.h"

using engine::NavWorld;
using engine::NavWorldInternals;
using engine::PathCorridor;
using engine::Vec3;

namespace {

struct MeshCase {
    const char* name;
    float tileSize;  // 0: the shipped tiling
    int obstacles;   // cylinders cut into the field, toggled now and then during the run
    unsigned seed;
};

// The battle's field as the shipped scene lays it out: its size and its static blockers.
engine::NavMeshBuildInput ShippedField(float tileSize) {
    std::ifstream f(std::string(QB_TEST_SOURCE_DIR) + "/data/Scenes/Battle.json");
    EXPECT_TRUE(f.good());
    nlohmann::json scene = nlohmann::json::parse(f);
    engine::NavMeshBuildInput in =
        engine::FlatField(scene.at("fieldHalfWidth").get<float>(), scene.at("fieldHalfLength").get<float>());
    for (const auto& b : scene.at("navObstacles")) {
        const auto& c = b.at("center");
        const auto& h = b.at("halfExtents");
        in.blockers.push_back({{c[0].get<float>(), c[1].get<float>(), c[2].get<float>()},
                               {h[0].get<float>(), h[1].get<float>(), h[2].get<float>()}});
    }
    in.tileSize = tileSize;
    return in;
}

class CorridorMatch : public ::testing::TestWithParam<MeshCase> {
protected:
    void SetUp() override {
        std::string error;
        world = NavWorld::Build(ShippedField(GetParam().tileSize), &error);
        ASSERT_TRUE(world) << error;
        impl = &NavWorldInternals::Of(*world);
        rng.seed(GetParam().seed);
        for (int i = 0; i < GetParam().obstacles; ++i) {
            Vec3 at{Uniform(-6, 6), 0, Uniform(-11, 11)};
            obstacles.push_back(world->AddObstacle(at, Uniform(0.4f, 1.5f)));
        }
        impl->FlushDirty();
        const float* bmin = impl->bmin;
        const float* bmax = impl->bmax;
        lo = {bmin[0], bmin[1], bmin[2]};
        hi = {bmax[0], bmax[1], bmax[2]};
    }

    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // A mesh point near p, or false when there is none.
    bool Snap(const float* p, dtPolyRef& ref, float* out) {
        const float ext[3] = {2, 4, 2};
        ref = 0;
        impl->query->findNearestPoly(p, ext, &impl->filter, &ref, out);
        return ref != 0;
    }
    void RandomGround(float* p) {
        p[0] = Uniform(lo.x, hi.x);
        p[1] = 0;
        p[2] = Uniform(lo.z, hi.z);
    }

    // Where to move an end now at `at`, in polygon `ref`: the kinds of points that decide which
    // way a move goes.
    void MoveTo(const float* at, dtPolyRef ref, const float* other, float* out, std::string& kind) {
        dtVcopy(out, at);
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        const bool valid = impl->nav->getTileAndPolyByRef(ref, &tile, &poly) == DT_SUCCESS;
        switch (Pick(12)) {
            case 0:
                kind = "tiny step";
                out[0] += Uniform(-1e-5f, 1e-5f), out[2] += Uniform(-1e-5f, 1e-5f);
                break;
            case 1:
            case 2:
                kind = "small step";
                out[0] += Uniform(-0.12f, 0.12f), out[2] += Uniform(-0.12f, 0.12f);
                break;
            case 3:
                kind = "long step";
                out[0] += Uniform(-1.5f, 1.5f), out[2] += Uniform(-1.5f, 1.5f);
                out[1] += Uniform(-0.3f, 0.3f);
                break;
            case 4:
                kind = "far jump";
                RandomGround(out);
                break;
            case 5:
                kind = "stays";
                break;
            case 6:
            case 7:
                if (!valid) break;
                kind = "onto a vertex";
                dtVcopy(out, &tile->verts[poly->verts[Pick(poly->vertCount)] * 3]);
                break;
            case 8:
            case 9:
                if (!valid) break;
                {
                    kind = "onto an edge";
                    const int e = Pick(poly->vertCount);
                    const float* va = &tile->verts[poly->verts[e] * 3];
                    const float* vb = &tile->verts[poly->verts[(e + 1) % poly->vertCount] * 3];
                    dtVlerp(out, va, vb, Pick(2) ? 0.5f : Uniform(0, 1));
                    // Now and then a hair to either side of it.
                    if (Pick(3) == 0) out[0] = std::nextafter(out[0], Pick(2) ? 1e9f : -1e9f);
                    if (Pick(3) == 0) out[2] = std::nextafter(out[2], Pick(2) ? 1e9f : -1e9f);
                }
                break;
            case 10:
                kind = "off the mesh";
                out[0] = (Pick(2) ? hi.x : lo.x) + Uniform(-0.5f, 4);
                out[2] += Uniform(-2, 2);
                break;
            default:
                if (Pick(8) == 0) {
                    kind = "not a number";
                    out[Pick(3)] = Pick(2) ? std::numeric_limits<float>::quiet_NaN()
                                           : std::numeric_limits<float>::infinity();
                } else {
                    kind = "onto the other end";
                    dtVcopy(out, other);
                }
        }
        // The height of the wanted point is the caller's: the corridor must put it back on the mesh.
        if (Pick(4) == 0) out[1] += Uniform(-0.4f, 0.4f);
    }

    std::unique_ptr<NavWorld> world;
    NavWorldInternals::Impl* impl = nullptr;
    std::vector<engine::NavObstacleId> obstacles;
    std::mt19937 rng;
    Vec3 lo, hi;
};

struct Pair {
    PathCorridor ours;
    dtPathCorridor theirs;
};

std::string Floats(const float* v, int n) {
    std::ostringstream s;
    s.precision(9);
    for (int i = 0; i < n; ++i) s << (i ? " " : "") << v[i];
    return s.str();
}

// Bit-for-bit equality of the two corridors' state; empty when equal.
std::string StateDiff(const Pair& p) {
    const PathCorridor& a = p.ours;
    const dtPathCorridor& b = p.theirs;
    if (std::memcmp(a.Pos(), b.getPos(), sizeof(float) * 3))
        return "pos " + Floats(a.Pos(), 3) + " vs " + Floats(b.getPos(), 3);
    if (std::memcmp(a.Target(), b.getTarget(), sizeof(float) * 3))
        return "target " + Floats(a.Target(), 3) + " vs " + Floats(b.getTarget(), 3);
    if (a.PathCount() != b.getPathCount())
        return "path length " + std::to_string(a.PathCount()) + " vs " + std::to_string(b.getPathCount());
    if (std::memcmp(a.Path(), b.getPath(), sizeof(dtPolyRef) * size_t(a.PathCount()))) return "path polygons";
    if (a.FirstPoly() != b.getFirstPoly() || a.LastPoly() != b.getLastPoly()) return "end polygons";
    return {};
}

TEST_P(CorridorMatch, EveryOperationGivesDetoursBits) {
    constexpr int kPairs = 6, kSteps = 4000;
    std::vector<std::unique_ptr<Pair>> pairs;
    for (int i = 0; i < kPairs; ++i) {
        auto p = std::make_unique<Pair>();
        ASSERT_TRUE(p->theirs.init(PathCorridor::kCapacity));
        float at[3], pt[3];
        dtPolyRef ref = 0;
        do RandomGround(at);
        while (!Snap(at, ref, pt));
        p->ours.Reset(ref, pt);
        p->theirs.reset(ref, pt);
        pairs.push_back(std::move(p));
    }
    const dtNavMeshQuery& query = *impl->query;
    const dtQueryFilter& filter = impl->filter;
    // How often each short way's border was met, so a run that never reached one shows.
    int oneRun = 0, manyRun = 0, moved = 0, refused = 0;
    for (int step = 0; step < kSteps; ++step) {
        Pair& p = *pairs[size_t(Pick(kPairs))];
        std::string op;
        const int roll = Pick(100);
        if (roll < 4) {
            op = "reset";
            float at[3], pt[3];
            dtPolyRef ref = 0;
            RandomGround(at);
            if (Snap(at, ref, pt)) {
                // Else onto a vertex of that polygon exactly, or off it.
                const int kind = Pick(3);
                if (kind == 1) {
                    const dtMeshTile* tile = nullptr;
                    const dtPoly* poly = nullptr;
                    impl->nav->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
                    dtVcopy(pt, &tile->verts[poly->verts[Pick(poly->vertCount)] * 3]);
                } else if (kind == 2) {
                    // Off its polygon; half the time the one the corridor starts from.
                    op = "reset off its polygon";
                    if (Pick(2) && p.ours.FirstPoly()) ref = p.ours.FirstPoly(), dtVcopy(pt, p.ours.Pos());
                    pt[0] += Uniform(-1, 1), pt[1] += Uniform(-0.3f, 0.3f), pt[2] += Uniform(-1, 1);
                }
                p.ours.Reset(ref, pt);
                p.theirs.reset(ref, pt);
            }
        } else if (roll < 12) {
            op = "new path";
            float at[3], end[3];
            dtPolyRef endRef = 0;
            if (Pick(2)) {
                RandomGround(at);
            } else {
                dtVcopy(at, p.ours.Pos());
                at[0] += Uniform(-2, 2), at[2] += Uniform(-2, 2);
            }
            const dtPolyRef start = p.ours.FirstPoly();
            if (start && impl->nav->isValidPolyRef(start) && Snap(at, endRef, end)) {
                dtPolyRef path[PathCorridor::kCapacity];
                int n = 0;
                query.findPath(start, endRef, p.ours.Pos(), end, &filter, path, &n,
                               PathCorridor::kCapacity - 1);
                if (n >= 2 && n + 2 < PathCorridor::kCapacity && Pick(4) == 0) {
                    // A corridor that goes back and forth over its first portal before it leaves,
                    // so that it holds polygons twice (the merges must cut it where Detour does).
                    op = "new path through a polygon twice";
                    std::memmove(path + 2, path, sizeof(dtPolyRef) * size_t(n));
                    n += 2;
                }
                if (n > 0) {
                    // Now and then a target beside the path's end rather than on it.
                    if (Pick(4) == 0) end[0] += Uniform(-0.5f, 0.5f), end[2] += Uniform(-0.5f, 0.5f);
                    p.ours.SetCorridor(end, path, n);
                    p.theirs.setCorridor(end, path, n);
                }
            }
        } else if (roll < 72) {
            const bool target = roll < 42;
            float to[3];
            std::string kind;
            if (target)
                MoveTo(p.ours.Target(), p.ours.LastPoly(), p.ours.Pos(), to, kind);
            else
                MoveTo(p.ours.Pos(), p.ours.FirstPoly(), p.ours.Target(), to, kind);
            op = std::string(target ? "target" : "position") + " " + kind + " to " + Floats(to, 3);
            const bool a = target ? p.ours.MoveTargetPosition(to, query, filter)
                                  : p.ours.MovePosition(to, query, filter);
            const bool b = target ? p.theirs.moveTargetPosition(to, impl->query, &filter)
                                  : p.theirs.movePosition(to, impl->query, &filter);
            ASSERT_EQ(a, b) << "step " << step << ": " << op;
            (a ? moved : refused)++;
        } else if (roll < 99) {
            static const int kMax[] = {1, 2, 4, 4, 32};
            const int maxCorners = kMax[Pick(5)];
            op = "corners (" + std::to_string(maxCorners) + ")";
            float va[32 * 3], vb[32 * 3];
            unsigned char fa[32], fb[32];
            dtPolyRef pa[32], pb[32];
            const int na = p.ours.FindCorners(va, fa, pa, maxCorners, query);
            const int nb = p.theirs.findCorners(vb, fb, pb, maxCorners, impl->query, &filter);
            (p.ours.PathCount() == 1 ? oneRun : manyRun)++;
            ASSERT_EQ(na, nb) << "step " << step << ": " << op << " path " << p.ours.PathCount();
            ASSERT_EQ(std::memcmp(va, vb, sizeof(float) * 3 * size_t(na)), 0)
                << "step " << step << ": " << op << " " << Floats(va, 3 * na) << " vs " << Floats(vb, 3 * nb);
            ASSERT_EQ(std::memcmp(fa, fb, size_t(na)), 0) << "step " << step << ": " << op;
            ASSERT_EQ(std::memcmp(pa, pb, sizeof(dtPolyRef) * size_t(na)), 0)
                << "step " << step << ": " << op;
        } else if (!obstacles.empty()) {
            // An obstacle switches: its tiles are rebuilt and corridors through them go stale. The
            // stale ones are first moved (which must refuse alike), then set right as the navigation
            // does it.
            op = "tile rebuild";
            engine::NavObstacleId o = obstacles[size_t(Pick(int(obstacles.size())))];
            world->SetObstacleEnabled(o, !world->IsObstacleEnabled(o));
            impl->FlushDirty();
            for (auto& q : pairs) {
                q->ours.ForgetPlaces();
                float to[3];
                dtVcopy(to, q->ours.Pos());
                to[0] += 0.05f;
                ASSERT_EQ(q->ours.MovePosition(to, query, filter),
                          q->theirs.movePosition(to, impl->query, &filter));
                ASSERT_EQ(StateDiff(*q), "") << "step " << step << ": stale move";
                bool ok = q->ours.PathCount() > 0;
                for (int k = 0; k < q->ours.PathCount() && ok; ++k)
                    ok = impl->nav->isValidPolyRef(q->ours.Path()[k]);
                if (ok) continue;
                dtPolyRef ref = q->ours.FirstPoly();
                float pt[3];
                dtVcopy(pt, q->ours.Pos());
                if (!impl->nav->isValidPolyRef(ref) && !Snap(q->ours.Pos(), ref, pt)) ref = 0;
                q->ours.Reset(ref, pt);
                q->theirs.reset(ref, pt);
            }
        }
        ASSERT_EQ(StateDiff(p), "") << "step " << step << ": " << op;
    }
    // The run met both kinds of corridor and both outcomes of a move.
    EXPECT_GT(oneRun, 0);
    EXPECT_GT(manyRun, 0);
    EXPECT_GT(moved, 0);
    EXPECT_GT(refused, 0);
}

// The short ways' own tests of a point against a polygon and of its height, against Detour's, on
// every polygon of the mesh: at its vertices, on its edges, a hair to each side of those, inside
// and around it.
TEST_P(CorridorMatch, PolygonTestsGiveDetoursAnswers) {
    int inside = 0, outside = 0;
    for (int t = 0; t < impl->nav->getMaxTiles(); ++t) {
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(impl->nav)->getTile(t);
        if (!tile || !tile->header) continue;
        for (int pi = 0; pi < tile->header->polyCount; ++pi) {
            const dtPoly* poly = &tile->polys[pi];
            const int nv = poly->vertCount;
            float verts[DT_VERTS_PER_POLYGON * 3];
            for (int i = 0; i < nv; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
            std::vector<std::array<float, 3>> points;
            auto add = [&](const float* p) {
                points.push_back({p[0], p[1], p[2]});
                for (float dx : {-1.0f, 1.0f})
                    for (float dz : {-1.0f, 1.0f})
                        points.push_back(
                            {std::nextafter(p[0], dx * 1e9f), p[1], std::nextafter(p[2], dz * 1e9f)});
            };
            for (int i = 0; i < nv; ++i) {
                const float* va = &verts[i * 3];
                const float* vb = &verts[((i + 1) % nv) * 3];
                add(va);
                for (float u : {0.5f, 0.25f, 1.0f / 3.0f, Uniform(0, 1), Uniform(0, 1)}) {
                    float e[3];
                    dtVlerp(e, va, vb, u);
                    add(e);
                }
            }
            for (int k = 0; k < 20; ++k) {
                // Around the polygon: its corners blended at random, pushed out now and then.
                float p[3] = {0, 0, 0}, wsum = 0;
                for (int i = 0; i < nv; ++i) {
                    const float w = Uniform(0, 1);
                    wsum += w;
                    p[0] += w * verts[i * 3], p[1] += w * verts[i * 3 + 1], p[2] += w * verts[i * 3 + 2];
                }
                p[0] /= wsum, p[1] /= wsum, p[2] /= wsum;
                if (k % 4 == 0) p[0] += Uniform(-1, 1), p[2] += Uniform(-1, 1);
                add(p);
            }
            const dtPolyRef ref = impl->nav->getPolyRefBase(tile) | dtPolyRef(pi);
            for (const auto& q : points) {
                const bool theirs = dtPointInPolygon(q.data(), verts, nv);
                ASSERT_EQ(engine::InsideNavPoly(tile, poly, q.data()), theirs)
                    << "polygon " << ref << " point " << Floats(q.data(), 3);
                (theirs ? inside : outside)++;
                if (!theirs) continue;
                float ours = 0, level = 0, detour = 0;
                const bool found = dtStatusSucceed(impl->query->getPolyHeight(ref, q.data(), &detour));
                if (engine::NavPolyHeight(tile, poly, q.data(), &ours)) {
                    ASSERT_TRUE(found);
                    ASSERT_EQ(std::memcmp(&ours, &detour, sizeof ours), 0)
                        << "polygon " << ref << " point " << Floats(q.data(), 3);
                }
                if (engine::NavPolyLevelHeight(tile, poly, &level)) {
                    ASSERT_TRUE(found);
                    ASSERT_EQ(std::memcmp(&level, &detour, sizeof level), 0)
                        << "level polygon " << ref << " point " << Floats(q.data(), 3);
                }
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(Meshes, CorridorMatch,
                         ::testing::Values(MeshCase{"shipped", 0, 0, 1}, MeshCase{"shipped_again", 0, 0, 7},
                                           MeshCase{"obstacles", 0, 5, 2},
                                           MeshCase{"small_tiles", 1.6f, 0, 3},
                                           MeshCase{"small_tiles_obstacles", 1.6f, 8, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
