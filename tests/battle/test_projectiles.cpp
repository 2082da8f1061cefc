// Projectiles land in exactly their flight time and apply their kind's effect.
#include <gtest/gtest.h>

#include "battle/projectile.h"
#include "battle_fixture.h"

using namespace qb;
using namespace qb::testing;

namespace {

// Fires the named projectile from `attacker` at `target` with the given flight time.
engine::GameObject* Fire(BattleFixture& f, const std::string& name, Unit* attacker, IUnit* target,
                         float flight, bool crit = false) {
    const ObjectTemplate* t = f.data.templates.Find(name);
    engine::GameObject* go =
        SpawnTemplate(f.scene->ctx, f.world(), *t, attacker->MuzzlePosition(), 0, nullptr);
    // Init hands over the attacker's own parameters, so a test has to set those before it fires.
    // The named template's object must carry an IProjectile.
    go->GetComponent<IProjectile>()->Init(target, flight, attacker->parameters, crit);
    return go;
}

}  // namespace

TEST(Projectiles, LandAfterTheirFlightTimeWhateverTheDistance) {
    // The flight time is given, so the speed has to follow the distance: 1, 6 and 20 units in 0.5
    // s are about 2, 12 and 40 units a second.
    for (float distance : {1.0f, 6.0f, 20.0f}) {
        BattleFixture f;
        f.Start();
        Unit* shooter = f.Spawn("DummyBlue", {0, 0, -distance / 2}, Team::blue);
        Unit* target = f.Spawn("DummyRed", {0, 0, distance / 2}, Team::red);
        Fire(f, "Arrow", shooter, target, 0.5f);
        // 29 frames are about 0.483 s, so an arrow that lands even one frame early fails here, and
        // one that lands late fails after the next step.
        f.Step(29);
        EXPECT_FLOAT_EQ(target->parameters->hp, 1000) << distance;
        f.Step(1);  // frame 30 of 1/60 s: 0.5 s
        EXPECT_FLOAT_EQ(target->parameters->hp, 990) << distance;
    }
}

TEST(Projectiles, VanishWithATargetThatDiesInFlight) {
    BattleFixture f;
    f.Start();
    Unit* shooter = f.Spawn("DummyBlue", {0, 0, -3}, Team::blue);
    Unit* target = f.Spawn("DummyRed", {0, 0, 3}, Team::red);
    engine::Ref<engine::GameObject> shot(Fire(f, "Arrow", shooter, target, 1.0f));
    f.Step(10);
    // 10 frames are about 0.17 s of a 1 s flight, so the arrow is still on its way when 5000
    // damage kills the 1000 hp dummy.
    target->Damage(5000, false, 0);
    f.Step(1);
    EXPECT_FALSE(shot);
}

TEST(Projectiles, FreezerHitsThenFreezesAndPyromanOnlyBurns) {
    BattleFixture f;
    f.Start();
    Unit* shooter = f.Spawn("DummyBlue", {0, 0, -1}, Team::blue);
    // Set before the shots, since both projectiles are given the shooter's parameters at launch.
    // Two ticks split the hit of 10 into 5 and 5.
    shooter->parameters->debuffDuration = 2;
    shooter->parameters->debuffPower = 0.25f;
    shooter->parameters->dotTime = 2;
    shooter->parameters->dotTicks = 2;
    Unit* frozen = f.Spawn("DummyRed", {0, 0, 1}, Team::red);
    Unit* burnt = f.Spawn("DummyRed", {1, 0, 1}, Team::red);
    f.Step(1);
    // The freezer's hero kind comes from its template; a plain dummy is no freezer, so use a freezer's.
    auto* ice = Fire(f, "Ice", shooter, frozen, 0.1f)->GetComponent<ProjectileFreezer>();
    ice->hero = Heroes::Freezer;
    Fire(f, "Fire", shooter, burnt, 0.1f);
    // A flight of 0.1 s is six frames and the seventh is a spare one. The burn is set to last 2 s,
    // so its second tick must not have come yet.
    f.Step(6);
    EXPECT_FLOAT_EQ(frozen->parameters->hp, 990);
    EXPECT_FLOAT_EQ(frozen->parameters->attackSpeed, 0.25f);
    EXPECT_FLOAT_EQ(burnt->parameters->hp, 995);  // first of two ticks of 5, no direct hit
}

TEST(Projectiles, BomberBlastDamagesATowerButPushesOnlyUnits) {
    BattleFixture f(SmallBattleData(true));
    f.Start();
    IUnit* tower = f.game().field().MainTargets(Team::red)[1];  // at (4.5, 0, 9.5)
    engine::Vec3 towerPos = tower->GetUnitPosition();
    Unit* bomber = f.Spawn("DummyBlue", {4.5f, 0, 6.5f}, Team::blue);
    // The bomb is aimed at the tower at x 4.5, z 9.5: this dummy stands 1 unit from it, the next
    // one about 8.6 and so out of reach.
    Unit* nearby = f.Spawn("DummyRed", {4.5f, 0, 8.5f}, Team::red);
    Unit* far = f.Spawn("DummyRed", {-4, 0, 8.5f}, Team::red);
    f.Step(1);
    float towerHp = tower->parameters->hp;
    Fire(f, "Bomb", bomber, tower, 0.2f);
    f.Step(13);
    EXPECT_FLOAT_EQ(towerHp - tower->parameters->hp, 10);
    EXPECT_EQ(tower->GetUnitPosition(), towerPos);
    EXPECT_FLOAT_EQ(nearby->parameters->hp, 990);
    // Away from the bomber at z 6.5 means towards higher z; a push from the tower at z 9.5 would
    // have sent the dummy the other way.
    EXPECT_GT(nearby->gameObject()->position().z, 8.5f + 0.4f);  // pushed away from the bomber
    EXPECT_FLOAT_EQ(far->parameters->hp, 1000);
}

TEST(Projectiles, ManaWinNeedsAUnitTarget) {
    BattleFixture f(SmallBattleData(true));
    f.Start();
    Unit* drainer = f.Spawn("DummyBlue", {4.5f, 0, 5}, Team::blue);
    auto* opts = const_cast<UnitsOptions*>(drainer->parameters->unitsOptions);
    // A chance of 1 takes the luck out, so with the first shot only the kind of target can keep
    // the mana from coming.
    opts->manacula_manaDrainChance = 1;
    opts->manacula_manaDrainCount = 3;
    Unit* target = f.Spawn("DummyRed", {4.5f, 0, 6}, Team::red);
    f.Step(1);
    // Both checks below go back to this one reading, so nothing else may change blue's mana during
    // the 14 frames.
    int mana = f.game().economy().Mana(Team::blue);
    Fire(f, "Drain", drainer, f.game().field().MainTargets(Team::red)[1], 0.1f);
    f.Step(7);
    EXPECT_EQ(f.game().economy().Mana(Team::blue), mana);
    Fire(f, "Drain", drainer, target, 0.1f);
    f.Step(7);
    EXPECT_EQ(f.game().economy().Mana(Team::blue), mana + 3);  // merge level 1 x 3
}

TEST(Projectiles, APelletHitsEachEntityItPassesOnce) {
    BattleFixture f;
    f.Start();
    Unit* shooter = f.Spawn("DummyBlue", {0, 0, 0}, Team::blue);
    std::vector<Unit*> line;
    // 990 at the end means a single hit of 10; a second one would leave 980. The farthest dummy
    // stands at 4.5, within the reach of 6 set below.
    for (float z : {1.5f, 3.0f, 4.5f}) line.push_back(f.Spawn("DummyRed", {0, 0, z}, Team::red));
    Unit* ally = f.Spawn("DummyBlue", {0, 0, 2.2f}, Team::blue);
    f.Step(1);
    const ObjectTemplate* t = f.data.templates.Find("Pellet");
    engine::GameObject* go = SpawnTemplate(f.scene->ctx, f.world(), *t, {0, 0, 0}, 0, nullptr);
    shooter->parameters->radius = 6;  // a pellet covers its shooter's reach in its lifetime
    go->GetComponent<AdditionalProjectile>()->Init({0, 0, 6}, shooter->parameters, false);
    shooter->parameters->radius = 0;  // the pellet took its speed; the shooter itself holds fire
    engine::Ref<engine::GameObject> pellet(go);
    f.Seconds(1.2);
    for (Unit* u : line) EXPECT_FLOAT_EQ(u->parameters->hp, 990);
    EXPECT_FLOAT_EQ(ally->parameters->hp, 1000);
    EXPECT_FALSE(pellet);  // gone after its lifetime
}

// A unit's collider goes wherever the unit was moved by the next frame: a pellet down its old lane
// flies through the empty spot, one down its new lane hits it.
TEST(Projectiles, APelletFindsAPushedUnitWhereItNowStands) {
    BattleFixture f;
    f.Start();
    Unit* shooter = f.Spawn("DummyBlue", {0, 0, 0}, Team::blue);
    Unit* target = f.Spawn("DummyRed", {0, 0, 3}, Team::red);
    f.Step(1);
    // The push comes from x -1 at the same z, so it runs along +x and takes the dummy from x 0 to
    // x 3. Its z stays 3, so only the lane changes.
    target->parameters->PushFrom({-1, 0, 3}, 3);
    ASSERT_NEAR(target->gameObject()->position().x, 3, 1e-4);
    f.Step(1);
    const ObjectTemplate* t = f.data.templates.Find("Pellet");
    auto fire = [&](float x) {
        engine::GameObject* go = SpawnTemplate(f.scene->ctx, f.world(), *t, {x, 0, 0}, 0, nullptr);
        shooter->parameters->radius = 6;
        go->GetComponent<AdditionalProjectile>()->Init({0, 0, 6}, shooter->parameters, false);
        shooter->parameters->radius = 0;
        f.Seconds(1.2);
    };
    fire(0);
    EXPECT_FLOAT_EQ(target->parameters->hp, 1000);
    fire(3);
    EXPECT_FLOAT_EQ(target->parameters->hp, 990);
}

TEST(Projectiles, RedUnitsAreCriticalAtTheBotChanceWhateverTheirOwn) {
    BattleFixture f;
    f.Start();
    Unit* red = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    red->parameters->critChance = 1;  // ignored for red outside the tutorial: 0.25 applies
    Unit* target = f.Spawn("DummyBlue", {0, 0, 0.5f}, Team::blue);
    int crits = 0;
    const int shots = 800;
    for (int i = 0; i < shots; ++i) {
        red->currentShotTime = 10;
        red->Attack(target);
        engine::GameObject* shot = f.scene->ctx.projectilesRoot->children().back();
        crits += shot->GetComponent<Projectile>()->isCrit;
        // Removed before it lands: 800 hits of 10 or more would kill the 1000 hp target long
        // before the count is done.
        f.world().Destroy(shot);
        f.Step(1);
    }
    // About 200 crits in 800 shots are expected, and 160 to 240 pass. The standard deviation of
    // the share is near 0.015, so the margin is a little over three of them.
    EXPECT_NEAR(double(crits) / shots, 0.25, 0.05);
}
