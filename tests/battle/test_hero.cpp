// Hero kinds: the values a hero enters play with, the berserker's rage, the healer's scan and the
// orb master's orbs.
#include <gtest/gtest.h>

#include <numbers>

#include "battle/unit_nav_mesh.h"
#include "test_board_fixture.h"

using namespace qb;
using namespace qb::boardtest;

namespace {

// The tank grows by these per card level; the second entry of level 1 is never read, the first
// of a level wins.
BattleData WithTankGrowth() {
    BattleData d = BoardBattleData();
    HeroesUpgrade tank;
    tank.hero = Heroes::Tank;
    tank.parameters = {{0, 0, 0}, {1, 2, 10}, {1, 100, 100}, {2, 3, 20}};
    d.heroParametersByUpgradeOptions.heroUpgrades.push_back(tank);
    return d;
}

}  // namespace

TEST(Hero, EntersPlayWithCardLevelMergeLevelAndRowGrowth) {
    // Options: 100 hp, 20 dmg, 1 attack/s, speed 2. Rows: x1.5 damage, x2 hit points, x1.25 speed.
    struct Case {
        float merge;
        int row, cardLevel;
        float hp, dmg, attackSpeed, movementSpeed;
    };
    for (Case c : {
             Case{1, 0, 1, 110, 1.5f * 22, 1, 2},
             // 110 -> 344.19 -> 340 -> 1063.86 -> 1060: the step twice, tens after each.
             Case{3, 0, 1, 1060, 1.5f * (22 + 20), 2, 2},
             Case{2, 1, 2, 2 * 410, 25 + 10, 1.5f, 2},
             Case{1, 2, 0, 100, 20, 1.25f, 2.5f},
         }) {
        BoardFixture f({{Heroes::Tank, c.cardLevel}}, WithTankGrowth());
        Hero* h = f.Deploy(Heroes::Tank, Team::blue, {0, 0, -4}, c.merge, c.row);
        f.Step();
        const EntityParameters& p = *h->parameters;
        EXPECT_FLOAT_EQ(p.hp, c.hp) << "merge " << c.merge << " row " << c.row;
        EXPECT_FLOAT_EQ(p.backupHp, c.hp);
        EXPECT_FLOAT_EQ(p.dmg, c.dmg);
        EXPECT_FLOAT_EQ(p.attackSpeed, c.attackSpeed);
        EXPECT_FLOAT_EQ(p.movementSpeed, c.movementSpeed);
        EXPECT_EQ(h->rowSprite, f.data.upgradesByRowOptions.rowSprites.spitesForRow[c.row]);
    }
}

TEST(Hero, TheHitPointStepKeepsTensWithHalvesToEven) {
    struct Case {
        float hp, stepped;
    };
    // 5575.25 x 3.1290076 / 10 = 1744.5 and 7524.75 gives 2354.5: halves go down to the even
    // integer; 6550 gives 2049.5, which goes up to the even 2050.
    for (Case c : {Case{100, 310}, Case{310, 970}, Case{5575.25f, 17440}, Case{7524.75f, 23540},
                   Case{6550, 20500}, Case{0, 0}})
        EXPECT_EQ(Hero::MergeHpStep(c.hp), c.stepped) << c.hp;
}

TEST(Hero, ARowTwoHeroWalksFasterByTheFactorItAttacksFaster) {
    BoardFixture f;
    Hero* front = f.Deploy(Heroes::Tank, Team::blue, {-2, 0, -4}, 1, 0);
    Hero* back = f.Deploy(Heroes::Tank, Team::blue, {2, 0, -4}, 1, 2);
    f.Step();
    const float c = f.data.upgradesByRowOptions.rowUpgrades.addAttackSpeedCoefThirdRow;
    EXPECT_FLOAT_EQ(back->parameters->attackSpeed / front->parameters->attackSpeed, c);
    EXPECT_FLOAT_EQ(back->parameters->movementSpeed / front->parameters->movementSpeed, c);
    EXPECT_FLOAT_EQ(back->gameObject()->GetComponent<UnitNavMesh>()->speed, back->parameters->movementSpeed);
}

TEST(Hero, ABerserkersAttackSpeedGrowsWithTheHitPointsItLost) {
    struct Case {
        float hpShare;
        float factor;
    };
    // Limit 5 and 0.5 per unit of rage: a fifth of the hit points gives 1 + 0.5 x 4 = 3.
    for (Case c : {Case{1, 1}, Case{0.5f, 1.5f}, Case{0.2f, 3}, Case{0.05f, 3}}) {
        BoardFixture f({{Heroes::Berserker, 1}});
        Hero* h = f.Deploy(Heroes::Berserker, Team::blue, {0, 0, -4}, 2, 2);
        f.Step();
        h->parameters->hp = h->parameters->backupHp * c.hpShare;
        f.Step();
        // From the options alone: the merge and row bonuses do not carry into the rage.
        EXPECT_FLOAT_EQ(h->parameters->attackSpeed, 1 * c.factor) << c.hpShare;
    }
}

TEST(Hero, AHealerHealsTheWeakestHurtAllyInReachButNeverItself) {
    struct Case {
        float healerHp;
        float allyHp;  // of 1000; 0 for no ally
        float allyHpAfter;
        float healerHpAfter;
    };
    for (Case c : {Case{50, 0, 0, 50}, Case{50, 900, 900, 50}, Case{100, 60, 85, 100}}) {
        BattleData d = BoardBattleData();
        d.unitsOptions["Units/Healer"].movementSpeed = 0;
        BoardFixture f({{Heroes::Healer, 1}}, std::move(d));
        Unit* ally = c.allyHp > 0 ? f.Dummy(Team::blue, {1, 0, -4}) : nullptr;
        if (ally) ally->parameters->hp = c.allyHp;
        Hero* healer = f.Deploy(Heroes::Healer, Team::blue, {0, 0, -4});
        f.Step();  // enters play: the first scan comes at once
        healer->parameters->hp = c.healerHp;
        if (c.healerHp < 100 || !ally) {
            f.Seconds(2.5);  // two more scans
        }
        EXPECT_FLOAT_EQ(healer->parameters->hp, c.healerHpAfter);
        if (ally) {
            EXPECT_FLOAT_EQ(ally->parameters->hp, c.allyHpAfter);
        }
    }
}

TEST(Hero, AnOrbMasterNeverHoldsAFourthOrb) {
    BoardFixture f({{Heroes::OrbMaster, 1}});
    auto* master = static_cast<OrbMaster*>(f.Deploy(Heroes::OrbMaster, Team::blue, {0, 0, -4}));
    f.Step();
    ASSERT_EQ(master->orbs.size(), 1u);
    f.Seconds(10);  // a new orb is due every second
    ASSERT_EQ(master->orbs.size(), 3u);
    int orbObjects = 0;
    for (engine::GameObject* child : master->gameObject()->children())
        orbObjects += child->GetComponent<Orb>() ? 1 : 0;
    EXPECT_EQ(orbObjects, 3);
    // Spread evenly around the master.
    const float third = 2 * std::numbers::pi_v<float> / 3;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(master->orbs[k]->startAngle, third * float(k + 1));
}

TEST(Hero, AnOrbHurtsTheEnemyUnitsItTouches) {
    BoardFixture f({{Heroes::OrbMaster, 1}});
    auto* master = static_cast<OrbMaster*>(f.Deploy(Heroes::OrbMaster, Team::blue, {0, 0, -4}));
    f.Step(2);  // the orb takes its place on its first frame
    Orb* orb = master->orbs[0];
    Unit* red = f.Dummy(Team::red, orb->gameObject()->position());
    Unit* blue = f.Dummy(Team::blue, orb->gameObject()->position());
    f.Step();
    EXPECT_LT(red->parameters->hp, 1000);
    EXPECT_FLOAT_EQ(blue->parameters->hp, 1000);
}

TEST(Hero, AFreezeThatEndsLeavesAMergedHeroAtTheAttackSpeedItEnteredPlayWith) {
    // The freeze restores the speed recorded on entering play, before the merge and row growth:
    // a merged hero that has been frozen once keeps its base speed for good.
    BoardFixture f;
    Hero* h = f.Deploy(Heroes::Tank, Team::blue, {0, 0, -4}, 3, 2);
    f.Step();
    const float grown = h->parameters->attackSpeed;  // 1.25 x 1 + 2 x 0.5
    EXPECT_FLOAT_EQ(grown, 2.25f);
    EXPECT_FLOAT_EQ(h->parameters->backupAttackSpeed, 1);
    h->parameters->Debuff(0.5f, 0.5f, Heroes::Freezer);
    EXPECT_FLOAT_EQ(h->parameters->attackSpeed, grown * 0.5f);
    f.Seconds(1);
    EXPECT_FALSE(h->parameters->isFreezed);
    EXPECT_FLOAT_EQ(h->parameters->attackSpeed, 1);
    f.Seconds(1);
    EXPECT_FLOAT_EQ(h->parameters->attackSpeed, 1);
}

TEST(Hero, AFreezeHasNoLastingEffectOnABerserker) {
    // The rage recomputes the attack speed from the options every frame, so once the freeze
    // is over the berserker attacks as fast as its lost hit points say.
    BoardFixture f({{Heroes::Berserker, 1}});
    Hero* h = f.Deploy(Heroes::Berserker, Team::blue, {0, 0, -4}, 2, 2);
    f.Step();
    h->parameters->hp = h->parameters->backupHp * 0.5f;
    h->parameters->Debuff(0.5f, 0.5f, Heroes::Freezer);
    f.Seconds(1);
    EXPECT_FALSE(h->parameters->isFreezed);
    f.Step();
    EXPECT_FLOAT_EQ(h->parameters->attackSpeed, 1.5f);
}

TEST(Hero, TheOrbsOfAFallingMasterHurtUntilItsBodyIsGone) {
    // An orb hurts on every frame it touches an enemy, also while its master plays its death.
    BoardFixture f({{Heroes::OrbMaster, 1}});
    auto* master = static_cast<OrbMaster*>(f.Deploy(Heroes::OrbMaster, Team::blue, {0, 0, -4}));
    f.Step(2);
    master->parameters->KillEntity();
    Unit* red = f.Dummy(Team::red, master->orbs[0]->gameObject()->position());
    f.Step();
    EXPECT_LT(red->parameters->hp, 1000);
}
