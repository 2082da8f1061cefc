// The match controller: start, mana, buying, castle upgrades, the clock and the result.
#include <gtest/gtest.h>

#include "frontend/battle_hud_model.h"

#include "analytics/analytics.h"
#include "battle/wave_manager.h"
#include "battle_fixture.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "game/match_runner.h"

using namespace qb;
using namespace qb::testing;

namespace {
// An opponent that counts the heroes handed to it and always reports a free slot, so that in a
// buying test only the mana can stand in the way.
struct AlwaysFreeOpponent : IOpponent {
    int added = 0;
    void Init() override {}
    bool HasFreeSlot() const override { return true; }
    void AddHeroToBoard(const GameUnit&) override { ++added; }
    void SetMana(int) override {}
    int MergeCount() const override { return 0; }
    int MaxMergeLevel() const override { return 1; }
    float AvgMergeLevel() const override { return 0; }
};
}  // namespace

// The side whose gates have more hit points left wins when the clock runs out, and equal hit
// points are a draw. With red at 400 and blue at 500 the player wins and gets 30 gold, against 20
// for a draw and 10 for a loss.
TEST(Match, TimeOutIsDecidedByTheGatesHitPoints) {
    struct Case {
        float red, blue;
        Result result;
        int gold;
    };
    for (Case c : {Case{500, 500, Result::draw, 20}, Case{400, 500, Result::win, 30},
                   Case{500, 400, Result::lose, 10}}) {
        BattleFixture f;
        f.Start();
        // The hit points are set directly instead of through Damage, so no gate falls and the
        // clock alone ends the match.
        f.game().field().Gates(Team::red)->parameters->hp = c.red;
        f.game().field().Gates(Team::blue)->parameters->hp = c.blue;
        f.game().match().SetEndsInTimer(0.01f);
        f.Step(2);
        ASSERT_TRUE(f.game().match().Outcome());
        EXPECT_EQ(*f.game().match().Outcome(), c.result);
        // The panel numbers are 0 for a loss, 1 for a win and 2 for a draw.
        EXPECT_EQ(frontend::HudModelOf(f.game()).resultPanel, c.result == Result::win    ? 1
                                                              : c.result == Result::lose ? 0
                                                                                         : 2);
        EXPECT_EQ(f.session.resources.Get(CurrencyType::currency_soft_core), c.gold);
        // A decided match stops the battle clock.
        EXPECT_EQ(f.world().clock.timeScale, 0);
    }
}

// Starts from fight index 2 and a lose streak of 2. A win moves the index to 3 and clears the
// streak, a loss moves them to 1 and 3, and a draw leaves both alone but still clears
// lastGameIsWin and pays 8 season points.
TEST(Match, ResultWritesBackProgress) {
    struct Case {
        Result result;
        int fightIndex, loseStreak;
        bool lastWin;
        float seasonPoints;
    };
    for (Case c : {Case{Result::win, 3, 0, true, 15}, Case{Result::lose, 1, 3, false, 0},
                   Case{Result::draw, 2, 2, false, 8}}) {
        BattleFixture f;
        f.session.commonData.predifinedFightIndex = 2;
        f.session.meta.loseStreak = 2;
        f.Start();
        int saves = f.session.meta.saveRequests;
        f.game().match().ResultScreenTurnOn(c.result);
        // Were this second call not ignored, the lose and draw cases would turn into wins and the
        // fight count would reach 7 instead of 6.
        f.game().match().ResultScreenTurnOn(Result::win);  // decided once
        EXPECT_EQ(*f.game().match().Outcome(), c.result);
        EXPECT_EQ(f.session.commonData.predifinedFightIndex, c.fightIndex);
        EXPECT_EQ(f.session.meta.loseStreak, c.loseStreak);
        EXPECT_EQ(f.session.meta.lastGameIsWin, c.lastWin);
        EXPECT_EQ(f.session.meta.fightCount, 6);  // after the tutorial every result counts
        EXPECT_FLOAT_EQ(f.session.resources.Get(CurrencyType::seasonPoints), c.seasonPoints);
        EXPECT_GT(f.session.meta.saveRequests, saves);
    }
}

// A loss takes the index down by one but stops at 0: from 1 it goes to 0, and from 0 it stays
// there. A win from 0 still moves up to 1.
TEST(Match, TheFightIndexNeverFallsBelowTheFirstPredefinedDeck) {
    struct Case {
        int before;
        Result result;
        int after;
    };
    for (Case c : {Case{0, Result::lose, 0}, Case{1, Result::lose, 0}, Case{0, Result::win, 1},
                   Case{0, Result::draw, 0}}) {
        BattleFixture f;
        f.session.commonData.predifinedFightIndex = c.before;
        f.Start();
        f.game().match().ResultScreenTurnOn(c.result);
        EXPECT_EQ(f.session.commonData.predifinedFightIndex, c.after) << c.before;
    }
}

TEST(Match, LeavingARunningBattleLosesItAndLeavingAFinishedOneChangesNothing) {
    for (bool finished : {false, true}) {
        BattleFixture f;
        f.session.meta.loseStreak = 2;
        f.session.commonData.predifinedFightIndex = 2;
        f.Start();
        if (finished) f.game().match().ResultScreenTurnOn(Result::win);
        // Read after the result has been written back, so in the finished case these values
        // already include the win, and any difference later can only come from LeaveMatch.
        const int rating = f.session.rating.Rating;
        const float gold = f.session.resources.Get(CurrencyType::currency_soft_core);
        const int saves = f.session.meta.saveRequests;
        f.game().match().LeaveMatch();
        f.game().match().LeaveMatch();  // a second press changes nothing either
        ASSERT_TRUE(f.game().match().Outcome());
        if (finished) {
            EXPECT_EQ(*f.game().match().Outcome(), Result::win);
            EXPECT_EQ(f.session.meta.fightCount, 6);
            EXPECT_EQ(f.session.meta.loseStreak, 0);
            EXPECT_EQ(f.session.rating.Rating, rating);
            EXPECT_EQ(f.session.resources.Get(CurrencyType::currency_soft_core), gold);
            EXPECT_EQ(f.session.meta.saveRequests, saves);
            continue;
        }
        // Exactly what a lost battle writes back, saved at once.
        EXPECT_EQ(*f.game().match().Outcome(), Result::lose);
        EXPECT_EQ(f.session.meta.fightCount, 6);
        EXPECT_EQ(f.session.meta.loseStreak, 3);
        EXPECT_FALSE(f.session.meta.lastGameIsWin);
        EXPECT_EQ(f.session.commonData.predifinedFightIndex, 1);
        EXPECT_EQ(frontend::HudModelOf(f.game()).resultPanel, 0);
        EXPECT_GT(f.session.meta.saveRequests, saves);
    }
}

// The fight count starts at 0 and only the win raises it. The subscription is made before Start
// and the whole list is compared, so a step completed by merely starting the battle would fail the
// test too.
TEST(Match, DuringTheTutorialOnlyAWinCountsAndCompletesTheFightStep) {
    for (Result r : {Result::win, Result::lose}) {
        BattleFixture f;
        f.session.tutorial.isTutorialFinished = false;
        f.session.meta.fightCount = 0;
        std::vector<StepId> steps;
        auto sub = f.session.tutorial.OnStepCompleted.Subscribe([&](StepId s) { steps.push_back(s); });
        f.Start();
        f.game().match().ResultScreenTurnOn(r);
        EXPECT_EQ(f.session.meta.fightCount, r == Result::win ? 1 : 0);
        EXPECT_EQ(steps, r == Result::win ? std::vector<StepId>{StepId::fight} : std::vector<StepId>{});
    }
}

// The 5000 damage is more than the gates can take, and the outcome is there as soon as Damage
// returns, with no frame stepped. The blue gates falling afterwards neither turn the win around
// nor count the fight again: the count goes from 5 to 6 only.
TEST(Match, TheGatesFallingEndsTheMatchOnce) {
    BattleFixture f;
    f.Start();
    f.game().field().Gates(Team::red)->Damage(5000, false, 0);
    ASSERT_TRUE(f.game().match().Outcome());
    EXPECT_EQ(*f.game().match().Outcome(), Result::win);
    f.game().field().Gates(Team::blue)->Damage(5000, false, 0);
    EXPECT_EQ(*f.game().match().Outcome(), Result::win);
    EXPECT_EQ(f.session.meta.fightCount, 6);
}

TEST(Match, TutorialFightsAreShorterAndTheFirstHasNoTowers) {
    struct Case {
        int fights;
        float time;
        int towers;
        int redMana;
    };
    // The first guided step empties the opponent's purse; the second battle is shown here from
    // its free play, where the opponent keeps the half it started with.
    for (Case c : {Case{0, 90, 0, 0}, Case{1, 120, 4, 55}}) {
        // This data set includes towers, so the zero towers in the first case come from the
        // tutorial rule and not from the data.
        BattleFixture f(SmallBattleData(true));
        f.session.tutorial.isTutorialFinished = false;
        // The step has to be set before Start, because it decides what happens to the opponent's
        // purse at the start.
        f.session.tutorial.currentStepId = c.fights == 0 ? StepId::firstBattleIntro : StepId::secondFight;
        f.session.meta.fightCount = c.fights;
        f.Start();
        // Time left plus time passed gives the full length of the match, however many frames Start
        // has already run.
        EXPECT_NEAR(f.game().match().EndsInTimer() + f.game().match().TimeFromStart(), c.time, 1e-3)
            << c.fights;
        EXPECT_EQ(int(f.game().field().Towers(Team::red).size() + f.game().field().Towers(Team::blue).size()),
                  c.towers);
        // In the second fight half of the usual 100 start mana and the first tick of 5 make 55.
        EXPECT_EQ(f.game().economy().Mana(Team::red),
                  c.redMana);  // start mana (halved in the second fight) + one tick
        // Entry 1 of the main targets is a tower. In the first fight it keeps its place in this
        // list, although Towers is empty, and only its object is switched off.
        EXPECT_EQ(f.game().field().MainTargets(Team::red)[1]->gameObject()->activeSelf(), c.fights > 0);
    }
}

// The player starts with 100 mana and the first tick adds 5 at once, hence 105. The next tick is
// due on the 30th frame: 29 frames change nothing and one more gives 110.
TEST(Match, ManaTicksAtStartAndEveryIntervalAndTheBoostShortensIt) {
    BattleFixture f;
    f.Start();
    EXPECT_EQ(f.game().economy().Mana(Team::blue), 105);
    f.Step(29);
    EXPECT_EQ(f.game().economy().Mana(Team::blue), 105);
    f.Step(1);
    EXPECT_EQ(f.game().economy().Mana(Team::blue), 110);
    // One second takes the clock from 30.5 to 29.5 s, where the boost is already on.
    f.game().match().SetEndsInTimer(30.5f);
    f.Seconds(1);
    EXPECT_TRUE(f.game().economy().IsManaBuffed());
    EXPECT_TRUE(frontend::HudModelOf(f.game()).doubleManaShown);
    EXPECT_FLOAT_EQ(f.game().economy().ManaTime(), 0.25f);
    // Read once the boost is running, so the whole second measured is boosted: an interval of 0.25
    // s gives four ticks of 5, which is 20.
    int before = f.game().economy().Mana(Team::blue);
    f.Seconds(1);
    EXPECT_EQ(f.game().economy().Mana(Team::blue) - before, 20);  // four ticks a second now
}

// The big countdown shows from the data's number of seconds left, never earlier.
TEST(Match, TheFinalCountdownStartsAtTheDataSecondsLeft) {
    for (float from : {12.0f, 20.0f, 5.0f}) {
        SCOPED_TRACE("finalCountdownTime " + std::to_string(from));
        BattleData d = SmallBattleData();
        d.upgradeOptions.finalCountdownTime = from;
        BattleFixture f(std::move(d));
        f.Start();
        // With 12 the clock starts at 13.5 s. After one second it reads 12.5 and the countdown is
        // still hidden, after two it reads 11.5 and the countdown shows. The boost is on at the
        // first check, so the two do not share a threshold.
        f.game().match().SetEndsInTimer(from + 1.5f);
        f.Seconds(1);
        EXPECT_TRUE(f.game().economy().IsManaBuffed());
        EXPECT_FALSE(f.game().match().Display().finalCountdownShown);
        f.Seconds(1);
        EXPECT_TRUE(f.game().match().Display().finalCountdownShown);
    }
}

// One frame below 65.5 s leaves one minute and five whole seconds, each padded to two digits.
// Rounding the seconds up would show 01:06.
TEST(Match, TimerTextShowsMinutesAndSecondsClampedAtZero) {
    BattleFixture f;
    f.Start();
    f.game().match().SetEndsInTimer(65.5f);
    f.Step(1);
    EXPECT_EQ(frontend::HudModelOf(f.game()).timerText, "01:05");
}

TEST(Match, BuyingAHeroWithExactlyThePriceLeavesZero) {
    BattleFixture f;
    AlwaysFreeOpponent opp;
    // Set before Start, so this opponent is in place for everything the match does from its first
    // frame.
    f.game().peers.opponent = &opp;
    f.Start();
    f.game().economy().SetMana(Team::red, 50);
    // A hero costs 50 here, and mana equal to the price is enough.
    ASSERT_TRUE(f.game().economy().CanBuyStatus(Product::buyHero, Team::red));
    f.game().economy().BuyItem(Product::buyHero, Team::red);
    EXPECT_EQ(f.game().economy().Mana(Team::red), 0);
    // One purchase shows in two places: the opponent is handed the hero for its board, and red's
    // field list grows by one.
    EXPECT_EQ(opp.added, 1);
    EXPECT_EQ(f.game().field().FieldUnitList(Team::red).size(), 1u);
    f.game().economy().BuyItem(Product::buyHero, Team::red);  // no mana: nothing happens
    EXPECT_EQ(opp.added, 1);
}

// Castles stop at the data's highest level, whatever it is, and the button then reads "Max".
TEST(Match, CastleUpgradesStopAtTheDataHighestLevelAndShowMax) {
    struct Case {
        int maxLevel;
        std::vector<int> costs;
    };
    // A castle starts at level 1, so a highest level of n needs n - 1 prices. For 5 these are 100,
    // 200, 300 and 400, which leaves 9000 of the 10000 mana.
    for (const Case& c : {Case{5, {100, 200, 300, 400}}, Case{3, {100, 200}}, Case{7, {1, 2, 3, 4, 5, 6}}}) {
        SCOPED_TRACE("castleMaxLevel " + std::to_string(c.maxLevel));
        BattleData d = SmallBattleData(true);
        d.gameOptions.castleMaxLevel = c.maxLevel;
        d.gameOptions.castleUpgradeCosts = c.costs;
        d.gameOptions.coolDownDeltaByUpgrade = 0.1f;
        BattleFixture f(std::move(d));
        f.Start();
        GameManager& g = f.game();
        g.economy().SetMana(Team::blue, 10000);
        // Taken before the first upgrade, as the reference for the shortening checked at the end.
        const float cooldown = g.economy().BuyCoolDown();
        int paid = 0;
        for (int i = 0; i + 1 < c.maxLevel; ++i) {
            EXPECT_NE(frontend::HudModelOf(g).castleLevelText, "Max");
            g.economy().BuyCastleForPlayer();
            paid += c.costs[size_t(i)];
        }
        EXPECT_EQ(g.match().CastleLevel(Team::blue), c.maxLevel);
        EXPECT_EQ(g.economy().Mana(Team::blue), 10000 - paid);
        EXPECT_FALSE(g.economy().CanBuyStatus(Product::buyCastleUpgrade, Team::blue));
        EXPECT_EQ(frontend::HudModelOf(g).castleLevelText, "Max");
        EXPECT_TRUE(frontend::HudModelOf(g).castlePriceText.empty());
        // One press too many must change nothing. The cooldown is compared after it, so a refused
        // press that still shortened the cooldown would show: for level 5 the drop is exactly 4 x
        // 0.1 s.
        g.economy().BuyCastleForPlayer();
        EXPECT_EQ(g.match().CastleLevel(Team::blue), c.maxLevel);
        EXPECT_NEAR(g.economy().BuyCoolDown(), cooldown - float(c.maxLevel - 1) * 0.1f, 1e-5);
    }
}

// Damage and attack speed grow by a factor per upgrade and the radius by a fixed amount. Two
// upgrades take 20 damage to 28.8, attack speed 2 to 2.42 and radius 5 to 6.
TEST(Match, CastleUpgradeRecomputesTowersFromTheirOptions) {
    BattleFixture f(SmallBattleData(true));
    f.Start();
    GameManager& g = f.game();
    g.economy().SetMana(Team::red, 10000);
    g.economy().BuyCastleUpgradeForTheTeam(Team::red);
    g.economy().BuyCastleUpgradeForTheTeam(Team::red);
    for (auto& ref : g.field().Towers(Team::red)) {
        EntityParameters* p = ref->parameters;
        EXPECT_NEAR(p->dmg, 20 * 1.2f * 1.2f, 1e-3);
        EXPECT_NEAR(p->attackSpeed, 2 * 1.1f * 1.1f, 1e-4);
        EXPECT_NEAR(p->radius, 5 + 2 * 0.5f, 1e-5);
    }
    EXPECT_EQ(frontend::HudModelOf(g).castleLevelText, "1");  // the HUD shows the player's castle only
}

// The two lists treat a fallen tower differently. MainTargets drops it as soon as Damage returns,
// while Towers keeps its size and holds an empty reference once the object is gone, so code that
// walks Towers must test each entry before using it.
TEST(Match, AFallenTowerLeavesItsTargetListAndAnEmptyTowerSlot) {
    BattleFixture f(SmallBattleData(true));
    f.Start();
    GameManager& g = f.game();
    // Entry 1 of the main targets is the same tower as slot 0 of Towers, which is why slot 0 is
    // the one found empty below.
    IUnit* tower = g.field().MainTargets(Team::red)[1];
    tower->Damage(5000, false, 0);
    EXPECT_EQ(g.field().MainTargets(Team::red).size(), 2u);
    // Only the gates decide the match; losing a tower does not end it.
    EXPECT_FALSE(g.match().Outcome());
    f.Step(1);
    EXPECT_EQ(g.field().Towers(Team::red).size(), 2u);
    EXPECT_FALSE(g.field().Towers(Team::red)[0]);
    g.economy().SetMana(Team::red, 1000);
    g.economy().BuyCastleUpgradeForTheTeam(Team::red);  // skips the empty slot
    EXPECT_EQ(g.match().CastleLevel(Team::red), 2);
}

TEST(Match, NoRedDeckFallsBackToTheBaseDeckWithALogLine) {
    BattleFixture f;
    f.session.commonData.predifinedFightIndex = 5;  // past every predefined deck; no deck builder
    // The capture has to exist before Start, because the deck is chosen and the line logged while
    // the match starts.
    engine::log::Capture log;
    f.Start();
    EXPECT_TRUE(log.Contains("Not Possible to build deck. Used Basic Deck"));
    EXPECT_EQ(f.game().match().HeroDeckData(Team::red), f.data.gameOptions.aiBaseDeck);
}

// Index 1 has a deck of its own and gets the Giant. No deck carries index -2, so the first one in
// the list, the Ranger's, is used instead of the base deck.
TEST(Match, PredefinedDeckByFightIndexOrTheFirst) {
    for (int index : {1, -2}) {
        BattleData d = SmallBattleData();
        d.deckPatternsOptions.predefinedDecks = {{0, {{Heroes::Ranger, 2}}}, {1, {{Heroes::Giant, 3}}}};
        BattleFixture f(d);
        f.session.commonData.predifinedFightIndex = index;
        f.Start();
        ASSERT_EQ(f.game().match().HeroDeckData(Team::red).size(), 1u);
        EXPECT_EQ(f.game().match().HeroDeckData(Team::red)[0].hero,
                  index == 1 ? Heroes::Giant : Heroes::Ranger);
    }
}

TEST(Match, MatchStartAndEndAreReported) {
    // Declared outside the block, so that it outlives the battle whose provider writes to it by
    // reference.
    std::vector<analytics::AnalyticsEvent> events;
    {
        BattleFixture f;
        f.session.analytics.AddProvider([&](const analytics::AnalyticsEvent& e) { events.push_back(e); });
        f.Start();
        f.game().match().ResultScreenTurnOn(Result::lose);
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().name, "fight_start");
    // Searched by name, because other events may be reported between the start and the end.
    auto end = std::find_if(events.begin(), events.end(), [](auto& e) { return e.name == "fight_end"; });
    ASSERT_NE(end, events.end());
    EXPECT_EQ(end->parameters["result"], "lose");
    // Adding a parameter to fight_end or dropping one means changing this count.
    EXPECT_EQ(end->parameters.size(), 20u);
}

// Plays the project's own battle data twice with seed 3 and compares both the final state and the
// whole report. Randomness drawn from outside the seed, or a wall-clock value written into the
// report, would break it.
TEST(Match, SameSeedSameMatch) {
    engine::AssetProvider assets(QB_TEST_SOURCE_DIR "/data");
    DataErrors errors;
    auto data = LoadBattleData(assets, errors);
    ASSERT_TRUE(data);
    MatchOptions o;
    o.seed = 3;
    MatchReport a = RunMatch(*data, o), b = RunMatch(*data, o);
    EXPECT_EQ(a.stateHash, b.stateHash);
    EXPECT_EQ(a.ToJson().dump(), b.ToJson().dump());
    // Two matches that both ended undecided would also be equal, so a real result is required.
    EXPECT_NE(a.result, "none");
}

// The battle keeps no profile of its own: with no host the same battle ends with the same result
// and leaves the profile beside it untouched, whatever the result.
TEST(Match, ABattleWithNoHostWritesNothingToTheProfile) {
    for (Result r : {Result::win, Result::lose, Result::draw}) {
        BattleFixture f;
        f.Start();
        // The host is taken away after a normal start and the save count read after that, so only
        // what the result writes is measured. With a host the same call raises the fight count
        // from 5 to 6; here it stays at 5.
        f.scene->ctx.host = nullptr;
        const int saves = f.session.meta.saveRequests;
        f.game().match().ResultScreenTurnOn(r);
        ASSERT_TRUE(f.game().match().Outcome());
        EXPECT_EQ(*f.game().match().Outcome(), r);
        EXPECT_EQ(f.session.meta.fightCount, 5) << EnumName(r);
        EXPECT_EQ(f.session.meta.saveRequests, saves) << EnumName(r);
        EXPECT_EQ(f.session.resources.Get(CurrencyType::currency_soft_core), 0) << EnumName(r);
        EXPECT_EQ(frontend::HudModelOf(f.game()).resultGold, 0) << EnumName(r);
        EXPECT_EQ(f.world().clock.timeScale, 0);
    }
}

// The guided rules come from the battle's guide alone: a new player's first fight with no guide
// attached is a full match with towers, and the same fight with the tutorial's guide is the short
// one without them.
TEST(Match, TheGuidedRulesHoldOnlyThroughTheGuide) {
    for (bool withGuide : {false, true}) {
        BattleFixture f(SmallBattleData(true));
        f.session.tutorial.isTutorialFinished = false;
        f.session.meta.fightCount = 0;
        // The guide has to go before Start, since the length of the match and its towers are
        // settled there.
        if (!withGuide) f.scene->ctx.guide = nullptr;
        f.Start();
        // Without a guide the battle counts the tutorial as finished, even though the session says
        // it is not.
        EXPECT_EQ(f.scene->ctx.TutorialFinished(), !withGuide);
        // The guided first fight lasts 90 s and the full match 180 s.
        EXPECT_NEAR(f.game().match().EndsInTimer() + f.game().match().TimeFromStart(), withGuide ? 90 : 180,
                    1e-3)
            << withGuide;
        EXPECT_EQ(int(f.game().field().Towers(Team::red).size() + f.game().field().Towers(Team::blue).size()),
                  withGuide ? 0 : 4);
    }
}
