// The computer opponent: its scores and decisions, its board, its placement queue and where it
// places heroes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "battle/board/hero_spawn_manager.h"
#include "battle/hero.h"
#include "battle/unit_power.h"
#include "test_opponent_fixture.h"

namespace qb::testing {
namespace {

float Rate(const AIDefault& ai, State s) {
    return ai.rates[int(s)];
}

// Steps until the opponent has made its next decision (its cooldown was just reset).
void NextDecision(BattleFixture& f) {
    AIDefault& ai = Opponent(f);
    for (int i = 0; i < 200; ++i) {
        const float before = ai.cooldown;
        f.Step(1);
        if (ai.cooldown > before) return;
    }
    FAIL() << "no decision within 200 frames";
}

// Puts a hero of the red template on the opponent's board the way a purchase and merges would.
void Hold(BattleFixture& f, int slot, const std::string& templateName, int level) {
    const ObjectTemplate* t = f.data.templates.Find(templateName);
    Opponent(f).slots[slot].childHero = t;
    Opponent(f).slots[slot].level = float(level);
    f.game().field().AddFieldUnit(Team::red, {t, {}, level});
}

struct StartedMatch {
    StartedMatch() : f(OpponentBattleData()) {
        EXPECT_TRUE(f.built) << f.buildError;
        f.Start();
    }
    BattleFixture f;
    AIDefault& ai() { return Opponent(f); }
    GameManager& game() { return f.game(); }
};

TEST(Opponent, InitMakesTwelveSlotsInRowsOfFour) {
    StartedMatch m;
    ASSERT_TRUE(m.ai().isAlive);
    for (int i = 0; i < AIDefault::kSlotCount; ++i) {
        EXPECT_EQ(m.ai().slots[i].row, i / 4) << i;
        EXPECT_TRUE(m.ai().slots[i].Empty()) << i;
    }
    EXPECT_FLOAT_EQ(m.ai().distanceBeetweenGates, 25);
}

TEST(Opponent, WaitBeatsBuyAtTheStartUntilThePlayerComesCloser) {
    StartedMatch m;
    NextDecision(m.f);
    // Nobody on the field: waiting and buying both score a half, and waiting upgrades the castle.
    EXPECT_FLOAT_EQ(Rate(m.ai(), State::Wait), 0.5f);
    EXPECT_FLOAT_EQ(Rate(m.ai(), State::Buy), 0.5f);
    EXPECT_EQ(m.ai().currentState, State::Wait);
    EXPECT_EQ(m.game().match().CastleLevel(Team::red), 2);
    EXPECT_TRUE(m.game().field().FieldUnitList(Team::red).empty());

    // More mana changes nothing while the field is empty.
    m.game().economy().SetMana(Team::red, 1000);
    NextDecision(m.f);
    EXPECT_EQ(m.ai().currentState, State::Wait);
    EXPECT_EQ(m.game().match().CastleLevel(Team::red), 3);
    EXPECT_TRUE(m.game().field().FieldUnitList(Team::red).empty());

    // A blue unit at the middle line: the player is closer, so the opponent buys.
    m.f.Spawn("DummyBlue", {0, 0, 0}, Team::blue);
    NextDecision(m.f);
    EXPECT_LT(Rate(m.ai(), State::Wait), 0.5f);
    EXPECT_EQ(m.ai().currentState, State::Buy);
    EXPECT_EQ(m.game().field().FieldUnitList(Team::red).size(), 1u);
    int held = 0;
    for (const auto& s : m.ai().slots) held += s.Empty() ? 0 : 1;
    EXPECT_EQ(held, 1);
}

TEST(Opponent, MergeBeatsFightOnATie) {
    StartedMatch m;
    Hold(m.f, 0, "RangerRed", 1);
    Hold(m.f, 3, "TankRed", 2);
    Hold(m.f, 7, "TankRed", 2);
    NextDecision(m.f);
    // The red board outweighs an empty blue field, so fighting scores 1 as merging does.
    EXPECT_FLOAT_EQ(Rate(m.ai(), State::Fight), 1);
    EXPECT_FLOAT_EQ(Rate(m.ai(), State::Merge), 1);
    EXPECT_EQ(m.ai().currentState, State::Merge);
    EXPECT_TRUE(m.ai().heroesToSpawnStack.empty());
    EXPECT_EQ(m.ai().releaseCount, 0);

    // The lower slot of the first pair empties, the higher one holds a drawn hero one level up.
    EXPECT_TRUE(m.ai().slots[3].Empty());
    EXPECT_FLOAT_EQ(m.ai().slots[7].level, 3);
    const auto& deck = m.game().match().HeroDeck(Team::red);
    EXPECT_NE(std::find(deck.begin(), deck.end(), m.ai().slots[7].childHero), deck.end());
    ASSERT_EQ(m.game().field().FieldUnitList(Team::red).size(), 2u);
    EXPECT_EQ(m.game().field().FieldUnitList(Team::red).back().level, 3);
    EXPECT_EQ(m.ai().countOfMerges, 1);
    EXPECT_EQ(m.ai().maxMergeLevel, 3);
    EXPECT_FLOAT_EQ(m.ai().avgMergeLevel, 3);

    // With nothing left to merge the opponent fights with its first held hero, slot 0's ranger.
    NextDecision(m.f);
    EXPECT_EQ(m.ai().currentState, State::Fight);
    EXPECT_TRUE(m.ai().slots[0].Empty());
    EXPECT_EQ(m.ai().releaseCount, 1);
    ASSERT_EQ(m.game().field().GroundHeroUnitList(Team::red).size(), 1u);
    EXPECT_EQ(m.game().field().GroundHeroUnitList(Team::red)[0].unitTransform,
              m.f.data.templates.Find("RangerRed"));
    EXPECT_EQ(m.game().field().FieldUnitList(Team::red).size(), 1u);
}

TEST(Opponent, MergeNeedsTheSameHeroAtTheSameLevelBelowTheTop) {
    struct Case {
        const char* first;
        int firstLevel;
        const char* second;
        int secondLevel;
        bool merges;
    };
    for (const Case& c :
         {Case{"TankRed", 5, "TankRed", 5, true}, Case{"TankRed", 6, "TankRed", 6, false},
          Case{"TankRed", 2, "RangerRed", 2, false}, Case{"TankRed", 2, "TankRed", 3, false}}) {
        SCOPED_TRACE(std::string(c.first) + " " + std::to_string(c.firstLevel) + " + " + c.second + " " +
                     std::to_string(c.secondLevel));
        StartedMatch m;
        Hold(m.f, 2, c.first, c.firstLevel);
        Hold(m.f, 9, c.second, c.secondLevel);
        EXPECT_EQ(m.ai().CanMerge(), c.merges);
        m.ai().Merge();
        EXPECT_EQ(m.ai().countOfMerges, c.merges ? 1 : 0);
    }
}

TEST(Opponent, FullBoardScoresNoBuyAndIsRefused) {
    StartedMatch m;
    // Twelve heroes, no two alike: tanks and rangers of levels 1 to 6.
    for (int i = 0; i < AIDefault::kSlotCount; ++i) Hold(m.f, i, i % 2 ? "RangerRed" : "TankRed", i / 2 + 1);
    m.game().economy().SetMana(Team::red, 1000);
    m.f.Step(1);
    m.ai().Evaluate();
    EXPECT_FALSE(m.ai().CanMerge());
    EXPECT_FLOAT_EQ(Rate(m.ai(), State::Buy), 0);
    EXPECT_FALSE(m.game().economy().CanBuyStatus(Product::buyHero, Team::red));
}

TEST(Opponent, NeverPlacesTwoHeroesInOneFrame) {
    StartedMatch m;
    const ObjectTemplate* tank = m.f.data.templates.Find("TankRed");
    for (int row = 0; row < 3; ++row) {
        m.ai().heroesToSpawnStack.push_back({tank, 2, row});
        m.game().field().AddFieldUnit(Team::red, {tank, {}, 2});
    }
    std::vector<int> placedAt;
    size_t before = 0;
    for (int frame = 0; frame < 120; ++frame) {
        m.f.Step(1);
        const size_t now = m.game().field().GroundHeroUnitList(Team::red).size();
        ASSERT_LE(now, before + 1) << "frame " << frame;
        if (now > before) placedAt.push_back(frame);
        before = now;
    }
    ASSERT_EQ(placedAt.size(), 3u);
    for (size_t i = 1; i < placedAt.size(); ++i)
        EXPECT_GE(placedAt[i] - placedAt[i - 1], 18) << "0.3 s is 18 frames";  // 60 frames a second
    EXPECT_TRUE(m.game().field().FieldUnitList(Team::red).empty());

    // Each placed hero keeps its queued merge level and row and fights for red.
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* go = m.game().field().GroundHeroUnitList(Team::red)[i].unitObject.get();
        ASSERT_TRUE(go);
        const Hero* hero = go->GetComponent<Hero>();
        EXPECT_FLOAT_EQ(hero->mergeLevel, 2);
        EXPECT_EQ(hero->slotRow, i);
        EXPECT_EQ(go->GetComponent<Unit>()->team(), Team::red);
    }
}

TEST(Opponent, PowerEstimatesWeighHeroesByMergeLevel) {
    BattleFixture f(OpponentBattleData());
    f.Start();
    AIDefault& ai = Opponent(f);
    GameManager& game = f.game();
    const ObjectTemplate& tank = *f.data.templates.Find("TankRed");
    ASSERT_TRUE(game.peers.heroSpawnManager);
    ASSERT_TRUE(game.peers.heroSpawnManager->HeroSpawn(tank, {1, 0, 5}, 3, 2, Team::red));
    f.Spawn("SoldierBlue", {0, 0, -10}, Team::blue);
    Hold(f, 0, "RangerRed", 2);
    game.field().AddFieldUnit(Team::blue, {f.data.templates.Find("TankBlue"), {}, 1});

    ai.Evaluate();
    const auto& units = f.data.unitsOptions;
    EXPECT_FLOAT_EQ(ai.myTeamGroundPower, Tools::GetUnitPower(units.at("Units/Tank"), 3));
    EXPECT_FLOAT_EQ(ai.enemyTeamGroundPower, Tools::GetUnitPower(units.at("Units/Soldier"), 1));
    EXPECT_FLOAT_EQ(ai.myTeamFieldPower, Tools::GetUnitPower(units.at("Units/Ranger"), 2));
    EXPECT_FLOAT_EQ(ai.enemyTeamFieldPower, Tools::GetUnitPower(units.at("Units/Tank"), 1));
    EXPECT_FLOAT_EQ(ai.distanceToEnemy, 22.5f);
}

// Castles at one depth leave no distance to compare the player's advance with; the opponent then
// treats the player as at its gates instead of scoring with a division by zero.
TEST(Opponent, CastlesAtOneDepthKeepTheScoresFinite) {
    BattleData d = OpponentBattleData();
    d.scene.mainTargetsRed.front().position = {5, 0, -12.5f};
    BattleFixture f(d);
    f.Start();
    AIDefault& ai = Opponent(f);
    EXPECT_FLOAT_EQ(ai.distanceBeetweenGates, 0);
    ai.Evaluate();
    for (float r : ai.rates) EXPECT_TRUE(std::isfinite(r));
    EXPECT_FLOAT_EQ(Rate(ai, State::Wait), 0);
    NextDecision(f);
    EXPECT_EQ(ai.currentState, State::Buy);
}

TEST(Opponent, PlacingPositionFollowsThePlayersUnits) {
    // Red castle at z = 12.5, blue at -12.5, the opponent at x = 0, the red spawn at (0, 0, 12).
    struct Case {
        const char* name;
        std::vector<engine::Vec3> blue;
        float xMin, xMax, z;
        bool wholeOffsets;  // x - cluster x is a whole number
    };
    const std::vector<Case> cases = {
        {"empty field: the middle line", {}, -0.5f, 0.5f, 0, false},
        {"far to the side: clamped to the opponent's band", {{6, 0, 0}}, 3.5f, 3.5f, 6.25f, false},
        {"at the gates' depth: a third of the way from the spawn",
         {{5, 0, 12.5f}},
         -3.5f,
         3.5f,
         12 - 25.0f / 3,
         false},
        {"4 in front of the gates, centred on them", {{0.5f, 0, 8.5f}}, 0.5f - 4, 0.5f + 3, 8.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedMatch m;
        float clusterX = 0;
        for (const auto& p : c.blue) {
            m.f.Spawn("DummyBlue", p, Team::blue);
            clusterX += p.x / float(c.blue.size());
        }
        std::set<int> offsets;
        for (int i = 0; i < 40; ++i) {
            const engine::Vec3 at = m.ai().GetPlacingPosition();
            EXPECT_GE(at.x, c.xMin);
            EXPECT_LE(at.x, c.xMax);
            EXPECT_FLOAT_EQ(at.y, 0);
            EXPECT_NEAR(at.z, c.z, 1e-4f);
            if (c.wholeOffsets) {
                const float offset = at.x - clusterX;
                EXPECT_FLOAT_EQ(offset, std::round(offset));
                offsets.insert(int(std::round(offset)));
            }
        }
        if (c.wholeOffsets) {
            EXPECT_GT(offsets.size(), 3u);
        }
    }
}

TEST(Opponent, FirstTutorialBattleBuysOnlyOnceThePlayerFieldsAUnit) {
    BattleFixture f(OpponentBattleData());
    f.session.tutorial.isTutorialFinished = false;
    f.session.meta.fightCount = 0;
    f.Start();
    AIDefault& ai = Opponent(f);
    // The first guided step empties the opponent's purse; long enough for it to afford a hero.
    f.Seconds(12.5);
    ASSERT_GE(f.game().economy().Mana(Team::red), f.game().economy().HeroPrice());
    EXPECT_TRUE(f.game().field().FieldUnitList(Team::red).empty());
    EXPECT_EQ(f.game().match().CastleLevel(Team::red), 1) << "during the tutorial waiting buys nothing";

    f.Spawn("DummyBlue", {0, 0, -5}, Team::blue);
    NextDecision(f);
    EXPECT_EQ(ai.currentState, State::Buy);
    EXPECT_EQ(f.game().field().FieldUnitList(Team::red).size(), 1u);
    // Holding one hero, it is released at the next decision.
    NextDecision(f);
    EXPECT_EQ(ai.currentState, State::Fight);
    EXPECT_EQ(ai.releaseCount, 1);
    EXPECT_TRUE(f.game().field().FieldUnitList(Team::red).empty());
}

}  // namespace
}  // namespace qb::testing

namespace qb::testing {
namespace {

// After the two guided battles the tutorial's last step waits in the meta game; a battle played
// before it is ended must still have an opponent that plays, buying and upgrading its castle.
TEST(Opponent, AfterTheGuidedBattlesItPlaysInFullWhileTheTutorialIsOpen) {
    for (int fights : {2, 3}) {
        BattleFixture f(OpponentBattleData());
        f.session.tutorial.isTutorialFinished = false;
        f.session.tutorial.currentStepId = StepId::finish;  // the battle marks no such step
        f.session.meta.fightCount = fights;
        f.Start();
        f.game().economy().SetMana(Team::red, 1000);
        f.Seconds(4.5);
        // With nobody on the field, waiting buys a castle upgrade, as in any battle after the tutorial.
        EXPECT_GT(f.game().match().CastleLevel(Team::red), 1) << fights;
        f.Spawn("DummyBlue", {0, 0, 5}, Team::blue);
        f.Seconds(6);
        EXPECT_GT(Opponent(f).releaseCount + int(f.game().field().FieldUnitList(Team::red).size()), 0)
            << fights;
    }
}

}  // namespace
}  // namespace qb::testing
