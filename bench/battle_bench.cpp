// How fast the battle simulates: a whole match on one core (reported as game seconds per wall
// second), and one frame with many live units per side.
//
//   build/battle_bench                      all benchmarks
//   build/battle_bench --benchmark_filter=Frame
//   build/battle_bench --benchmark_filter=FrameSpread --benchmark_format=json   per-frame figures
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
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

// How the crowds of the frame benchmarks stand at the start.
enum class Layout {
    // Every crowd on one 14 x 7 m block per side, whatever its size: 1000 a side stands five
    // times as close as 200, so this measures density as much as size.
    dense,
    // Ten rows per side at the 200 crowd's spacing, the field widening with the count: every
    // unit has the same neighbourhood at every size, so the cost per unit should stay flat.
    spread,
};

// The 200 crowd's spacing on the dense block: 20 across 14 m, 10 rows over 7 m.
constexpr float kSpacingX = 14.0f / 19, kSpacingZ = 7.0f / 9;
constexpr int kSpreadRows = 10;

// The battle data for a crowd: the shipped data, on a field wide enough for a spread crowd.
const BattleData& FieldFor(Layout layout, int n) {
    static std::map<int, BattleData> wide;
    const BattleData& shipped = ShippedData();
    if (layout == Layout::dense) return shipped;
    const float half = 0.5f * kSpacingX * float((n + kSpreadRows - 1) / kSpreadRows - 1) + 2;
    if (half <= shipped.scene.fieldHalfWidth) return shipped;
    auto [it, fresh] = wide.try_emplace(n, shipped);
    if (fresh) it->second.scene.fieldHalfWidth = half;
    return it->second;
}

// A field with `n` live wave units per side, after `warmUp` frames in which they close in and
// start fighting. Everything survives: huge hit points keep the count steady.
struct Crowd {
    Session session;
    BattleScene scene;
    GameManager* game = nullptr;

    Crowd(const BattleData& data, Layout layout, int n, int warmUp) : scene(data, 42) {
        session.tutorial.isTutorialFinished = true;
        session.meta.heroesForCore = data.gameOptions.aiBaseDeck;
        scene.ctx.setup.deck = data.gameOptions.aiBaseDeck;
        scene.Build();
        scene.waveManager->respawnTime = 1e9f;  // one wave only, so the count stays what we set
        scene.Step();
        game = scene.game;
        game->match().SetEndsInTimer(1e9f);
        auto place = [&](int i, float z0, float z1) -> engine::Vec3 {
            if (layout == Layout::dense)
                return {-7 + 14 * float(i % 20) / 19, 0,
                        z0 + (z1 - z0) * float(i / 20) / float(std::max(1, (n - 1) / 20))};
            // Rows from the front line back, columns centred on the field's middle.
            const int columns = (n + kSpreadRows - 1) / kSpreadRows;
            const float x = kSpacingX * (float(i / kSpreadRows) - 0.5f * float(columns - 1));
            const float front = std::abs(z0) < std::abs(z1) ? z0 : z1, back = front == z0 ? z1 : z0;
            const float z = front + (back > front ? 1 : -1) * kSpacingZ * float(i % kSpreadRows);
            return {x, 0, z};
        };
        auto fill = [&](Team team, const char* name, float z0, float z1) {
            const ObjectTemplate* t = data.templates.Find(name);
            for (int i = 0; i < n; ++i) {
                engine::GameObject* go =
                    SpawnTemplate(scene.ctx, scene.world, *t, place(i, z0, z1), 0, scene.ctx.unitsRoot, team);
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

// Bytes the allocator has handed out and not yet taken back.
size_t HeapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

// One frame of a crowd after the warm-up, frame by frame: the mean, the median, the 99th
// percentile and the worst frame, and the cost per unit (both sides counted). Runs a fixed
// number of frames so that every size sees the same stretch of game time, spawns and the
// opponent's once-a-second look at the field included.
void Frame(benchmark::State& state, Layout layout) {
    const int n = int(state.range(0));
    const BattleData& data = FieldFor(layout, n);
    constexpr int kWarmUp = 60, kLongFight = 600;
    // The crowd's state after the warm-up, and after a long fight in a crowd of its own: a speed
    // change that alters behaviour shows here first, since these crowds are far denser than the
    // shipped matches the signature plays.
    static std::set<std::pair<Layout, int>> told;
    if (told.insert({layout, n}).second) {
        const char* name = layout == Layout::dense ? "" : " (spread)";
        std::fprintf(stderr, "frame state, %d units per side%s: %016llx\n", n, name,
                     static_cast<unsigned long long>(Crowd(data, layout, n, kWarmUp).game->StateHash()));
        std::fprintf(stderr, "frame state after %d frames, %d units per side%s: %016llx\n", kLongFight, n,
                     name,
                     static_cast<unsigned long long>(Crowd(data, layout, n, kLongFight).game->StateHash()));
    }
    const size_t heapBefore = HeapInUse();
    Crowd crowd(data, layout, n, kWarmUp);
    const size_t heapCrowd = HeapInUse() - std::min(heapBefore, HeapInUse());
    auto remembered = [&] {
        return double(crowd.game->field().UnitsGrid(Team::red).remembered() +
                      crowd.game->field().UnitsGrid(Team::blue).remembered());
    };
    const double rememberedBefore = remembered();
    std::vector<double> frames;
    frames.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        crowd.scene.Step();
        frames.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted.empty() ? 0 : sorted[size_t(q * double(sorted.size() - 1))]; };
    double mean = 0;
    for (double f : frames) mean += f;
    mean /= double(std::max<size_t>(1, frames.size()));
    state.counters["units_per_side"] = double(n);
    state.counters["mean_us"] = mean;
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["worst_us"] = sorted.empty() ? 0 : sorted.back();
    state.counters["us_per_unit"] = mean / double(2 * n);
    state.counters["bytes_per_unit"] = double(heapCrowd) / double(2 * n);
    // The share of nearest-enemy questions (about one per unit a frame) that a memo answered.
    state.counters["spared"] =
        (remembered() - rememberedBefore) / double(std::max<size_t>(1, frames.size()) * 2 * n);
}

void BM_Frame(benchmark::State& state) {
    Frame(state, Layout::dense);
}
// Ten seconds of game time a size: enough once-a-second moments for a 99th percentile.
BENCHMARK(BM_Frame)->Arg(25)->Arg(200)->Arg(1000)->Arg(2000)->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_FrameSpread(benchmark::State& state) {
    Frame(state, Layout::spread);
}
BENCHMARK(BM_FrameSpread)
    ->Arg(25)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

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
