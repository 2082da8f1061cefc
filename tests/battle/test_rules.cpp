// Single numbers and comparisons of the battle's rules that nothing else would notice changing
// short of the bench signature: which side's castle level and bonuses a wave takes, the
// opponent's score limits, how equal distances are broken, an orb's reach, when a bomb's blast
// shows and how merge averages round. Each case sits on either side of the rule's edge.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/projectile.h"
#include "battle/unit_nav_mesh.h"
#include "battle/wave_manager.h"
#include "test_board_fixture.h"
#include "test_opponent_fixture.h"

namespace qb::testing {
namespace {

// ------------------------------------------------------------------ waves

TEST(Rules, EachSidesWaveTakesItsOwnCastleLevelAndOnlyThePlayersWavesTakeTheVillage) {
    BattleData d = SmallBattleData();
    d.gameOptions.waveBlue = {"SoldierBlue"};
    d.gameOptions.waveRed = {"SoldierRed"};
    BattleFixture f(d);
    // The village raises all damage by a fifth (the White faction's bonus is AllDmg).
    f.session.meta.paramsValues = {{Params::AllDmg, 20}};
    f.session.meta.metaGameOptions.factionInfo = {{Faction::White, Params::AllDmg, 0}};
    f.Start();
    // The opponent would buy castle upgrades before the first wave; the levels are the test's.
    Opponent(f).isAlive = false;
    f.game().match().RaiseCastleLevel(Team::blue);  // blue 2
    f.game().match().RaiseCastleLevel(Team::red);
    f.game().match().RaiseCastleLevel(Team::red);  // red 3
    ASSERT_EQ(f.game().match().CastleLevel(Team::blue), 2);
    ASSERT_EQ(f.game().match().CastleLevel(Team::red), 3);
    f.Seconds(2.1);  // the first wave leaves 2 s after the start
    ASSERT_EQ(f.game().field().UnitList(Team::blue).size(), 1u);
    ASSERT_EQ(f.game().field().UnitList(Team::red).size(), 1u);
    // Soldiers hit for 10, times 1.5 per castle level above the first.
    EXPECT_FLOAT_EQ(f.game().field().UnitList(Team::blue)[0]->parameters->dmg, 10 * 1.5f * 1.2f);
    EXPECT_FLOAT_EQ(f.game().field().UnitList(Team::red)[0]->parameters->dmg, 10 * 1.5f * 1.5f);
}

// ------------------------------------------------------------------ the opponent's scores

// Ground units whose power is their hit points (1 damage, 1 attack a second), a tank on the red
// board of the given power, and a blue unit at the middle line, halfway to the red castle.
struct Powers {
    float blueGround, redGround, redHeld;
};

BattleData PowerData(const Powers& p) {
    BattleData d = OpponentBattleData();
    d.unitsOptions["Units/BlueGround"] = Options("Units/BlueGround", p.blueGround, 1, 1, 0, 0);
    d.unitsOptions["Units/RedGround"] = Options("Units/RedGround", p.redGround, 1, 1, 0, 0);
    d.templates.templates["GroundBlue"] =
        Template("GroundBlue", TemplateKind::Unit, Team::blue, "Units/BlueGround", "Arrow");
    d.templates.templates["GroundRed"] =
        Template("GroundRed", TemplateKind::Unit, Team::red, "Units/RedGround", "Arrow");
    UnitsOptions& tank = d.unitsOptions["Units/Tank"];
    tank.hp = p.redHeld;
    tank.dmg = 1;
    tank.attackSpeed = 1;
    return d;
}

struct Scored {
    explicit Scored(const Powers& p, bool guided = false) : f(PowerData(p)) {
        if (guided) {
            f.session.tutorial.isTutorialFinished = false;
            f.session.meta.fightCount = 0;
        }
        f.Start();
        f.Spawn("GroundBlue", {0, 0, 0}, Team::blue);
        f.Spawn("GroundRed", {0, 0, 10}, Team::red);
    }
    AIDefault& ai() { return Opponent(f); }
    void Hold() {
        const ObjectTemplate* tank = f.data.templates.Find("TankRed");
        ai().slots[0].childHero = tank;
        ai().slots[0].level = 1;
        f.game().field().AddFieldUnit(Team::red, {tank, {}, 1});
    }
    float Rate(State s) { return ai().rates[int(s)]; }
    BattleFixture f;
};

TEST(Rules, OpponentWaitsBelowAGroundShareOfSixTenthsAndFightsFromSevenTenths) {
    // The player's share of the power on the ground decides: from 0.6 waiting scores nothing, from
    // 0.7 fighting scores in full. The red board is too weak to tip the power ratio.
    struct Case {
        float blue, red;
        float wait, fight;
    };
    for (const Case& c : {Case{59000, 41000, 0.25f, 0}, Case{61000, 39000, 0, 0}, Case{69000, 31000, 0, 0},
                          Case{71000, 29000, 0, 1}}) {
        SCOPED_TRACE(c.blue / (c.blue + c.red));
        Scored s({c.blue, c.red, 1});
        s.Hold();
        s.ai().Evaluate();
        EXPECT_FLOAT_EQ(s.Rate(State::Wait), c.wait);  // (1 - 0) x 0.5 x the closeness of 0.5
        EXPECT_FLOAT_EQ(s.Rate(State::Fight), c.fight);
    }
}

TEST(Rules, OpponentFightsWhenItsBoardHoldsThreeTimesThePlayersGroundPower) {
    // Board power over (the player's ground power + 1): 3000 / 1000 is 3, 3000 / 1002 is just below.
    for (float blue : {999.0f, 1001.0f}) {
        SCOPED_TRACE(blue);
        Scored s({blue, 100000, 3000});
        s.Hold();
        s.ai().Evaluate();
        const bool strong = blue < 1000;
        EXPECT_FLOAT_EQ(s.Rate(State::Fight), strong ? 1 : 0);
        EXPECT_FLOAT_EQ(s.Rate(State::Wait), strong ? 0 : 0.25f);
    }
}

TEST(Rules, GuidedOpponentBuysInProportionToItsManaOverThreeHundred) {
    // share x mana / 300 x (1.5 - held) x 0.5, with an even share and nothing held.
    for (int mana : {0, 150, 300, 600}) {
        SCOPED_TRACE(mana);
        Scored s({1000, 1000, 1}, true);
        s.ai().mana = mana;
        s.ai().Evaluate();
        EXPECT_FLOAT_EQ(s.Rate(State::Buy), 0.5f * float(mana) / 300 * 1.5f * 0.5f);
    }
}

// ------------------------------------------------------------------ equal distances

TEST(Rules, AWalkerTakesTheUnitOverAStructureAtTheSameDistance) {
    BattleFixture f;
    f.Start();
    Unit* walker = f.Spawn("SoldierBlue", {0, 0, 8.5f}, Team::blue);
    Unit* enemy = f.Spawn("DummyRed", {0, 0, 4.5f}, Team::red);  // 4 away, as are the gates at 12.5
    ASSERT_FLOAT_EQ(
        engine::Distance(walker->GetUnitPosition(), f.game().field().Gates(Team::red)->GetUnitPosition()), 4);
    EXPECT_EQ(walker->ai->FindNearestPoint(), enemy);
}

TEST(Rules, AmongEquallyNearTargetsTheEarlierInTheListWins) {
    // Two enemy units, then two towers, at one distance: the first of each list is chosen,
    // whichever side it stands on.
    for (bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst);
        BattleFixture f;
        f.Start();
        Unit* walker = f.Spawn("SoldierBlue", {0, 0, 0}, Team::blue);
        const float x = leftFirst ? -1 : 1;
        Unit* first = f.Spawn("DummyRed", {x, 0, 0}, Team::red);
        f.Spawn("DummyRed", {-x, 0, 0}, Team::red);
        EXPECT_EQ(walker->ai->FindNearestPoint(), first);
        EXPECT_EQ(walker->ai->FindNearestPoint(), first) << "asked again, the walker's memo answers";
    }
    for (bool rightFirst : {true, false}) {
        SCOPED_TRACE(rightFirst);
        BattleData d = SmallBattleData(true);  // red: the gates, then towers at x = 4.5 and -4.5
        if (!rightFirst) std::swap(d.scene.mainTargetsRed[1], d.scene.mainTargetsRed[2]);
        d.templates.templates["SoldierBlue"].walker = "GiantNavMesh";
        BattleFixture f(d);
        f.Start();
        Unit* giant =
            f.Spawn("SoldierBlue", {0, 0, 5}, Team::blue);  // 6.4 from each tower, 7.5 from the gates
        EXPECT_EQ(giant->ai->FindNearestPoint(), f.game().field().MainTargets(Team::red)[1]);
    }
}

// ------------------------------------------------------------------ the bomber's blast

TEST(Rules, ABombsBlastShowsOnceNineTenthsOfItsFlightHavePassed) {
    BattleFixture f;
    f.Start();
    Unit* bomber = f.Spawn("DummyBlue", {0, 0, -5}, Team::blue);
    Unit* target = f.Spawn("DummyRed", {0, 0, 5}, Team::red);
    engine::GameObject* go = SpawnTemplate(f.scene->ctx, f.world(), *f.data.templates.Find("Bomb"),
                                           bomber->MuzzlePosition(), 0, nullptr);
    auto* bomb = go->GetComponent<ProjectileBomber>();
    bomb->Init(target, 1.0f, bomber->parameters, false);
    f.Step(53);  // 0.883 s of a 1 s flight
    EXPECT_FALSE(bomb->explosionEmited);
    f.Step(2);  // 0.917 s
    EXPECT_TRUE(bomb->explosionEmited);
}

// ------------------------------------------------------------------ merge averages

TEST(Rules, MergeAveragesAreWholeNumbersRoundedDown) {
    struct Case {
        std::vector<int> levels;
        float average;
    };
    for (const Case& c : {Case{{2, 3}, 2}, Case{{2, 2, 3}, 2}, Case{{3, 4, 4}, 3}, Case{{5}, 5}}) {
        SCOPED_TRACE(c.levels.size());
        BattleFixture f;
        for (int level : c.levels) f.game().match().ChangeMergeCount(level);
        EXPECT_FLOAT_EQ(f.game().match().AvgMergeLevel(), c.average);
    }
    // The opponent's: a merge to level 2, then one to level 3.
    BattleFixture f(OpponentBattleData());
    f.Start();
    AIDefault& ai = Opponent(f);
    const ObjectTemplate* tank = f.data.templates.Find("TankRed");
    for (int slot : {0, 1}) {
        ai.slots[slot].childHero = tank;
        ai.slots[slot].level = 1;
        f.game().field().AddFieldUnit(Team::red, {tank, {}, 1});
    }
    ai.Merge();
    ASSERT_FLOAT_EQ(ai.slots[1].level, 2);
    ai.slots[2].childHero = ai.slots[1].childHero;
    ai.slots[2].level = 2;
    f.game().field().AddFieldUnit(Team::red, {ai.slots[2].childHero, {}, 2});
    ai.Merge();
    ASSERT_EQ(ai.countOfMerges, 2);
    EXPECT_FLOAT_EQ(ai.AvgMergeLevel(), 2);
}

}  // namespace
}  // namespace qb::testing

// ------------------------------------------------------------------ orbs

namespace qb::boardtest {
namespace {

TEST(Rules, AnOrbTouchesWhatStandsWithinHalfAUnitOfIt) {
    struct Case {
        float gap;
        bool touched;
    };
    for (const Case& c : {Case{0.45f, true}, Case{0.55f, false}}) {
        SCOPED_TRACE(c.gap);
        BoardFixture f({{Heroes::OrbMaster, 1}});
        auto* master = static_cast<OrbMaster*>(f.Deploy(Heroes::OrbMaster, Team::blue, {0, 0, -4}));
        f.Step(2);  // the orb takes its place on its first frame
        Orb* orb = master->orbs[0];
        orb->orbSpeed = 0;  // it stays where it is while the test asks
        const engine::Vec3 at = orb->gameObject()->position();
        Unit* red = f.Dummy(Team::red, {at.x + c.gap, at.y, at.z});
        orb->Update();
        EXPECT_EQ(red->parameters->hp < 1000, c.touched);
    }
}

}  // namespace
}  // namespace qb::boardtest
