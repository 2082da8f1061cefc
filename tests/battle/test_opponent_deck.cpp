// The opponent's deck: a pattern allowed at the player's rating, a distinct kind for each role,
// card levels raised in turn up to the rating bracket's target power.
#include <gtest/gtest.h>

#include <set>

#include "battle/opponent/ai_deck_manager.h"
#include "battle/unit_power.h"
#include "engine/log.h"
#include "engine/world.h"
#include "test_opponent_fixture.h"

namespace qb::testing {
namespace {

// One kind per role, in the same order as the pattern in DeckData. Position matters: expected
// level lists in the tests below line up with it index by index.
const std::vector<HeroesInfoForCore> kBaseDeck = {
    {Heroes::Tank, 1}, {Heroes::Spearman, 1}, {Heroes::Ranger, 1}, {Heroes::Pyroman, 1}, {Heroes::Healer, 1}};

BattleData DeckData() {
    BattleData d = SmallBattleData();
    AddHeroKind(d, {Heroes::Tank, Role::Tank, 300, 10, 1});
    // The last value is the rating from which the opponent may use the kind. The others keep the
    // default of 0, so only the giant depends on the rating: barred at 499, allowed at 500.
    AddHeroKind(d, {Heroes::Giant, Role::Tank, 500, 15, 0.5f, 500});
    AddHeroKind(d, {Heroes::Spearman, Role::MeleeDamager, 150, 15, 1});
    AddHeroKind(d, {Heroes::Ranger, Role::RangeDamager, 100, 20, 1.5f});
    AddHeroKind(d, {Heroes::Pyroman, Role::MageDamager, 90, 25, 1});
    AddHeroKind(d, {Heroes::Freezer, Role::MageDamager, 90, 15, 1.2f});
    AddHeroKind(d, {Heroes::Healer, Role::Support, 120, 5, 1});
    // Walks the catalogue, so it has to come after the AddHeroKind calls. Entries exist for card
    // levels 1 to 3, each adding 5 damage and 50 hit points; level 1 already counts one entry, so
    // the tank weighs (10 + 5) * 1 * (300 + 50) = 5250 there.
    for (const auto& h : d.gameOptions.allHeroesTransforms) AddGrowth(d, h.hero, 3, 5, 50);
    d.gameOptions.aiBaseDeck = kBaseDeck;
    auto& patterns = d.deckPatternsOptions;
    patterns.teamPatterns = {
        {100, {Role::Tank, Role::MeleeDamager, Role::RangeDamager, Role::MageDamager, Role::Support}}};
    // Each pair is a bracket's top rating and the percentage of the base deck's level-1 power
    // aimed for at that top.
    patterns.decksPowersRatingPercent = {{1000, 100}, {2000, 150}};
    return d;
}

// The deck builder on an object of its own world.
struct DeckBuilder {
    // The manager gets the address of the data, so callers keep it in a local declared before the
    // builder, with any edits to it already made. The seed fixes the world's random draws, which
    // makes a failing seed repeatable.
    explicit DeckBuilder(const BattleData& d, uint64_t seed = 3) : world(seed) {
        manager = world.CreateObject("AIController")->AddComponent<AIDeckManager>(&d);
        manager->Init();
    }
    engine::World world;
    AIDeckManager* manager;
};

// Weighs every entry at its own card level, unlike Tools::GetMetaDeckPower, which puts the whole
// deck at one level.
float DeckPower(const BattleData& d, const std::vector<HeroesInfoForCore>& deck) {
    float p = 0;
    for (const auto& e : deck) p += Tools::GetUnitPowerByMetaLevel(d, e.hero, e.level);
    return p;
}

std::vector<int> Levels(const std::vector<HeroesInfoForCore>& deck) {
    std::vector<int> out;
    for (const auto& e : deck) out.push_back(e.level);
    return out;
}

TEST(OpponentDeck, RatingBelowEveryPatternGivesTheBaseDeck) {
    BattleData d = DeckData();
    DeckBuilder builder(d);
    EXPECT_FALSE(builder.manager->GetAIDeckHeroes(99));

    // The whole way through a match start: the base deck, and the designers' log line.
    engine::log::Capture log;
    BattleFixture f(d);
    // The rating has to be set before Start, because the opponent's deck is chosen while the match
    // starts.
    f.session.rating.Init(99, 0);
    ASSERT_TRUE(f.built) << f.buildError;
    f.Start();
    EXPECT_EQ(f.game().match().HeroDeckData(Team::red), kBaseDeck);
    EXPECT_TRUE(log.Contains("Not Possible to build deck. Used Basic Deck"));
}

TEST(OpponentDeck, RoleWithTooFewDistinctCandidatesGivesNoDeck) {
    struct Case {
        const char* name;
        std::vector<Role> pattern;
        int rating;
        bool built;
    };
    // The healer is the only support, so a second support position can't be filled. The two tank
    // cases differ by a single rating point, which pins the giant's limit as inclusive.
    const std::vector<Case> cases = {
        {"two supports, one healer",
         {Role::Tank, Role::Support, Role::Support, Role::RangeDamager, Role::MageDamager},
         100,
         false},
        {"two tanks before the giant is allowed",
         {Role::Tank, Role::Tank, Role::MeleeDamager, Role::RangeDamager, Role::MageDamager},
         499,
         false},
        {"two tanks once the giant is allowed",
         {Role::Tank, Role::Tank, Role::MeleeDamager, Role::RangeDamager, Role::MageDamager},
         500,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleData d = DeckData();
        d.deckPatternsOptions.teamPatterns = {{0, c.pattern}};
        // Candidates are drawn at random, so several seeds show that success depends on the
        // pattern and rating, not on the draw.
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            DeckBuilder builder(d, seed);
            auto deck = builder.manager->GetAIDeckHeroes(c.rating);
            ASSERT_EQ(deck.has_value(), c.built) << "seed " << seed;
        }
    }
}

TEST(OpponentDeck, DeckFollowsThePatternWithDistinctAllowedKinds) {
    BattleData d = DeckData();
    d.deckPatternsOptions.teamPatterns = {
        {0, {Role::Tank, Role::MeleeDamager, Role::RangeDamager, Role::MageDamager, Role::MageDamager}}};
    std::set<Heroes> firstMages;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        DeckBuilder builder(d, seed);
        auto deck = builder.manager->GetAIDeckHeroes(300);
        ASSERT_TRUE(deck);
        ASSERT_EQ(deck->size(), 5u);
        // The giant is not allowed yet at 300, so the one tank is the tank.
        EXPECT_EQ((*deck)[0].hero, Heroes::Tank);
        EXPECT_EQ((*deck)[1].hero, Heroes::Spearman);
        EXPECT_EQ((*deck)[2].hero, Heroes::Ranger);
        // Compared as a set because either order is valid; the same mage drawn twice would leave
        // one element and fail.
        std::set<Heroes> mages = {(*deck)[3].hero, (*deck)[4].hero};
        EXPECT_EQ(mages, (std::set<Heroes>{Heroes::Pyroman, Heroes::Freezer}));
        firstMages.insert((*deck)[3].hero);
    }
    EXPECT_EQ(firstMages.size(), 2u) << "both mage orders should come up over twenty seeds";
}

TEST(OpponentDeck, LevelsRiseInTurnFromTheFirstHeroUntilTheTargetIsReached) {
    const BattleData d = DeckData();
    DeckBuilder builder(d);
    // The deck's power after k single raises made in turn from the first position.
    auto afterRaises = [&](int k) {
        std::vector<HeroesInfoForCore> deck = kBaseDeck;
        // Wraps round the five positions: k = 6 gives levels 3, 2, 2, 2, 2 and k = 7 gives 3, 3,
        // 2, 2, 2. Beyond k = 10 every hero would be past the growth table and further raises
        // would add no power.
        for (int i = 0; i < k; ++i) deck[i % 5].level += 1;
        return DeckPower(d, deck);
    };
    const float level1 = afterRaises(0);
    struct Case {
        const char* name;
        float target;
        std::vector<int> levels;
    };
    // A target midway between two neighbouring totals forces the larger number of raises. The
    // level-1 total is 20775 and raising the tank adds 2750, so the fourth target is 22150: missed
    // at level 1, met after one raise. A target equal to the current total counts as reached.
    const std::vector<Case> cases = {
        {"no target", 0, {1, 1, 1, 1, 1}},
        {"below the level-1 total", level1 * 0.5f, {1, 1, 1, 1, 1}},
        {"exactly the level-1 total", level1, {1, 1, 1, 1, 1}},
        {"between the level-1 total and one raise", (level1 + afterRaises(1)) / 2, {2, 1, 1, 1, 1}},
        {"between three and four raises", (afterRaises(3) + afterRaises(4)) / 2, {2, 2, 2, 2, 1}},
        {"between six and seven raises", (afterRaises(6) + afterRaises(7)) / 2, {3, 3, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Levels(builder.manager->FindHeroesLevels(kBaseDeck, c.target)), c.levels);
    }
}

TEST(OpponentDeck, LevelSearchStopsAtTheGrowthTablesTop) {
    BattleData d = DeckData();
    // The healer's table ends a level earlier than the others'.
    for (auto& u : d.heroParametersByUpgradeOptions.heroUpgrades)
        if (u.hero == Heroes::Healer) u.parameters.pop_back();
    DeckBuilder builder(d);
    engine::log::Capture log;
    const float unreachable = DeckPower(d, kBaseDeck) * 1000;
    EXPECT_EQ(Levels(builder.manager->FindHeroesLevels(kBaseDeck, unreachable)),
              (std::vector<int>{3, 3, 3, 3, 2}));
    EXPECT_TRUE(log.Contains("AI deck stays below its target power"));
}

TEST(OpponentDeck, TargetGrowsWithTheRatingInsideABracketAndHoldsPastTheLast) {
    const BattleData d = DeckData();
    DeckBuilder builder(d);
    const float base = Tools::GetMetaDeckPower(d, kBaseDeck, 1);
    struct Case {
        int rating;
        float percentOfBase;
    };
    // Brackets: up to 1000 at 100 %, up to 2000 at 150 %.
    for (const Case& c : {Case{500, 50}, Case{1000, 100}, Case{1500, 112.5f}, Case{2000, 150},
                          Case{2001, 150}, Case{90000, 150}}) {
        SCOPED_TRACE(c.rating);
        EXPECT_NEAR(builder.manager->TargetPower(c.rating), base * c.percentOfBase / 100, base * 1e-5f);
    }

    // A rating beyond the last bracket still gets a deck, sized like the last bracket's top.
    auto deck = builder.manager->GetAIDeckHeroes(90000);
    ASSERT_TRUE(deck);
    // The tank and mage positions each have two candidates at this rating, so the levels can't be
    // written down in advance. Resetting the drawn kinds to level 1 and searching again gives the
    // expected deck.
    std::vector<HeroesInfoForCore> atLevel1 = *deck;
    for (auto& e : atLevel1) e.level = 1;
    EXPECT_EQ(*deck, builder.manager->FindHeroesLevels(atLevel1, builder.manager->TargetPower(2000)));
    // Shows that the target was really met; a search that ran out of card levels would pass the
    // comparison above but fall short here.
    EXPECT_GE(DeckPower(d, *deck), builder.manager->TargetPower(2000));
}

}  // namespace
}  // namespace qb::testing
