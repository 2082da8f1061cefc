// The game's screens over the real loop, stepped by hand with the pointer calls the window
// makes: the loading bar, a new profile's first battle, its result panel back to the meta
// screen, and the meta screen's FIGHT button.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "battle/battle_scene.h"
#include "battle/game_manager.h"
#include "frontend/audio.h"
#include "frontend/game_view.h"
#include "frontend_fixture.h"
#include "game/game_app.h"

namespace {

using Screen = frontend::GameView::Screen;

class GameViewTest : public qb::fronttest::GameViewFixture {
protected:
    void SetUp() override {
        qb::GameAppOptions o;
        o.skipTutorial = true;
        o.keyboard = true;
        StartGame(o);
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
    EXPECT_EQ(app->Battle()->game->match().Outcome(), qb::Result::win);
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
    for (const auto* e : s.collection.DeckEntries())
        EXPECT_EQ(meta.deckNames[size_t(e->slotNumberInDeck)]->text, qb::EnumName(e->hero));

    Click(meta.fightButton);
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    EXPECT_EQ(app->battlesStarted(), 2);
    EXPECT_EQ(&view->battle()->hud().game, app->Battle()->game);
}

TEST_F(GameViewTest, ABattleTheGameWasStoppedInIsToldAsCountedLostOnceOnTheFightScreen) {
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    ASSERT_TRUE(StepUntil([&] { return !view->battle()->hud().startScreen->ActiveInHierarchy(); }));
    // The game goes away in the middle of the battle, with no result, as a killed one does.
    view.reset();
    app.reset();
    qb::GameAppOptions o;
    o.skipTutorial = true;
    StartGame(o);
    ASSERT_TRUE(StepUntil([&] { return InMetaLoaded(); }));
    frontend::MetaView& meta = view->meta();
    StepUntil([] { return false; }, 2);
    EXPECT_EQ(meta.fightNotice->text, "Your last battle was counted as a loss");
    EXPECT_EQ(meta.fightCount->text, "Fights: 1");

    // The next battle takes the word away: it is said once.
    Click(meta.fightButton);
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    ASSERT_TRUE(StepUntil([&] { return !view->battle()->hud().startScreen->ActiveInHierarchy(); }));
    Click(view->battle()->hud().restartButton);
    Click(view->canvas().root().FindChild("LeaveConfirmLeave"));
    ASSERT_TRUE(StepUntil([&] { return InMetaLoaded(); }));
    StepUntil([] { return false; }, 2);
    EXPECT_EQ(meta.fightNotice->text, "");
    EXPECT_EQ(meta.fightCount->text, "Fights: 2");
}

TEST_F(GameViewTest, LeaveAsksFirstAndOnlyItsConfirmReturnsToTheMetaScreen) {
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    ASSERT_TRUE(StepUntil([&] { return !view->battle()->hud().startScreen->ActiveInHierarchy(); }));
    frontend::BattleHud& hud = view->battle()->hud();
    ASSERT_FALSE(hud.leaveDialog->ActiveInHierarchy());

    // The first press only asks; STAY keeps the battle going.
    Click(hud.restartButton);
    ASSERT_TRUE(hud.leaveDialog->ActiveInHierarchy());
    auto* warning = dynamic_cast<engine::ui::Text*>(hud.leaveDialog->FindChild("Warning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text, "It counts as a loss.");
    Click(view->canvas().root().FindChild("LeaveConfirmStay"));
    EXPECT_FALSE(hud.leaveDialog->ActiveInHierarchy());
    ASSERT_FALSE(StepUntil([&] { return InMetaLoaded(); }, 120));
    EXPECT_EQ(view->screen(), Screen::Battle);

    // While it asks, the field and the board behind take no press.
    Click(view->battle()->hud().restartButton);
    qb::GameManager* game = app->Battle()->game;
    game->economy().SetMana(qb::Team::blue, game->economy().HeroPrice() * 2);
    Click(view->battle()->hud().buyButton);
    EXPECT_EQ(game->economy().Mana(qb::Team::blue), game->economy().HeroPrice() * 2);

    // LEAVE leaves.
    Click(view->canvas().root().FindChild("LeaveConfirmLeave"));
    ASSERT_TRUE(StepUntil([&] { return InMetaLoaded(); }));
    EXPECT_EQ(app->battlesStarted(), 1);
}

TEST_F(GameViewTest, MutingInOneBattleKeepsTheNextOneMutedLabelAndSoundAlike) {
    frontend::Audio audio;  // never opened: no device here, but it keeps the on/off all the same
    view->SetAudio(&audio);
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    ASSERT_TRUE(StepUntil([&] { return !view->battle()->hud().startScreen->ActiveInHierarchy(); }));
    EXPECT_EQ(view->battle()->hud().muteLabel->text, "SOUND");
    Click(view->battle()->hud().muteButton);
    EXPECT_EQ(view->battle()->hud().muteLabel->text, "MUTED");
    EXPECT_FALSE(audio.enabled());

    view->KeyDown(engine::Key::W);
    ASSERT_TRUE(StepUntil([&] { return view->battle()->hud().resultScreen->ActiveInHierarchy(); }));
    Click(view->battle()->hud().resultScreen->FindChild("Continue"));
    ASSERT_TRUE(StepUntil([&] { return InMetaLoaded(); }));
    Click(view->meta().fightButton);
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    ASSERT_EQ(app->battlesStarted(), 2);

    frontend::BattleHud& second = view->battle()->hud();
    EXPECT_EQ(second.muteLabel->text, "MUTED");
    EXPECT_FALSE(second.soundOn());
    EXPECT_FALSE(audio.enabled());
    ASSERT_TRUE(StepUntil([&] { return !second.startScreen->ActiveInHierarchy(); }));
    Click(second.muteButton);
    EXPECT_EQ(second.muteLabel->text, "SOUND");
    EXPECT_TRUE(audio.enabled());
    view.reset();  // the view goes before the audio it points at
}

}  // namespace
