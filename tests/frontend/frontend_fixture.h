// One battle of the shipped data with its view, stepped by hand: what the window shows, minus
// the window. Pointer calls go to the view exactly as the window sends them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "battle/battle_scene.h"
#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/game_manager.h"
#include "config/battle_data_loader.h"
#include "engine/assets.h"
#include "engine/world.h"
#include "frontend/battle_view.h"
#include "frontend/game_view.h"
#include "frontend/meta/ui_meta_controller.h"
#include "game/game_app.h"
#include "meta/core/match_outcome.h"
#include "meta/core/session.h"
#include "support/shipped_data.h"
#include "support/test_files.h"
#include "tutorial/battle_tutorial.h"

namespace qb::fronttest {

inline const BattleData& ShippedData() {
    return test::ShippedBattleData();
}

struct BattleViewFixture : ::testing::Test {
    bool tutorialFinished = true;
    std::string playerName = "Tester";
    std::unique_ptr<Session> session;
    std::unique_ptr<SessionMatchHost> host;
    std::unique_ptr<TutorialBattleGuide> guide;
    std::unique_ptr<BattleScene> scene;
    std::unique_ptr<frontend::BattleView> view;
    GameManager* game = nullptr;

    void Start(uint64_t seed = 7) {
        session = std::make_unique<Session>();
        session->tutorial.isTutorialFinished = tutorialFinished;
        session->meta.fightCount = tutorialFinished ? 5 : 0;
        session->rating.Init(1000, 0);
        OpenBattle(seed, 1000);
    }
    // The battle of the session as the test has set it up, with its view, one frame in; the
    // player's deck is the shipped opponent's.
    void OpenBattle(uint64_t seed, int rating) {
        const bool finished = session->tutorial.isTutorialFinished;
        session->meta.heroesForCore = ShippedData().gameOptions.aiBaseDeck;
        host = std::make_unique<SessionMatchHost>(*session);
        guide = std::make_unique<TutorialBattleGuide>(session->tutorial);
        scene = std::make_unique<BattleScene>(ShippedData(), seed);
        scene->ctx.setup = MatchSetupFor(*session);
        scene->ctx.host = host.get();
        scene->ctx.guide = guide.get();
        std::string error;
        ASSERT_TRUE(scene->Build(&error)) << error;
        frontend::BattleViewOptions o;
        o.names = frontend::PickMatchNames(*scene, playerName, rating, finished);
        o.names.tutorialCompleted = finished;
        o.tutorial = &session->tutorial;
        view = std::make_unique<frontend::BattleView>(*scene, o);
        game = scene->game;
        Frames(1);
    }
    void SetUp() override { Start(); }
    void TearDown() override {
        view.reset();
        scene.reset();
        session.reset();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            scene->Step();
            view->AfterStep(1.0f / 60.0f);
        }
    }
    // Frames until the result panel opens after its banner (a bounded wait).
    void UntilResultPanel() {
        for (int i = 0; i < 600 && !view->hud().resultScreen->activeSelf(); ++i) Frames(1);
    }
    engine::ui::Vec2 CenterOf(const engine::ui::Element* e) const { return e->rect().Center(); }
    // A press and release on an element, one frame apart, as a tap is.
    void Tap(const engine::ui::Element* e) {
        auto c = CenterOf(e);
        view->PointerDown(c.x, c.y, 0);
        Frames(1);
        view->PointerUp(c.x, c.y, 0);
        Frames(1);
    }
    // A finger drag in `steps` frames.
    void DragTo(engine::ui::Vec2 from, engine::ui::Vec2 to, int steps = 8) {
        view->PointerDown(from.x, from.y, 0);
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            float t = float(i) / float(steps);
            view->PointerMove(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, 0);
            Frames(1);
        }
        view->PointerUp(to.x, to.y, 0);
        Frames(1);
    }
    size_t CardCount() const { return scene->board->Cards().size(); }
    // A screen point over the blue half of the field.
    engine::ui::Vec2 BlueFieldPoint() const {
        auto s = scene->ctx.camera.WorldToScreen({0, 0, -5});
        return {s->x, s->y};
    }
};

// The meta shell over a session of the test's own, refreshed and tapped by hand. A test sets the
// session up, then opens the shell.
struct ShellFixture : ::testing::Test {
    std::unique_ptr<Session> session = std::make_unique<Session>();
    std::unique_ptr<frontend::UIMetaController> shell;

    // `options` must outlive the shell.
    void OpenShell(const MetaUiOptions* options = nullptr) {
        shell = std::make_unique<frontend::UIMetaController>(*session, ShippedData(), 540, 960, options);
        shell->OnMetaLoaded();
        Frames(2);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) shell->Refresh(1.0f / 60.0f);
    }
    // A press and release on an element, one frame apart, as a tap is.
    void Tap(engine::ui::Element* e) {
        ASSERT_TRUE(e->ActiveInHierarchy()) << e->name;
        const auto c = e->rect().Center();
        shell->PointerDown(c.x, c.y);
        Frames(1);
        shell->PointerUp(c.x, c.y);
        Frames(1);
    }
};

// The whole game and its view over the shipped data, with a profile folder of the test's own,
// stepped by hand.
struct GameViewFixture : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<GameApp> app;
    std::unique_ptr<frontend::GameView> view;

    // Starts the game with `o`, its data and profile folders set here.
    void StartGame(GameAppOptions o) {
        o.dataDir = test::ShippedDataDir();
        o.profileDir = dir.path();
        app = std::make_unique<GameApp>(o);
        ASSERT_TRUE(app->Start());
        view = std::make_unique<frontend::GameView>(*app, 540, 960);
    }
    void TearDown() override {
        view.reset();
        app.reset();
    }
    // Frames of the game and its view until `done`; false when the budget ran out first.
    template <typename Fn>
    bool StepUntil(Fn done, int budget = 60 * 60 * 5) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            app->Step();
            view->AfterStep(1.0f / 60.0f);
        }
        return done();
    }
};

}  // namespace qb::fronttest
