// How long the window takes to paint one battle frame on the software renderer (the one a
// machine without a GPU and the headless screenshots use), with `n` live units per side
// fighting, their health bars, labels, projectiles and floating numbers, and the HUD on top.
// The frame budget at 60 frames a second is 16.6 ms.
//
//   build/frontend_bench                           all benchmarks
//   build/frontend_bench --benchmark_filter=Draw/200 --benchmark_repetitions=3
//   QB_BENCH_SCREENSHOT=/tmp build/frontend_bench --benchmark_filter=BM_Draw/   also saves the frames
//
// BM_Window draws and shows each frame in a real window, through the renderer the game picks for
// that display (QB_RENDERER=software or gl forces one), BM_WindowLarge the same in a window of
// 1080 x 1920, the screen scaled to twice its pixels; they need a display that large, for
// instance:
//   xvfb-run -a -s '-screen 0 1200x2000x24' taskset -c 3 build/frontend_bench
//       --benchmark_filter=BM_Window --benchmark_repetitions=5   (one line)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "battle/battle_scene.h"
#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "battle/wave_manager.h"
#include "config/battle_data_loader.h"
#include "engine/assets.h"
#include "frontend/battle_view.h"
#include "frontend/ui_painter.h"
#include "frontend/window.h"
#include "meta/core/session.h"

#include "shipped_data.h"

using namespace qb;

namespace {

// A battle with n units a side spread over each half, heroes and wave units mixed, fighting.
struct CrowdedBattle {
    Session session;
    std::unique_ptr<BattleScene> scene;
    std::unique_ptr<frontend::Window> window;
    std::unique_ptr<frontend::BattleView> view;

    explicit CrowdedBattle(int n, bool headless = true, int windowWidth = frontend::kScreenWidth,
                           int windowHeight = frontend::kScreenHeight) {
        const BattleData& data = ShippedData();
        session.tutorial.isTutorialFinished = true;
        session.meta.heroesForCore = data.gameOptions.aiBaseDeck;
        scene = std::make_unique<BattleScene>(data, 42);
        scene->ctx.setup.deck = data.gameOptions.aiBaseDeck;
        scene->Build();
        std::string error;
        frontend::WindowOptions wo;
        wo.headless = headless;
        wo.width = windowWidth;
        wo.height = windowHeight;
        window = frontend::Window::Create(wo, &error);
        if (!window) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        frontend::BattleViewOptions vo;
        vo.tutorial = &session.tutorial;
        view = std::make_unique<frontend::BattleView>(*scene, vo);
        scene->waveManager->respawnTime = 1e9f;
        scene->Step();
        GameManager* game = scene->game;
        game->match().SetEndsInTimer(1e9f);
        const char* kinds[] = {"Swordsman", "Archer", "Tank", "Ranger", "Pyroman", "Freezer"};
        auto fill = [&](Team team, float z0, float z1) {
            const std::string side = team == Team::blue ? "Blue" : "Red";
            for (int i = 0; i < n; ++i) {
                const ObjectTemplate* t = data.templates.Find(kinds[i % 6] + side);
                if (!t) t = data.templates.Find("Swordsman" + side);
                float x = -7 + 14 * float(i % 20) / 19;
                float z = z0 + (z1 - z0) * float(i / 20) / float(std::max(1, (n - 1) / 20));
                engine::GameObject* go =
                    SpawnTemplate(scene->ctx, scene->world, *t, {x, 0, z}, 0, scene->ctx.unitsRoot, team);
                auto* u = go->GetComponent<Unit>();
                u->match = &game->match();
                // Hurt but never dying, so every bar shows and the count stays what we set.
                u->parameters->backupHp = 1e9f;
                u->parameters->hp = 0.5e9f;
                game->field().AddUnit(team, u);
            }
        };
        fill(Team::blue, -8, -1);
        fill(Team::red, 1, 8);
        for (auto* list : {&game->field().MainTargets(Team::red), &game->field().MainTargets(Team::blue)})
            for (IUnit* s : *list) s->parameters->hp = 1e12f;
        game->economy().SetMana(Team::blue, 1000);
        for (int i = 0; i < 4; ++i) view->hud().buyButton->Click();
        for (int i = 0; i < 90; ++i) Frame();  // close in and start fighting
    }
    void Frame() {
        scene->Step();
        view->AfterStep(1.0f / 60.0f);
    }
};

void BM_Draw(benchmark::State& state) {
    CrowdedBattle b(int(state.range(0)));
    frontend::Painter& p = b.window->painter();
    for (auto _ : state) {
        b.view->Draw(p);
        p.Flush();
    }
    // QB_BENCH_SCREENSHOT=DIR keeps the frame that was measured, to see what the figure is for.
    if (const char* dir = std::getenv("QB_BENCH_SCREENSHOT"); dir && *dir) {
        std::string error;
        b.window->SaveScreenshot(std::string(dir) + "/draw_" + std::to_string(state.range(0)) + ".png",
                                 &error);
    }
    state.counters["units_per_side"] = double(state.range(0));
    state.counters["drawables"] = double(b.view->scenePainter().lastDrawables);
}
BENCHMARK(BM_Draw)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A frame drawn and shown in a window: what the player waits for, the driver's work included.
void ShowInWindow(benchmark::State& state, int width, int height) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    CrowdedBattle b(int(state.range(0)), false, width, height);
    frontend::Painter& p = b.window->painter();
    const size_t painted = p.layersPainted();
    for (auto _ : state) {
        b.view->Draw(p);
        b.window->Present();
    }
    // Kept pictures painted again: near zero while nothing in them changes.
    state.counters["repaints_per_frame"] =
        double(p.layersPainted() - painted) / double(std::max<int64_t>(1, state.iterations()));
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(p.renderer(), &info);
    state.SetLabel(info.name ? info.name : "?");
    state.counters["units_per_side"] = double(state.range(0));
}
void BM_Window(benchmark::State& state) {
    ShowInWindow(state, frontend::kScreenWidth, frontend::kScreenHeight);
}
BENCHMARK(BM_Window)->Arg(200)->Unit(benchmark::kMillisecond);
void BM_WindowLarge(benchmark::State& state) {
    ShowInWindow(state, 2 * frontend::kScreenWidth, 2 * frontend::kScreenHeight);
}
BENCHMARK(BM_WindowLarge)->Arg(200)->Unit(benchmark::kMillisecond);

// The two halves of a frame apart: the field with its entities, and the UI tree over it.
void BM_DrawField(benchmark::State& state) {
    CrowdedBattle b(int(state.range(0)));
    frontend::Painter& p = b.window->painter();
    frontend::ScenePainter field;
    for (auto _ : state) {
        p.Clear({52, 74, 48, 255});
        field.Draw(p, *b.scene, b.view->presenter(), b.view->CurrentDrag());
        p.Flush();
    }
}
BENCHMARK(BM_DrawField)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_DrawUi(benchmark::State& state) {
    CrowdedBattle b(0);
    frontend::Painter& p = b.window->painter();
    for (auto _ : state) {
        frontend::DrawUiTree(p, b.view->canvas(), nullptr);
        p.Flush();
    }
}
BENCHMARK(BM_DrawUi)->Unit(benchmark::kMillisecond);

// The whole frame as the loop runs it: simulation step, view update and painting.
void BM_StepAndDraw(benchmark::State& state) {
    CrowdedBattle b(int(state.range(0)));
    frontend::Painter& p = b.window->painter();
    for (auto _ : state) {
        b.Frame();
        b.view->Draw(p);
        p.Flush();
    }
    state.counters["units_per_side"] = double(state.range(0));
}
BENCHMARK(BM_StepAndDraw)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
