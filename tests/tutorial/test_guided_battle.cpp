// The guided battles as a new player meets them, played through the board's own operations (the
// buttons, card drags), and the buy and release hints of the first battles after the tutorial.
#include <gtest/gtest.h>

#include "battle/battle_fixture.h"
#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "tutorial/battle_tutorial.h"
#include "tutorial_fixture.h"

namespace qb::tuttest {
namespace {

using qb::testing::BattleFixture;
using qb::testing::SmallBattleData;

struct GuidedBattle : ::testing::Test {
    std::unique_ptr<BattleFixture> f;

    void Start(int fights, StepId step, bool finished = false) {
        f.reset();  // the old game's objects leave before the next one's take their place
        f = std::make_unique<BattleFixture>(SmallBattleData(true));
        Session& s = f->session;
        s.tutorial.SetAuthoredSteps(test::ShippedTutorialData().steps);
        s.tutorial.hintsOptions = test::ShippedTutorialData().hints;
        s.tutorial.isTutorialFinished = finished;
        s.tutorial.currentStepId = step;
        s.meta.fightCount = fights;
        s.meta.heroesForCore = {{Heroes::Tank, 1}};
        f->Start();
    }
    // The next battle of the same profile.
    void NextBattle() {
        f->scene.reset();
        f->scene = std::make_unique<BattleScene>(f->data, 11);
        f->Link();
        ASSERT_TRUE(f->scene->Build());
        f->Start();
    }
    TutorialManager& tutorial() { return f->session.tutorial; }
    UIHeroSpawner& board() { return *f->scene->board; }
    BattleTutorial& battleTutorial() { return *board().gameObject()->GetComponent<BattleTutorial>(); }
    GameManager& game() { return f->game(); }
    float timeScale() { return f->world().clock.timeScale; }
    UIHero* CardIn(int slot) { return board().SlotAt(slot)->Card(); }
    // A drag as the window sends it: from the card to a point over an object.
    void Drag(UIHero& card, engine::Vec3 to, engine::GameObject* under) {
        card.OnBeginDrag(card.screenPosition);
        card.OnDrag(to, under);
        card.OnEndDrag(to, under);
        f->Step(1);
    }
    void Tap() {
        ASSERT_TRUE(tutorial().ClickToContinueButton()) << StepName(tutorial().currentStepId);
        tutorial().ClickToContinue();
        f->Step(1);
    }
};

TEST_F(GuidedBattle, TheFirstBattleOpensOnTheGuideWithTheOpponentBrokeAndOnItsBaseDeck) {
    Start(0, StepId::firstBattleIntro);
    EXPECT_EQ(tutorial().activeStep(), StepId::firstBattleIntro);
    EXPECT_EQ(game().economy().Mana(Team::red), 0);
    EXPECT_EQ(game().match().HeroDeckData(Team::red), f->data.gameOptions.aiBaseDeck);
    EXPECT_FALSE(game().match().Display().castleGroupShown);
    EXPECT_TRUE(game().field().Towers(Team::red).empty()) << "no towers in the first battle";
    // Paused: the match stands still and nothing can be bought until the guide is tapped.
    const float left = game().match().EndsInTimer();
    f->Seconds(3);
    EXPECT_EQ(timeScale(), 0);
    EXPECT_FLOAT_EQ(game().match().EndsInTimer(), left);
    EXPECT_EQ(game().economy().Mana(Team::red), 0);
    EXPECT_FALSE(board().buyButton.Press());
    EXPECT_TRUE(board().Cards().empty());
}

TEST_F(GuidedBattle, TheSecondBattleOpensOnItsTowersStepWithTheOpponentBroke) {
    Start(1, StepId::towers);
    EXPECT_EQ(tutorial().activeStep(), StepId::towers);
    EXPECT_EQ(game().economy().Mana(Team::red), 0);
    EXPECT_EQ(game().match().HeroDeckData(Team::red), f->data.gameOptions.aiBaseDeck);
    EXPECT_EQ(game().field().Towers(Team::red).size(), 2u);
    Tap();
    // The castle button is the one thing to press, and its press upgrades the castle.
    ASSERT_EQ(tutorial().activeStep(), StepId::towersUpgradeButton);
    EXPECT_FALSE(board().buyButton.Press());
    EXPECT_TRUE(board().castleButton.Press());
    EXPECT_EQ(game().match().CastleLevel(Team::blue), 2);
    EXPECT_EQ(tutorial().activeStep(), StepId::towersUpgrade);
    Tap();
    EXPECT_EQ(tutorial().currentStepId, StepId::secondFight);
    EXPECT_EQ(timeScale(), 1);
    game().field().Gates(Team::red)->Damage(5000, false, 0);
    EXPECT_EQ(f->session.meta.fightCount, 2);
    EXPECT_EQ(tutorial().currentStepId, StepId::townTab);  // the village's steps come next
}

TEST_F(GuidedBattle, PlayedByHandTheGuideLeadsFromTheFirstBuyToFreePlayAndTheWin) {
    Start(0, StepId::firstBattleIntro);
    Tap();

    // Two fixed buys land in known slots; between them the board's button is locked.
    ASSERT_EQ(tutorial().activeStep(), StepId::buy);
    EXPECT_TRUE(board().buyButton.Press());
    ASSERT_NE(CardIn(1), nullptr);
    EXPECT_EQ(CardIn(1)->Kind(), Heroes::Tank);
    ASSERT_EQ(tutorial().activeStep(), StepId::mana);
    EXPECT_FALSE(board().buyButton.Press());
    EXPECT_EQ(board().Cards().size(), 1u);
    Tap();
    ASSERT_EQ(tutorial().activeStep(), StepId::buyAgain);
    EXPECT_TRUE(board().buyButton.Press());
    ASSERT_NE(CardIn(2), nullptr);

    // The finger shows the merge; doing it ends the step.
    ASSERT_EQ(tutorial().activeStep(), StepId::merge);
    EXPECT_EQ(tutorial().fingerState, FingerState::slide);
    EXPECT_EQ(tutorial().fingerFrom, &battleTutorial().slotElements[1]);
    EXPECT_EQ(tutorial().fingerTo, &battleTutorial().slotElements[2]);
    Drag(*CardIn(1), CardIn(2)->screenPosition, CardIn(2)->gameObject());
    EXPECT_EQ(game().match().CountOfMerges(), 1);
    ASSERT_EQ(tutorial().activeStep(), StepId::mergeResult);

    // Before the release step the field refuses the card.
    UIHero* merged = board().Cards().front();
    const engine::Vec3 drop = battleTutorial().ReleaseScreenPoint();
    Drag(*merged, drop, board().field);
    EXPECT_EQ(board().Cards().size(), 1u);
    EXPECT_TRUE(game().field().GroundHeroUnitList(Team::blue).empty());
    Tap();

    // The release step asks for it at the highlighted field point.
    ASSERT_EQ(tutorial().activeStep(), StepId::mergeResultDescr);
    EXPECT_TRUE(tutorial().maskShown);
    EXPECT_EQ(tutorial().fingerTo, &battleTutorial().fieldElement);
    Drag(*board().Cards().front(), tutorial().fingerTo->Center(), board().field);
    EXPECT_TRUE(board().Cards().empty());
    EXPECT_EQ(game().field().GroundHeroUnitList(Team::blue).size(), 1u);

    ASSERT_EQ(tutorial().activeStep(), StepId::castle);
    EXPECT_TRUE(game().match().Display().castleGroupShown);
    Tap();
    ASSERT_EQ(tutorial().activeStep(), StepId::fight);
    Tap();  // sends the guide away; the step waits for the win
    EXPECT_EQ(timeScale(), 1);
    EXPECT_TRUE(board().buyButton.Press());
    f->Seconds(2);
    EXPECT_LT(game().match().EndsInTimer() + 1, f->data.scene.endsInTimer / 2) << "the match runs";

    game().field().Gates(Team::red)->Damage(5000, false, 0);
    EXPECT_EQ(f->session.meta.fightCount, 1);
    EXPECT_TRUE(tutorial().isFirstBattleCompleted);
    // Next the guide shows the cards screen, in the meta scene.
    EXPECT_EQ(tutorial().currentStepId, StepId::collection);
}

TEST_F(GuidedBattle, ALostGuidedBattleIsPlayedAgainFromItsFirstStep) {
    Start(0, StepId::fight);  // a restart in the middle of the battle resumes at its start
    EXPECT_EQ(tutorial().activeStep(), StepId::firstBattleIntro);
    for (int i = 0; i < 20 && tutorial().activeStep() != StepId::fight; ++i) {
        if (tutorial().ClickToContinueButton())
            tutorial().ClickToContinue();
        else
            tutorial().CompleteStep(*tutorial().activeStep());
    }
    ASSERT_EQ(tutorial().activeStep(), StepId::fight);
    tutorial().ClickToContinue();
    game().field().Gates(Team::blue)->Damage(5000, false, 0);
    ASSERT_EQ(*game().match().Outcome(), Result::lose);
    EXPECT_EQ(f->session.meta.fightCount, 0) << "a lost guided battle does not count";

    NextBattle();
    EXPECT_EQ(tutorial().activeStep(), StepId::firstBattleIntro);
    EXPECT_TRUE(tutorial().tutorChar.shown);
    EXPECT_EQ(game().economy().Mana(Team::red), 0);
    EXPECT_TRUE(game().field().Towers(Team::red).empty());
}

// With three fights played, the buy hint comes 15 seconds after the last buy when the player has
// more than 200 mana and at most 5 cards, and the game waits for the player.
TEST_F(GuidedBattle, TheBuyHintOfTheFourthFightComesFifteenSecondsAfterTheLastBuy) {
    struct Case {
        int fights, cards, mana;
        bool hint;
    };
    for (Case c : {Case{3, 1, 1000, true}, Case{3, 5, 1000, true}, Case{3, 6, 1000, false},
                   Case{3, 1, 0, false}, Case{6, 1, 1000, false}}) {
        Start(c.fights, StepId::finish, true);
        game().economy().SetMana(Team::blue, 1000);
        for (int i = 0; i < c.cards; ++i) ASSERT_TRUE(board().buyButton.Press());
        game().economy().SetMana(Team::blue, c.mana);
        f->Seconds(14.5);
        const TutorialBuyAndDrop& hints = battleTutorial().hints;
        EXPECT_FALSE(hints.buyHintShown) << c.cards << " " << c.mana;
        EXPECT_EQ(timeScale(), 1);
        f->Seconds(1);
        EXPECT_EQ(hints.buyHintShown, c.hint) << c.fights << " " << c.cards << " " << c.mana;
        EXPECT_EQ(timeScale(), c.hint ? 0 : 1);
        if (!c.hint) continue;
        const float left = game().match().EndsInTimer();
        f->Seconds(3);
        EXPECT_FLOAT_EQ(game().match().EndsInTimer(), left) << "paused until the player acts";
        EXPECT_GT(game().match().HelpCountBuy(), 0);
        EXPECT_TRUE(board().buyButton.Press());
        f->Step(1);
        EXPECT_FALSE(hints.buyHintShown);
        EXPECT_EQ(timeScale(), 1);
    }
}

TEST_F(GuidedBattle, TheReleaseHintAsksForAHeroHeldTooLongAndTappingItRestartsItsWait) {
    Start(3, StepId::finish, true);
    ASSERT_TRUE(board().buyButton.Press());
    // Spent as fast as it comes, so no buy hint gets in the way.
    auto seconds = [this](int n) {
        for (int i = 0; i < n * 2; ++i) {
            game().economy().SetMana(Team::blue, 0);
            f->Seconds(0.5);
        }
    };
    seconds(24);
    TutorialBuyAndDrop& hints = battleTutorial().hints;
    EXPECT_FALSE(hints.releaseHintShown);
    seconds(2);
    EXPECT_TRUE(hints.releaseHintShown);
    EXPECT_EQ(timeScale(), 0);
    hints.NullTimeAfterDrop();
    f->Step(1);
    EXPECT_FALSE(hints.releaseHintShown);
    EXPECT_EQ(timeScale(), 1);
    EXPECT_FLOAT_EQ(hints.settings.timeToDrop, 25 * 1.2f);
}

}  // namespace
}  // namespace qb::tuttest
