// A battle's result written into the profile, and the profile's side of the next battle, with no
// battle running: the meta game's own half of the match.
#include <gtest/gtest.h>

#include "meta/core/match_outcome.h"
#include "meta/core/session.h"

using namespace qb;

namespace {

// A player past the tutorial in a league that pays 20 for a win and takes 12 for a loss.
void SetUpPlayer(Session& s) {
    // With the tutorial finished each result counts. The guided battles have other rules, and
    // their test turns this flag back off.
    s.tutorial.isTutorialFinished = true;
    // Ordered loss, win, draw: 10, 30 and 20 gold.
    s.meta.metaGameOptions.incomeGoldFromBattle = {10, 30, 20};
    s.rating.ratingOptions.leagues = {League{1, 0, 10000, 20, -12, "", "Bronze"}};
    s.rating.Init(500, 0);
    // Starting values the tests below count from; changing one means changing the expected numbers
    // there.
    s.meta.fightCount = 7;
    s.meta.loseStreak = 2;
    s.commonData.predifinedFightIndex = 3;
}

}  // namespace

TEST(MatchOutcome, EachResultPaysAndWritesTheProfileAsTheResultScreenShowsIt) {
    struct Case {
        // One row per battle: what goes in, what ApplyMatchResult reports as paid, and what the
        // profile holds afterwards.
        Result result;
        int ratingBefore;
        int gold, ratingChange, seasonPoints;  // paid, as shown
        int rating, loseStreak, fightIndex;    // the profile after
        bool lastWin;
        int wins;  // the daily counter
    };
    // A win takes the rating from 500 to 520, clears the streak of 2 and moves the fight index
    // from 3 to 4. A loss gives 488, a streak of 3 and index 2. A draw pays gold and season points
    // but leaves rating, streak and index as they were.
    for (Case c : {Case{Result::win, 500, 30, 20, 15, 520, 0, 4, true, 1},
                   Case{Result::lose, 500, 10, -12, 0, 488, 3, 2, false, 0},
                   Case{Result::draw, 500, 20, 0, 8, 500, 2, 3, false, 0},
                   // The rating stops at 0, and the change shown is the one made.
                   Case{Result::lose, 5, 10, -5, 0, 0, 3, 2, false, 0}}) {
        Session s;
        SetUpPlayer(s);
        // Replaces the 500 from SetUpPlayer, which matters for the last case.
        s.rating.Init(c.ratingBefore, 0);
        MatchResult r;
        r.result = c.result;
        const MatchRewards paid = ApplyMatchResult(s, r);
        const std::string name = std::string(EnumName(c.result)) + " from " + std::to_string(c.ratingBefore);
        EXPECT_EQ(paid.gold, c.gold) << name;
        EXPECT_EQ(paid.rating, c.ratingChange) << name;
        EXPECT_EQ(paid.seasonPoints, c.seasonPoints) << name;
        // The session is new and starts without gold, so the balance must equal the amount
        // reported as paid.
        EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), c.gold) << name;
        EXPECT_FLOAT_EQ(s.resources.Get(CurrencyType::seasonPoints), float(c.seasonPoints)) << name;
        EXPECT_EQ(s.rating.Rating, c.rating) << name;
        EXPECT_EQ(s.meta.fightCount, 8) << name;
        EXPECT_EQ(s.meta.loseStreak, c.loseStreak) << name;
        EXPECT_EQ(s.commonData.predifinedFightIndex, c.fightIndex) << name;
        EXPECT_EQ(s.meta.lastGameIsWin, c.lastWin) << name;
        EXPECT_EQ(s.statistics.Get(InGameStat::win_n_games), c.wins) << name;
    }
}

TEST(MatchOutcome, DuringTheGuidedBattlesOnlyAWinCountsAndEndsTheirSteps) {
    struct Case {
        // The count of fights so far tells which guided battle this is: at 0 a win completes the
        // step fight, at 1 it completes secondFight.
        int fightsBefore;
        Result result;
        int fightsAfter;
        std::vector<StepId> steps;
    };
    for (const Case& c :
         {Case{0, Result::win, 1, {StepId::fight}}, Case{1, Result::win, 2, {StepId::secondFight}},
          Case{0, Result::lose, 0, {}}, Case{1, Result::draw, 1, {}}}) {
        Session s;
        SetUpPlayer(s);
        // Must come after SetUpPlayer, which marks the tutorial as finished.
        s.tutorial.isTutorialFinished = false;
        s.meta.fightCount = c.fightsBefore;
        std::vector<StepId> steps;
        auto sub = s.tutorial.OnStepCompleted.Subscribe([&](StepId id) { steps.push_back(id); });
        MatchResult r;
        r.result = c.result;
        ApplyMatchResult(s, r);
        EXPECT_EQ(s.meta.fightCount, c.fightsAfter) << c.fightsBefore << " " << EnumName(c.result);
        EXPECT_EQ(steps, c.steps) << c.fightsBefore << " " << EnumName(c.result);
        // Only winning the very first battle sets this flag; in the case of the second win it
        // stays false, since each case has a new session.
        EXPECT_EQ(s.tutorial.isFirstBattleCompleted, c.steps == std::vector<StepId>{StepId::fight});
    }
}

TEST(MatchOutcome, TheSetupCarriesTheProfilesSideOfTheMatch) {
    Session s;
    SetUpPlayer(s);
    // The levels differ, so a mix-up between the two heroes would show. The deck must keep this
    // order.
    s.meta.heroesForCore = {{Heroes::Tank, 3}, {Heroes::Ranger, 2}};
    s.meta.paramsValues = {{Params::AllDmg, 50}};
    const MatchSetup setup = MatchSetupFor(s);
    ASSERT_EQ(setup.deck.size(), 2u);
    EXPECT_EQ(setup.deck[1].hero, Heroes::Ranger);
    EXPECT_EQ(setup.deck[1].level, 2);
    ASSERT_EQ(setup.villageParameters.size(), 1u);
    EXPECT_EQ(setup.villageParameters[0].type, Params::AllDmg);
    // The last four values come straight from SetUpPlayer: building a setup reads the profile and
    // must not count a fight or move the index.
    EXPECT_EQ(setup.fightCount, 7);
    EXPECT_EQ(setup.loseStreak, 2);
    EXPECT_EQ(setup.rating, 500);
    EXPECT_EQ(setup.predefinedFightIndex, 3);
}
