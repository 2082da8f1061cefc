// The game's screens over the real loop, stepped by hand with the pointer calls the window
// makes: the loading bar, a new profile's first battle, its result panel back to the meta
// screen, and the meta screen's FIGHT button.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "battle/battle_scene.h"
#include "battle/game_manager.h"
#include "frontend/game_view.h"
#include "meta/core/game_app.h"

namespace fs = std::filesystem;

namespace {

using Screen = frontend::GameView::Screen;

class GameViewTest : public ::testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<qb::GameApp> app;
    std::unique_ptr<frontend::GameView> view;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("qb_game_view_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        qb::GameAppOptions o;
        o.dataDir = fs::path(QB_TEST_SOURCE_DIR) / "data";
        o.profileDir = dir;
        o.skipTutorial = true;
        o.keyboard = true;
        app = std::make_unique<qb::GameApp>(o);
        ASSERT_TRUE(app->Start());
        view = std::make_unique<frontend::GameView>(*app, 540, 960);
    }
    void TearDown() override {
        view.reset();
        app.reset();
        fs::remove_all(dir);
    }

    template <typename Fn>
    bool StepUntil(Fn done, int budget = 60 * 60 * 5) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            app->Step();
            view->AfterStep(1.0f / 60.0f);
        }
        return done();
    }
    void Click(const engine::ui::Element* e) {
        ASSERT_NE(e, nullptr);
        auto c = e->rect().Center();
        view->PointerDown(c.x, c.y, 0);
        view->PointerUp(c.x, c.y, 0);
    }
    bool InMetaLoaded() { return view->screen() == Screen::Meta && app->session().meta.loadFinished; }
};

TEST_F(GameViewTest, TheLoadingScreenShowsTheBarOfTheRunningLoad) {
    EXPECT_EQ(view->screen(), Screen::Loading);
    ASSERT_TRUE(StepUntil([&] { return app->LoadingBar().value_or(0) > 0.2f; }));
    EXPECT_EQ(view->screen(), Screen::Loading);
    EXPECT_FLOAT_EQ(view->loading().bar->value(), *app->LoadingBar());
    EXPECT_NE(view->loading().figure->text, "Loading 0%");
}

TEST_F(GameViewTest, AResultPanelLeadsToTheMetaScreenAndFightStartsTheNextBattle) {
    // A new profile goes into its first battle by itself.
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    ASSERT_NE(view->battle(), nullptr);
    EXPECT_EQ(&view->battle()->hud().game, app->Battle()->game);

    view->KeyDown(engine::Key::W);
    ASSERT_TRUE(StepUntil([&] { return view->battle()->hud().resultScreen->ActiveInHierarchy(); }));
    EXPECT_EQ(app->Battle()->game->result, qb::Result::win);
    Click(view->battle()->hud().resultScreen->FindChild("Continue"));
    ASSERT_TRUE(StepUntil([&] { return InMetaLoaded(); }));
    EXPECT_EQ(view->battle(), nullptr);

    // The meta screen shows the profile the win wrote.
    frontend::MetaView& meta = view->meta();
    const qb::Session& s = app->session();
    EXPECT_EQ(meta.fightCount->text, "Fights: 1");
    EXPECT_GT(s.rating.Rating, 0);
    EXPECT_NE(meta.ratingText->text.find("Rating " + std::to_string(s.rating.Rating)), std::string::npos)
        << meta.ratingText->text;
    EXPECT_EQ(meta.playerName->text, s.saveManager.save->Name);
    for (size_t i = 0; i < s.collection.DeckEntries().size(); ++i)
        EXPECT_EQ(meta.deckNames[i]->text, qb::EnumName(s.collection.DeckEntries()[i]->hero));

    Click(meta.fightButton);
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    EXPECT_EQ(app->battlesStarted(), 2);
    EXPECT_EQ(&view->battle()->hud().game, app->Battle()->game);
}

TEST_F(GameViewTest, TheBattlesRestartButtonAlsoReturnsToTheMetaScreen) {
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    ASSERT_TRUE(StepUntil([&] { return !view->battle()->hud().startScreen->ActiveInHierarchy(); }));
    Click(view->battle()->hud().restartButton);
    ASSERT_TRUE(StepUntil([&] { return InMetaLoaded(); }));
    EXPECT_EQ(app->battlesStarted(), 1);
}

}  // namespace
