// Waves and the walker's choice of target.
#include <gtest/gtest.h>

#include "battle/unit_nav_mesh.h"
#include "battle/wave_manager.h"
#include "battle_fixture.h"

using namespace qb;
using namespace qb::testing;

TEST(Waves, GrowthStopsAtWaveFifteenAndFollowsTheCastleLevel) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("SoldierRed", {0, 0, 5}, Team::red);
    const UpgradeOptions& up = f.data.upgradeOptions;
    struct Case {
        float wave;
        int castle;
        float hp, dmg;
    };
    for (Case c : {Case{1, 1, 100, 10}, Case{15, 1, 240, 38}, Case{20, 1, 240, 38},
                   Case{2.7f, 3, 110, 12 * 2.25f}, Case{0, 1, 100, 10}}) {
        u->parameters->ChangeUnitsParameters(c.wave, c.castle, up);
        EXPECT_FLOAT_EQ(u->parameters->hp, c.hp) << c.wave;
        EXPECT_FLOAT_EQ(u->parameters->backupHp, c.hp) << c.wave;
        EXPECT_NEAR(u->parameters->dmg, c.dmg, 1e-4) << c.wave;
    }
}

TEST(Waves, UnequalListsKeepSpawningTheLongerSide) {
    BattleData d = SmallBattleData();
    d.gameOptions.waveBlue = {"SoldierBlue", "SoldierBlue", "SoldierBlue"};
    d.gameOptions.waveRed = {"SoldierRed"};
    d.scene.respawnTime = 100;
    BattleFixture f(d);
    f.Start();
    f.Seconds(1.9);
    EXPECT_TRUE(f.game().field().UnitList(Team::blue).empty());  // the first wave leaves 2 s after the start
    f.Seconds(0.2);
    EXPECT_EQ(f.game().field().UnitList(Team::blue).size(), 1u);
    EXPECT_EQ(f.game().field().UnitList(Team::red).size(), 1u);
    f.Seconds(2.1);
    EXPECT_EQ(f.game().field().UnitList(Team::blue).size(), 3u);
    EXPECT_EQ(f.game().field().UnitList(Team::red).size(), 1u);
    EXPECT_EQ(f.scene->waveManager->waveNum, 1);  // the wave ends a spawn interval after its last unit
    f.Seconds(1);
    EXPECT_EQ(f.scene->waveManager->waveNum, 2);
    EXPECT_FLOAT_EQ(f.game().field().UnitList(Team::red)[0]->gameObject()->yaw(), 180);
}

TEST(Walker, ChoosesAnEnemyUnitOnlyWithinTheSearchRadius) {
    // searchingRadius is 4: an enemy at 4.0 is chosen, one at 4.01 loses to the gates.
    for (float gap : {4.0f, 4.01f}) {
        BattleFixture f;
        f.Start();
        Unit* walker = f.Spawn("SoldierBlue", {0, 0, 0}, Team::blue);
        Unit* enemy = f.Spawn("DummyRed", {0, 0, gap}, Team::red);
        IUnit* chosen = walker->ai->FindNearestPoint();
        if (gap == 4.0f)
            EXPECT_EQ(chosen, enemy);
        else
            EXPECT_EQ(chosen, f.game().field().Gates(Team::red));
    }
}

TEST(Walker, GiantWalksPastUnitsToStructures) {
    BattleData d = SmallBattleData(true);
    d.templates.templates["SoldierBlue"].walker = "GiantNavMesh";
    BattleFixture f(d);
    f.Start();
    Unit* giant = f.Spawn("SoldierBlue", {4.5f, 0, 0}, Team::blue);
    f.Spawn("DummyRed", {4.5f, 0, 1}, Team::red);
    IUnit* chosen = giant->ai->FindNearestPoint();
    EXPECT_EQ(chosen, f.game().field().MainTargets(Team::red)[1]);  // the tower at (4.5, 0, 9.5)
}

TEST(Walker, WalksToItsTargetAndAttacksAtRange) {
    BattleFixture f;
    f.Start();
    Unit* soldier = f.Spawn("SoldierBlue", {0, 0, 0}, Team::blue);
    Unit* dummy = f.Spawn("DummyRed", {0, 0, 3.5f}, Team::red);
    f.Seconds(3);
    float d = engine::Distance(soldier->gameObject()->position(), dummy->gameObject()->position());
    EXPECT_LE(d, 1.5f);
    EXPECT_TRUE(soldier->isAttack);
    EXPECT_LT(dummy->parameters->hp, 1000);
}

TEST(Walker, UnitAttacksAtOnceButTowerWaitsOneInterval) {
    BattleFixture f(SmallBattleData(true));
    f.Start();
    // An enemy walks into the red tower's reach; the tower (2 shots/s) fires 0.5 s after it starts.
    Unit* target = f.Spawn("DummyBlue", {4.5f, 0, 5}, Team::blue);  // 4.5 from the tower: in reach
    auto* tower = dynamic_cast<Tower*>(f.game().field().MainTargets(Team::red)[1]);
    f.Step(1);  // the tower starts attacking: its clock takes this frame's time
    EXPECT_TRUE(tower->isAttack);
    EXPECT_EQ(f.scene->ctx.projectilesRoot->children().size(), 0u);
    f.Step(28);
    EXPECT_EQ(f.scene->ctx.projectilesRoot->children().size(), 0u);
    f.Step(1);  // 30 frames of attacking: 0.5 s
    EXPECT_EQ(f.scene->ctx.projectilesRoot->children().size(), 1u);
    // A unit with an enemy already in reach fires in its first attacking frame.
    Unit* shooter = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    shooter->parameters->radius = 2;
    f.Spawn("DummyBlue", {0, 0, 1}, Team::blue);
    size_t before = f.scene->ctx.projectilesRoot->children().size();
    f.Step(2);
    EXPECT_GT(f.scene->ctx.projectilesRoot->children().size(), before);
    (void)target;
}

TEST(Walker, EnemyExactlyAtTheRadiusIsAttacked) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyBlue", {0, 0, 0}, Team::blue);
    u->parameters->radius = 2;
    Unit* at = f.Spawn("DummyRed", {0, 0, 2}, Team::red);
    u->CheckForAttack(at);
    EXPECT_TRUE(u->isAttack);
    Unit* beyond = f.Spawn("DummyRed", {0, 0, 2.001f}, Team::red);
    u->CheckForAttack(beyond);
    EXPECT_FALSE(u->isAttack);
}
