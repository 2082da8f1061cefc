// Hits, burns, freezes, heals, deaths and pushes of one entity.
#include <gtest/gtest.h>

#include "battle_fixture.h"

using namespace qb;
using namespace qb::testing;

TEST(Combat, AHitLeavingExactlyZeroKillsAndOneLeavingAHundredthDoesNot) {
    struct Case {
        float hp, hit;
        bool dies;
    };
    for (Case c :
         {Case{100, 100, true}, Case{100.01f, 100, false}, Case{100, 150, true}, Case{50, 10, false}}) {
        BattleFixture f;
        f.Start();
        Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
        u->parameters->hp = c.hp;
        int blueMana = f.game().economy().Mana(Team::blue);
        u->Damage(c.hit, false, 0);
        EXPECT_EQ(!u->IsAlive(), c.dies) << c.hp << " - " << c.hit;
        // A red unit's death credits its mana to the player.
        EXPECT_EQ(f.game().economy().Mana(Team::blue) - blueMana, c.dies ? 7 : 0);
        EXPECT_EQ(f.game().field().UnitList(Team::red).empty(), c.dies);
    }
}

TEST(Combat, DeathHappensOnceAndTheBodyGoesAfterItsDeathAnimation) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    engine::Ref<engine::GameObject> body(u->gameObject());
    int mana = f.game().economy().Mana(Team::blue);
    u->Damage(5000, false, 0);
    u->parameters->KillEntity();
    u->Damage(5000, false, 0);
    EXPECT_EQ(f.game().economy().Mana(Team::blue) - mana, 7);
    f.Seconds(1.4);
    EXPECT_TRUE(body);
    f.Seconds(0.3);
    EXPECT_FALSE(body);
}

TEST(Combat, CriticalHitAddsTheDealersCriticalDamage) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    u->Damage(10, true, 50);
    EXPECT_FLOAT_EQ(u->parameters->hp, 1000 - 15);
}

TEST(Combat, TowersAndGatesNeverTakeCriticalHits) {
    BattleFixture f(SmallBattleData(true));
    f.Start();
    for (IUnit* s : f.game().field().MainTargets(Team::red)) {
        float before = s->parameters->hp;
        s->Damage(10, true, 100);
        EXPECT_FLOAT_EQ(before - s->parameters->hp, 10) << s->gameObject()->name;
    }
}

TEST(Combat, ARenewedBurnRestartsTheSharedTickCount) {
    // One burn of 40 over 4 s in 4 ticks deals 40. A second burn 1.5 s in resets the shared count,
    // so the first keeps ticking alongside the second until the count reaches 4 again.
    for (bool renew : {false, true}) {
        BattleFixture f;  // one battle per thread at a time, like the game
        f.Start();
        Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
        u->DamageOverTime(40, 4, 4, Heroes::Pyroman, false);
        EXPECT_FLOAT_EQ(u->parameters->hp, 990);  // the first tick comes at once
        f.Seconds(1.5);
        if (renew) u->DamageOverTime(40, 4, 4, Heroes::Pyroman, false);
        f.Seconds(8);
        // Renewed: six ticks in all, more than one burn alone (4), fewer than two separate burns (8).
        EXPECT_FLOAT_EQ(u->parameters->hp, renew ? 940 : 960);
        EXPECT_FALSE(u->parameters->isBurned);
    }
}

TEST(Combat, CriticalBurnDoublesItsTotal) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    u->DamageOverTime(40, 2, 2, Heroes::Pyroman, true);
    f.Seconds(3);
    EXPECT_FLOAT_EQ(u->parameters->hp, 920);
}

TEST(Combat, AFreezeDuringAFreezeNeitherExtendsNorDeepensIt) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    f.Step(1);  // enters play: the attack speed to restore is recorded
    u->Debuff(1, 0.5f, Heroes::Freezer);
    EXPECT_FLOAT_EQ(u->parameters->attackSpeed, 0.5f);
    f.Seconds(0.5);
    u->Debuff(1, 0.5f, Heroes::Freezer);
    EXPECT_FLOAT_EQ(u->parameters->attackSpeed, 0.5f);
    f.Seconds(0.6);  // past the first freeze's end, not the second's
    EXPECT_FLOAT_EQ(u->parameters->attackSpeed, 1);
    EXPECT_FALSE(u->parameters->isFreezed);
    EXPECT_GT(u->parameters->debuffAnimationTime(), 0);  // the renewed look still shows
}

// A look lasts its span of the battle clock: on through the span, off after it, and held while the
// clock stands still (a hint that stops the game stops the looks too).
TEST(Combat, BurnFrozenAndHealedLooksLastTheirSpanOfTheBattleClock) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    f.Step(1);
    u->DamageOverTime(10, 2, 2, Heroes::Pyroman, false);
    u->Debuff(1, 0.5f, Heroes::Tank);
    u->parameters->HealAnim();
    EntityParameters& e = *u->parameters;
    EXPECT_TRUE(e.fireParticles() && e.coldParticles() && e.healAnimationTime() > 0);
    f.Seconds(0.9);
    EXPECT_TRUE(e.fireParticles() && e.coldParticles() && e.healAnimationTime() > 0);
    EXPECT_NEAR(e.dotAnimationTime(), 1.1f, 0.02f);
    f.scene->world.clock.timeScale = 0;
    f.Seconds(5);
    EXPECT_NEAR(e.dotAnimationTime(), 1.1f, 0.02f);
    EXPECT_TRUE(e.coldParticles());
    f.scene->world.clock.timeScale = 1;
    f.Seconds(0.2);
    EXPECT_FALSE(e.coldParticles());
    EXPECT_EQ(e.healAnimationTime(), 0);
    EXPECT_TRUE(e.fireParticles());
    f.Seconds(1);
    EXPECT_FALSE(e.fireParticles());
    EXPECT_EQ(e.dotAnimationTime(), 0);
}

TEST(Combat, OnlyTheFreezerFreezes) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    f.Step(1);
    u->Debuff(1, 0.5f, Heroes::Tank);
    EXPECT_FLOAT_EQ(u->parameters->attackSpeed, 1);
    EXPECT_FLOAT_EQ(u->parameters->debuffAnimationTime(), 1);
}

TEST(Combat, HealsStopAtFullHealth) {
    BattleFixture f;
    f.Start();
    Unit* u = f.Spawn("DummyBlue", {0, 0, 0}, Team::blue);
    u->parameters->GetHP(50);
    EXPECT_FLOAT_EQ(u->parameters->hp, 1000);
    EXPECT_GT(u->parameters->healAnimationTime(), 0);
    u->Damage(80, false, 0);
    u->parameters->GetHP(50);
    EXPECT_FLOAT_EQ(u->parameters->hp, 970);
}

TEST(Combat, RedHandicapsFollowProgressAndLoseStreak) {
    struct Case {
        bool tutorialFinished, isUnit;
        int fights, loseStreak;
        float hp, dmg;
        bool building500;
    };
    const Case cases[] = {
        {true, true, 5, 2, 1, 1, false},       {true, true, 5, 3, 1, 0.9f, false},
        {true, true, 5, 8, 1, 0.4f, false},    {true, true, 5, 20, 1, 0.4f, false},
        {true, true, 3, 0, 0.8f, 0.6f, false}, {true, false, 3, 0, 1, 1, false},
        {true, false, 5, 5, 1, 0.7f, false},   {false, true, 0, 9, 0.4f, 0.5f, false},
        {false, false, 0, 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        RedHandicap h = RedSideHandicap(c.tutorialFinished, c.isUnit, c.fights, c.loseStreak);
        EXPECT_FLOAT_EQ(h.hp, c.hp) << c.fights << "/" << c.loseStreak;
        EXPECT_NEAR(h.dmg, c.dmg, 1e-6) << c.fights << "/" << c.loseStreak;
        EXPECT_EQ(h.buildingHp500, c.building500);
    }
}

TEST(Combat, RedUnitsComeOutOfTheirTemplateWithTheHandicapApplied) {
    BattleFixture f;
    f.session.meta.loseStreak = 4;
    f.Start();
    Unit* red = f.Spawn("DummyRed", {0, 0, 0}, Team::red);
    Unit* blue = f.Spawn("DummyBlue", {1, 0, 0}, Team::blue);
    EXPECT_FLOAT_EQ(red->parameters->dmg, 10 * 0.8f);
    EXPECT_FLOAT_EQ(blue->parameters->dmg, 10);
}

TEST(Combat, MetaBonusesRaiseDamageAndTheFactionsCriticalDamage) {
    BattleFixture f;
    f.session.meta.metaGameOptions.factionInfo = {{Faction::White, Params::AllDmg, 5}};
    f.Start();
    Unit* u = f.Spawn("DummyBlue", {0, 0, 0}, Team::blue);
    u->parameters->critDamage = 100;
    u->parameters->ChangeParametersFromMeta({{Params::AllDmg, 20}, {Params::RedCritDmg, 50}});
    EXPECT_FLOAT_EQ(u->parameters->dmg, 12);
    EXPECT_FLOAT_EQ(u->parameters->critDamage, 120);  // a White entity gets AllDmg on both
}

TEST(Combat, APushStopsAtTheWall) {
    struct Case {
        float startX, pushFromX, distance, endX;
    };
    // The east wall's inner face is at x = 8.
    for (Case c : {Case{7.5f, 6.5f, 2, 8}, Case{0, -1, 2, 2}, Case{7.9f, 6.9f, 0.05f, 7.95f}}) {
        BattleFixture f;
        f.Start();
        Unit* u = f.Spawn("DummyRed", {c.startX, 0, 0}, Team::red);
        u->parameters->PushFrom({c.pushFromX, 0, 0}, c.distance);
        engine::Vec3 p = u->gameObject()->position();
        EXPECT_NEAR(p.x, c.endX, 1e-4) << c.startX;
        EXPECT_FLOAT_EQ(p.y, 0);
    }
}

// Red's critical chance is its record's chance against the player after the tutorial, and none
// while a new player is being guided.
TEST(Combat, RedLandsNoCriticalHitWhileTheTutorialRuns) {
    for (bool finished : {true, false}) {
        BattleData d = SmallBattleData();
        d.unitsOptions["Units/Soldier"].critChanceIfBot = 1;
        d.unitsOptions["Units/Soldier"].critChance = 1;
        BattleFixture f(d);
        f.session.tutorial.isTutorialFinished = finished;
        f.session.tutorial.currentStepId = StepId::secondFight;  // free play, nothing paused
        f.session.meta.fightCount = 1;
        f.Start();
        int redCrits = 0;
        auto sub = f.scene->ctx.feedback.onFloatingNumber.Subscribe(
            [&](const engine::Vec3& at, int, FloatingKind k) {
                // The text shows over the one hit: the blue dummy stands at z = -1.
                if (k == FloatingKind::CriticalText && at.z < -0.5f) ++redCrits;
            });
        f.Spawn("SoldierRed", {0, 0, 0}, Team::red);
        Unit* target = f.Spawn("DummyBlue", {0, 0, -1}, Team::blue);
        const float hp = target->parameters->hp;
        f.Seconds(4);
        EXPECT_LT(target->parameters->hp, hp) << "the soldier fights";
        EXPECT_EQ(redCrits > 0, finished) << (finished ? "after" : "during") << " the tutorial";
    }
}
