/*
 * Drives the battle HUD of the fixture's game through taps, drags, debug keys and direct writes to
 * mana, timer and castle state, then reads back the texts, colours and visibility of its elements.
 * The HUD follows the game when a frame is stepped, so a test that writes state steps the battle
 * before it reads an element. Each fixture test starts from a fresh battle already one frame in,
 * and the result panel is reached by forcing a win or a loss and stepping until it opens. The
 * rival rating band and the table of panel texts are checked on their own, without playing a match
 * out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "battle/hero.h"
#include "battle/unit.h"
#include "engine/log.h"
#include "frontend/icons.h"
#include "frontend_fixture.h"

using namespace qb;
using qb::fronttest::BattleViewFixture;

namespace {

using HudTest = BattleViewFixture;

TEST_F(HudTest, TheBuyButtonBuysACardWhileManaLasts) {
    frontend::BattleHud& hud = view->hud();
    // Exactly one card's price, so the first tap can pay and what is left falls short of another.
    game->economy().SetMana(Team::blue, game->economy().HeroPrice());
    Frames(1);
    EXPECT_TRUE(hud.buyButton->interactable);
    Tap(hud.buyButton);
    EXPECT_EQ(CardCount(), 1u);
    // The price is read again after the purchase, so the mana left is compared with the price now
    // in force.
    EXPECT_LT(game->economy().Mana(Team::blue), game->economy().HeroPrice());
    EXPECT_EQ(hud.manaCounter->text, std::to_string(game->economy().Mana(Team::blue)));
    // Out of mana: the button looks inactive and a tap buys nothing.
    game->economy().SetMana(Team::blue, 0);
    // The economy was written directly; the button, icon and price colour catch up in this frame.
    Frames(1);
    EXPECT_FALSE(hud.buyButton->interactable);
    EXPECT_TRUE(hud.buyManaIcon->grey);
    EXPECT_EQ(hud.buyPrice->textColor, (engine::ui::Color{0.7f, 0.7f, 0.7f, 1}));
    // Tap aims at the element's centre without asking whether it is interactable, so the press
    // really is sent and the card count shows that it was refused.
    Tap(hud.buyButton);
    EXPECT_EQ(CardCount(), 1u);
    game->economy().SetMana(Team::blue, game->economy().HeroPrice());
    Frames(1);
    EXPECT_EQ(hud.buyPrice->textColor, (engine::ui::Color{1, 1, 1, 1}));
    Tap(hud.buyButton);
    EXPECT_EQ(CardCount(), 2u);
}

TEST_F(HudTest, ACardDraggedOntoTheFieldBecomesAHeroThere) {
    game->economy().SetMana(Team::blue, 1000);
    Tap(view->hud().buyButton);
    ASSERT_EQ(CardCount(), 1u);
    const UIHero* card = scene->board->Cards().front();
    // Copied before the drag: the drop takes the card off the board, so it must not be read
    // through this pointer afterwards.
    const int kind = int(card->Kind());
    const auto* element = view->board()->CardElement(card);
    ASSERT_NE(element, nullptr);
    const size_t before = game->field().GroundHeroUnitList(Team::blue).size();
    // The projection of world point (0, 0, -5), which is why the hero is looked for near z = -5
    // after the drop.
    engine::ui::Vec2 to = BlueFieldPoint();
    DragTo(CenterOf(element), to);
    EXPECT_EQ(CardCount(), 0u);
    ASSERT_EQ(game->field().GroundHeroUnitList(Team::blue).size(), before + 1);
    // Takes the last entry of the list as the hero just released; the size check above makes sure
    // there is one.
    engine::GameObject* hero = game->field().GroundHeroUnitList(Team::blue).back().unitObject.get();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(int(hero->GetComponent<qb::Hero>()->hero), kind);
    // Where the finger let go, give or take the few frames the hero has walked since.
    EXPECT_NEAR(hero->position().z, -5, 1.0);
}

TEST_F(HudTest, ACardDroppedOnTheBoardGoesBackToItsSlot) {
    game->economy().SetMana(Team::blue, 1000);
    Tap(view->hud().buyButton);
    ASSERT_EQ(CardCount(), 1u);
    const UIHero* card = scene->board->Cards().front();
    // A copy, not a reference, so it still holds the starting place once the card has been
    // dragged.
    const engine::Vec3 home = card->screenPosition;
    // Onto a free slot: cards never move between slots.
    const engine::ui::Element* freeSlot = nullptr;
    // A slot counts as another one when its centre is more than a pixel from the card's in x or y.
    // The board holds a single card, so each such slot is free, and the last one found is used.
    for (auto* s : view->board()->slotElements())
        if (std::fabs(s->rect().Center().x - home.x) > 1 || std::fabs(s->rect().Center().y - home.y) > 1)
            freeSlot = s;
    ASSERT_NE(freeSlot, nullptr);
    DragTo({home.x, home.y}, CenterOf(freeSlot));
    ASSERT_EQ(CardCount(), 1u);
    EXPECT_FLOAT_EQ(scene->board->Cards().front()->screenPosition.x, home.x);
    EXPECT_FLOAT_EQ(scene->board->Cards().front()->screenPosition.y, home.y);
    EXPECT_TRUE(game->field().GroundHeroUnitList(Team::blue).empty());
}

TEST_F(HudTest, TheCastleButtonReadsMaxAtLevelFive) {
    frontend::BattleHud& hud = view->hud();
    game->economy().SetMana(Team::blue, 100000);
    Frames(1);
    // `level` is the level expected after the tap: the castle starts at 1, so four taps take it
    // from 2 to 5.
    for (int level = 2; level <= 5; ++level) {
        ASSERT_TRUE(hud.castleUpgradeButton->interactable) << level;
        Tap(hud.castleUpgradeButton);
        EXPECT_EQ(game->match().CastleLevel(Team::blue), level);
        if (level < 5) {
            EXPECT_EQ(hud.castleLevel->text, std::to_string(level));
            // CastleUpgradePrice(level) is the price of going on from `level`. It is dereferenced,
            // so it is asked only below 5, where a next level exists.
            EXPECT_EQ(hud.castlePriceTag->text, std::to_string(*game->economy().CastleUpgradePrice(level)));
        }
    }
    EXPECT_EQ(hud.castleLevel->text, "Max");
    EXPECT_EQ(hud.castlePriceTag->text, "");
    EXPECT_FALSE(hud.castleManaImage->activeSelf());
    EXPECT_FALSE(hud.castleUpgradeButton->interactable);
    // Read after the last upgrade, so the equality below shows that a tap at the top level costs
    // nothing.
    const int mana = game->economy().Mana(Team::blue);
    Tap(hud.castleUpgradeButton);
    EXPECT_EQ(game->economy().Mana(Team::blue), mana);
    // The upgrade played the castle's effect.
    EXPECT_EQ(view->presenter().Castle(Team::blue).state, frontend::CastleAnimation::kLevelUp);
}

TEST_F(HudTest, TheTimerShowsMinutesAndSeconds) {
    struct Case {
        float left;
        const char* want;
    };
    for (Case k : {Case{125.4f, "02:05"}, Case{59.99f, "00:59"}, Case{600.0f, "10:00"}}) {
        // The frame stepped next takes 1/60 s off the timer before the HUD is read, so that much
        // is added first. 125.4 is then what gets shown: two minutes and 5.4 seconds, cut to
        // 02:05.
        game->match().SetEndsInTimer(k.left + 1.0f / 60.0f);
        Frames(1);
        EXPECT_EQ(view->hud().endsInTimerUI->text, k.want) << k.left;
    }
}

TEST_F(HudTest, TheFinalCountdownShowsTheSameSecondAsTheTimer) {
    frontend::BattleHud& hud = view->hud();
    // Into the last seconds, where the big countdown shows beside the timer.
    game->match().SetEndsInTimer(11.5f);
    Frames(1);
    ASSERT_TRUE(hud.finalCountdown->activeSelf());
    struct Case {
        float left;
        const char *timer, *countdown;
    };
    // Both texts drop the fraction: 6.9 and 6.01 read 6, and 5.99 reads 5. Were one of them
    // rounded, 6.9 would show 7 beside 00:06.
    for (Case k : {Case{10.5f, "00:10", "10"}, Case{6.9f, "00:06", "6"}, Case{6.01f, "00:06", "6"},
                   Case{5.99f, "00:05", "5"}, Case{1.0f, "00:01", "1"}, Case{0.5f, "00:00", "0"}}) {
        game->match().SetEndsInTimer(k.left + 1.0f / 60.0f);
        Frames(1);
        EXPECT_EQ(hud.endsInTimerUI->text, k.timer) << k.left;
        EXPECT_EQ(hud.finalCountdown->text, k.countdown) << k.left;
    }
}

TEST_F(HudTest, ThePreMatchPanelShowsBothPlayersAndThenGoes) {
    frontend::BattleHud& hud = view->hud();
    ASSERT_TRUE(hud.startScreen->activeSelf());
    // The casts are unchecked, so the children with these names must stay Text elements.
    auto* name = static_cast<engine::ui::Text*>(hud.startScreen->FindChild("PlayerName"));
    auto* rating = static_cast<engine::ui::Text*>(hud.startScreen->FindChild("EnemyRating"));
    EXPECT_EQ(name->text, "Tester");
    const int enemy = std::stoi(rating->text);
    // The rival's rating varies within -5% to +20% of the player's 1000, so the test checks the
    // range 950 to 1200 and no single figure.
    EXPECT_GE(enemy, 950);
    EXPECT_LE(enemy, 1200);
    // The panel's time is in seconds at 60 frames each; the two extra frames cover the fraction
    // lost in the cast.
    Frames(int(hud.startScreenTime * 60) + 2);
    EXPECT_FALSE(hud.startScreen->activeSelf());
}

TEST(HudRating, TheShownRivalRatingStaysInItsBand) {
    EXPECT_EQ(frontend::ShownEnemyRating(1000, -0.05f), 950);
    EXPECT_EQ(frontend::ShownEnemyRating(1000, 0.2f), 1200);
    // 1001 * 1.0999 is 1100.9999, which rounding would turn into 1101.
    EXPECT_EQ(frontend::ShownEnemyRating(1001, 0.0999f), 1100);  // truncated
}

// The flag has to be set before Start, which copies it into the session and builds the battle from
// it. The base SetUp is not called, as it would build a battle with the tutorial finished.
struct TutorialHud : BattleViewFixture {
    void SetUp() override {
        tutorialFinished = false;
        Start();
    }
};

TEST_F(TutorialHud, NoPreMatchPanelBeforeTheTutorialIsDone) {
    EXPECT_FALSE(view->hud().startScreen->activeSelf());
}

TEST_F(HudTest, TheEndScreenOpensTheResultsPanelWithItsFigures) {
    frontend::BattleHud& hud = view->hud();
    ASSERT_FALSE(hud.resultScreen->activeSelf());
    // W makes the red gates fall: a win. Its banner comes first, then the panel over it.
    view->KeyDown(engine::Key::W);
    Frames(2);
    EXPECT_TRUE(hud.resultBanner->activeSelf());
    EXPECT_EQ(hud.resultBanner->text, "VICTORY!");
    EXPECT_FALSE(hud.resultScreen->activeSelf());
    // The wait gives up silently after 600 frames, so the assertion on the panel below is what
    // reports a panel that never opened.
    UntilResultPanel();
    EXPECT_FALSE(hud.resultBanner->activeSelf());
    ASSERT_TRUE(hud.resultScreen->activeSelf());
    // The panels are indexed by match result: 1 is the win, 0 the defeat.
    const frontend::ResultScreen& win = hud.results[1];
    EXPECT_TRUE(win.root->activeSelf());
    EXPECT_FALSE(hud.results[0].root->activeSelf());
    EXPECT_EQ(win.matchOverText->text, "WIN");
    EXPECT_EQ(win.enemyHp->text, "0");
    EXPECT_FLOAT_EQ(win.healsRedProgressBar->value(), 0);
    EXPECT_EQ(win.myTeamLevel[0]->text,
              "Level " + std::to_string(game->match().HeroDeckData(Team::blue)[0].level));
    EXPECT_EQ(win.playerName->text, "Tester");
    // The world's clock stands still behind the open panel.
    EXPECT_EQ(scene->world.clock.timeScale, 0);
}

TEST_F(HudTest, TheResultPanelSaysWhichDeckIsThePlayersInTheSideColours) {
    view->KeyDown(engine::Key::L);
    UntilResultPanel();
    const frontend::ResultScreen& panel = view->hud().results[0];
    ASSERT_TRUE(panel.root->activeSelf());
    EXPECT_EQ(panel.myTeamLabel->text, "YOU: Tester");
    EXPECT_EQ(panel.enemyTeamLabel->text, "RIVAL: " + view->hud().names.enemyName);
    // The player's row is the blue one and comes first; the rival's is red.
    auto blueish = [](const engine::ui::Color& c) { return c.b > c.r + 0.2f; };
    // The margin of 0.2 keeps white and grey, whose red and blue are equal, from passing as either
    // side.
    auto reddish = [](const engine::ui::Color& c) { return c.r > c.b + 0.2f; };
    EXPECT_TRUE(blueish(panel.myTeamLabel->textColor));
    EXPECT_TRUE(reddish(panel.enemyTeamLabel->textColor));
    EXPECT_TRUE(blueish(panel.root->FindChild("MyTeamRow")->color));
    EXPECT_TRUE(reddish(panel.root->FindChild("EnemyTeamRow")->color));
    EXPECT_TRUE(blueish(panel.playerName->textColor));
    EXPECT_TRUE(reddish(panel.enemyName->textColor));
    // Screen y grows downwards, so the smaller y is the higher row.
    EXPECT_LT(panel.myTeam[0]->rect().y, panel.enemyTeam[0]->rect().y);
    // Each label sits over its own row, clear of the pictures.
    for (auto [label, image] : {std::pair{panel.myTeamLabel, panel.myTeam[0]},
                                std::pair{panel.enemyTeamLabel, panel.enemyTeam[0]}}) {
        // The label must end at or above the picture's top edge, but less than 40 pixels from it:
        // for a picture at y = 300, between 260 and 300.
        EXPECT_LE(label->rect().y + label->rect().h, image->rect().y);
        EXPECT_GT(label->rect().y + label->rect().h, image->rect().y - 40);
    }
}

// A defeat tells the player one thing from their own play, and both sides' fallen towers.
TEST_F(HudTest, TheDefeatPanelGivesATipFromWhatThePlayerDid) {
    // Nothing was released: the tip is to drag heroes out.
    view->KeyDown(engine::Key::L);
    UntilResultPanel();
    const frontend::ResultScreen& panel = view->hud().results[0];
    ASSERT_TRUE(panel.root->activeSelf());
    const qb::TipsOptions& tips = frontend::Presentation().tips;
    // Default facts stand for a match with no hero released. That condition decides the tip before
    // mana or upgrades are considered, so the battle's other figures need not match.
    frontend::MatchFacts none;
    EXPECT_EQ(panel.tipText->text, "Tip: " + frontend::DefeatTipFor(none, tips));
    EXPECT_NE(panel.tipText->text.find("Drag your heroes onto the field"), std::string::npos);
    EXPECT_EQ(panel.towersText->text, "Towers destroyed: you 0  \xc2\xb7  rival 0");
    // A win has no tip.
    EXPECT_TRUE(view->hud().results[1].tipText->text.empty());
}

TEST_F(HudTest, ResultPanelTexts) {
    struct Case {
        const char* name;
        int code, gold, rating, season;
        float bank;
        const char *title, *goldText, *ratingText, *seasonText;
        bool seasonShown;
        const char* playerRating;  // under the name: after the match, with the change
    };
    // The season reward is capped by the bank and loses its fraction: 10 points against a bank of
    // 3.7 give +3. A zero gold or rating change has no sign, while zero season points read +0. The
    // rating under the name is 500 plus the change, with no brackets when nothing changed.
    const Case cases[] = {
        {"win", 1, 50, 20, 10, 100, "WIN", "+50", "+20", "+10", true, "520 (+20)"},
        {"loss of 15", 0, 0, -15, 0, 100, "DEFEAT", "0", "-15", "+0", true, "485 (-15)"},
        {"draw", 2, 20, 0, 5, 100, "DRAW", "+20", "0", "+5", true, "500"},
        {"bank smaller than the points", 1, 50, 20, 10, 3.7f, "WIN", "+50", "+20", "+3", true, "520 (+20)"},
        {"empty bank", 1, 50, 20, 10, 0, "WIN", "+50", "+20", "+0", true, "520 (+20)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new canvas and panel for each case, so no text is left over from the one before.
        engine::ui::Canvas canvas(540, 960);
        frontend::ResultScreen panel;
        panel.Build(&canvas.root(), "Panel");
        frontend::MatchNames names;
        names.seasonBank = k.bank;
        names.playerRating = 500;
        panel.InitMatchOverText(k.code);
        panel.InitRewards(k.gold, k.rating, k.season, *game, names);
        EXPECT_EQ(panel.matchOverText->text, k.title);
        EXPECT_EQ(panel.goldAmountText->text, k.goldText);
        EXPECT_EQ(panel.ratingAmountText->text, k.ratingText);
        EXPECT_EQ(panel.playerRating->text, k.playerRating);
        if (k.seasonShown) {
            EXPECT_EQ(panel.seasonAmountText->text, k.seasonText);
        }
        EXPECT_EQ(panel.seasonPointsReward->activeSelf(), k.seasonShown);
        // An empty bank changes only the caption; the reward row itself stays visible.
        EXPECT_EQ(panel.seasonCaptionText->text, k.bank > 0 ? "Season points" : "Season bank is empty");
    }
}

TEST_F(HudTest, TheOpponentBoardViewIsHiddenUntilToggledAndMirrorsTheBoard) {
    frontend::AIDrawer& drawer = view->hud().aiDrawer;
    ASSERT_NE(drawer.ai, nullptr);
    EXPECT_FALSE(drawer.aiField->activeSelf());
    ASSERT_EQ(drawer.aiSlots.size(), 12u);
    // Let the opponent buy and decide for a while; the view is redrawn even while hidden.
    Frames(60 * 6);
    // Counts the children of the drawn slots. It can match the opponent's data only if a filled
    // slot has one child and an empty slot has none.
    auto countCards = [&] {
        size_t n = 0;
        for (auto* s : drawer.aiSlots) n += s->ChildCount();
        return n;
    };
    size_t held = 0;
    for (const auto& s : drawer.ai->GetDataForDrawing()) held += !s.Empty();
    EXPECT_EQ(countCards(), held);
    // Must exist before the key press, or the message the key logs would be missed.
    engine::log::Capture log;
    view->KeyDown(engine::Key::U);
    Frames(1);
    EXPECT_TRUE(log.Contains("AIUI"));
    EXPECT_TRUE(drawer.aiField->activeSelf());
    EXPECT_EQ(drawer.manaCount->text, "Mana " + std::to_string(game->economy().Mana(Team::red)));
    // The key and the button switch the same view, so this tap closes what the key opened.
    Tap(view->hud().aiToggleButton);
    EXPECT_FALSE(drawer.aiField->activeSelf());
}

}  // namespace
