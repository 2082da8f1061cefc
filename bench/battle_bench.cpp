// How fast the battle simulates: a whole match on one core (reported as game seconds per wall
// second), and one frame with many live units per side.
//
//   build/battle_bench                      all benchmarks
//   build/battle_bench --benchmark_filter=Frame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "battle/battle_scene.h"
#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "battle/unit_grid.h"
#include "battle/wave_manager.h"
#include "engine/assets.h"
#include "game/match_runner.h"
#include "meta/core/session.h"

#include "shipped_data.h"

using namespace qb;

namespace {

void BM_FullMatch(benchmark::State& state) {
    const BattleData& data = ShippedData();
    double gameSeconds = 0;
    uint64_t seed = 1;
    for (auto _ : state) {
        MatchOptions o;
        o.seed = seed++;
        MatchReport r = RunMatch(data, o);
        gameSeconds += r.timeFromStart;
        benchmark::DoNotOptimize(r.stateHash);
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A field with `n` live wave units per side, spread over each half, after `warmUp` frames in
// which they close in and start fighting. Everything survives: huge hit points keep the count
// steady.
struct Crowd {
    Session session;
    BattleScene scene;
    GameManager* game = nullptr;

    Crowd(const BattleData& data, int n, int warmUp) : scene(data, 42) {
        session.tutorial.isTutorialFinished = true;
        session.meta.heroesForCore = data.gameOptions.aiBaseDeck;
        scene.ctx.setup.deck = data.gameOptions.aiBaseDeck;
        scene.Build();
        scene.waveManager->respawnTime = 1e9f;  // one wave only, so the count stays what we set
        scene.Step();
        game = scene.game;
        game->match().SetEndsInTimer(1e9f);
        auto fill = [&](Team team, const char* name, float z0, float z1) {
            const ObjectTemplate* t = data.templates.Find(name);
            for (int i = 0; i < n; ++i) {
                float x = -7 + 14 * float(i % 20) / 19;
                float z = z0 + (z1 - z0) * float(i / 20) / float(std::max(1, (n - 1) / 20));
                engine::GameObject* go =
                    SpawnTemplate(scene.ctx, scene.world, *t, {x, 0, z}, 0, scene.ctx.unitsRoot, team);
                auto* u = go->GetComponent<Unit>();
                u->match = &game->match();
                u->parameters->hp = u->parameters->backupHp = 1e9f;
                game->field().AddUnit(team, u);
            }
        };
        fill(Team::blue, "SwordsmanBlue", -8, -1);
        fill(Team::red, "SwordsmanRed", 1, 8);
        for (auto* list : {&game->field().MainTargets(Team::red), &game->field().MainTargets(Team::blue)})
            for (IUnit* s : *list) s->parameters->hp = 1e12f;
        for (int i = 0; i < warmUp; ++i) scene.Step();
    }
};

// One frame of a crowd after the warm-up.
void BM_Frame(benchmark::State& state) {
    const int n = int(state.range(0));
    const BattleData& data = ShippedData();
    constexpr int kWarmUp = 60, kLongFight = 600;
    // The crowd's state after the warm-up, and after a long fight in a crowd of its own: a speed
    // change that alters behaviour shows here first, since these crowds are far denser than the
    // shipped matches the signature plays.
    static std::set<int> told;
    if (told.insert(n).second) {
        std::fprintf(stderr, "frame state, %d units per side: %016llx\n", n,
                     static_cast<unsigned long long>(Crowd(data, n, kWarmUp).game->StateHash()));
        std::fprintf(stderr, "frame state after %d frames, %d units per side: %016llx\n", kLongFight, n,
                     static_cast<unsigned long long>(Crowd(data, n, kLongFight).game->StateHash()));
    }
    Crowd crowd(data, n, kWarmUp);
    for (auto _ : state) crowd.scene.Step();
    state.counters["units_per_side"] = double(n);
}
BENCHMARK(BM_Frame)->Arg(25)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One side's nearest-enemy questions against the other side's grid, as the walkers ask them in
// a fight: two crowds of `n` that overlap in the middle of the field.
void BM_Nearest(benchmark::State& state) {
    const int n = int(state.range(0));
    engine::World world;
    std::mt19937 rng(7);
    auto uniform = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::vector<Unit*> units;
    for (int i = 0; i < n; ++i) {
        engine::GameObject* go = world.CreateObject("unit");
        go->SetPosition({uniform(-7, 7), 0, uniform(-1, 6)});
        units.push_back(go->AddComponent<Unit>());
    }
    std::vector<engine::Vec3> askers;
    for (int i = 0; i < n; ++i) askers.push_back({uniform(-7, 7), 0, uniform(-6, 1)});
    UnitGrid grid;
    grid.Build(units);
    for (auto _ : state)
        for (const engine::Vec3& p : askers) benchmark::DoNotOptimize(grid.Nearest(p, 8));
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Nearest)->Arg(200)->Arg(1000);

// The same questions as the walkers ask them frame after frame, each asker with the memo of its
// last question: both crowds pace back and forth a little, the grid is built again each frame,
// then everybody asks. Reports the share of questions a memo answered.
void BM_NearestRemembered(benchmark::State& state) {
    const int n = int(state.range(0));
    engine::World world;
    std::mt19937 rng(7);
    auto uniform = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::vector<Unit*> units;
    std::vector<engine::Vec3> at, pace, askers, askerPace;
    for (int i = 0; i < n; ++i) {
        engine::GameObject* go = world.CreateObject("unit");
        at.push_back({uniform(-7, 7), 0, uniform(-1, 6)});
        pace.push_back({uniform(-0.03f, 0.03f), 0, uniform(-0.03f, 0.03f)});
        go->SetPosition(at.back());
        units.push_back(go->AddComponent<Unit>());
        askers.push_back({uniform(-7, 7), 0, uniform(-6, 1)});
        askerPace.push_back({uniform(-0.03f, 0.03f), 0, uniform(-0.03f, 0.03f)});
    }
    std::vector<NearestMemo> memos(static_cast<size_t>(n));
    UnitGrid grid;
    int frame = 0;
    for (auto _ : state) {
        const float way = (frame++ / 40) % 2 ? -1.0f : 1.0f;
        for (size_t i = 0; i < size_t(n); ++i) {
            at[i] += pace[i] * way;
            units[i]->gameObject()->SetPosition(at[i]);
            askers[i] += askerPace[i] * way;
        }
        grid.Build(units);
        for (size_t i = 0; i < size_t(n); ++i) benchmark::DoNotOptimize(grid.Nearest(askers[i], 8, memos[i]));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.counters["spared"] =
        double(grid.remembered()) / double(std::max<int64_t>(1, state.iterations() * n));
}
BENCHMARK(BM_NearestRemembered)->Arg(200)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
