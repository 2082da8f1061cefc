// Frame costs of the engine's spatial services at battle scale: navigation agents chasing moving
// targets, physics colliders that all move every frame, and an obstacle being switched.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/navigation.h"
#include "engine/physics.h"

using engine::Vec3;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// A 30 x 60 field with a footprint cut out at each end.
std::unique_ptr<engine::NavWorld> BattleField() {
    engine::NavMeshBuildInput in = engine::FlatField(15, 30);
    in.blockers.push_back({{0, 0, -26}, {4, 2, 2.5f}});
    in.blockers.push_back({{0, 0, 26}, {4, 2, 2.5f}});
    return engine::NavWorld::Build(in);
}

// Two armies walk at each other; every agent chases one of a few dozen targets that move every
// frame (as units chase units), so corridors are slid rather than searched most frames.
void BM_NavUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto world = BattleField();
    std::vector<engine::NavAgentId> ids;
    for (int i = 0; i < n; ++i) {
        engine::NavAgentParams p;
        p.radius = 0.3f;
        p.speed = 2.5f + (i % 5) * 0.5f;
        p.stoppingDistance = 0.5f + (i % 3) * 0.5f;
        float x = -13.0f + static_cast<float>(i / 2 % 53) * 0.5f;
        float z = (i % 2 ? 1.0f : -1.0f) * (21.0f - static_cast<float>(i / 106) * 0.6f);
        ids.push_back(world->AddAgent({x, 0, z}, p));
    }
    const int targets = 40;
    float t = 0;
    for (auto _ : state) {
        t += kDt;
        for (int i = 0; i < n; ++i) {
            int k = i % targets;
            float side = i % 2 ? -1.0f : 1.0f;  // each army heads for the other's half
            Vec3 goal{10.0f * std::sin(t * 0.4f + k), 0, side * (8.0f + 6.0f * std::cos(t * 0.3f + k))};
            world->SetDestination(ids[i], goal);
        }
        world->Update(kDt);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["agents"] = n;
}
BENCHMARK(BM_NavUpdate)->Arg(400)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One of eight obstacles (gates, towers) switched every frame: the price of carving, i.e. the
// tiles under it rebuilt plus the corridors through them searched again, on top of a 400-agent
// update. Compare with BM_NavUpdate/400 for the carving share.
void BM_NavObstacleToggle(benchmark::State& state) {
    auto world = BattleField();
    std::vector<engine::NavAgentId> ids;
    for (int i = 0; i < 400; ++i) {
        engine::NavAgentParams p;
        ids.push_back(world->AddAgent({-12.0f + (i % 40) * 0.6f, 0, -20.0f + (i / 40) * 0.8f}, p));
        world->SetDestination(ids.back(), {0, 0, 20});
    }
    std::vector<engine::NavObstacleId> obstacles;
    for (int k = 0; k < 8; ++k)
        obstacles.push_back(
            world->AddObstacle({-9.0f + k * 2.7f, 0, -12.0f + k * 3.3f}, 1.0f + 0.25f * (k % 3)));
    world->Update(kDt);
    int frame = 0;
    for (auto _ : state) {
        engine::NavObstacleId o = obstacles[frame % obstacles.size()];
        world->SetObstacleEnabled(o, !world->IsObstacleEnabled(o));
        world->Update(kDt);
        ++frame;
    }
}
BENCHMARK(BM_NavObstacleToggle)->Unit(benchmark::kMicrosecond);

// 2000 spheres moved every frame, then 100 overlap queries and 20 tagged wall rays.
void BM_PhysicsFrame(benchmark::State& state) {
    engine::PhysicsWorld world;
    const int n = 2000;
    std::vector<engine::ColliderId> ids;
    std::vector<Vec3> pos;
    for (int i = 0; i < n; ++i) {
        Vec3 p{-14.0f + (i % 56) * 0.5f, 0.5f, -28.0f + (i / 56) * 1.5f};
        pos.push_back(p);
        ids.push_back(world.AddSphere(p, 0.4f, "Unit"));
    }
    for (int w = 0; w < 12; ++w) world.AddBox({-15.0f + w * 2.7f, 1, 30}, {1.2f, 1, 0.5f}, "Restriction");
    std::vector<engine::ColliderId> out;
    float t = 0;
    size_t found = 0;
    for (auto _ : state) {
        t += kDt;
        for (int i = 0; i < n; ++i) {
            pos[i].x += 0.05f * std::sin(t + i);
            pos[i].z += 0.05f * std::cos(t * 0.7f + i);
            world.SetPosition(ids[i], pos[i]);
        }
        for (int q = 0; q < 100; ++q) {
            world.OverlapSphere(pos[(q * 37) % n], 3.0f, out);
            found += out.size();
        }
        for (int r = 0; r < 20; ++r) {
            auto hit = world.Raycast(pos[(r * 101) % n], {0, 0, 1}, 8.0f, "Restriction");
            found += hit ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
