// The power model: a hero's power at a board merge level and at a card level.
#include <gtest/gtest.h>

#include "battle/unit_power.h"
#include "config/battle_data_loader.h"
#include "engine/assets.h"
#include "test_opponent_fixture.h"

namespace qb::testing {
namespace {

UnitsOptions PowerOptions() {
    UnitsOptions o;
    o.heroesPowerScaler = 2;
    o.dmg = 10;
    o.attackSpeed = 1.5f;
    o.hp = 100;
    o.critDamage = 50;  // percent
    o.critChance = 0.2f;
    return o;
}

TEST(Power, MergeLevelDoublesHitPointsAndAddsHalfAnAttack) {
    const UnitsOptions o = PowerOptions();
    const float crit = 1 + 50.0f / 100 * 0.2f;
    struct Case {
        int level;
        float attackTerm, hpTerm;
    };
    for (const Case& c : {Case{1, 1.5f, 100}, Case{2, 2.0f, 200}, Case{3, 2.5f, 400}, Case{6, 4.0f, 3200}}) {
        SCOPED_TRACE(c.level);
        EXPECT_FLOAT_EQ(Tools::GetUnitPower(o, c.level), 2 * 10 * c.attackTerm * c.hpTerm * crit);
    }
}

BattleData GrowthData() {
    BattleData d;
    AddHeroKind(d, {Heroes::Tank, Role::Tank, 300, 10, 1});
    AddHeroKind(d, {Heroes::Ranger, Role::RangeDamager, 100, 20, 2});
    // Level 0 counts as well; level 2 has no entry and adds nothing.
    d.heroParametersByUpgradeOptions.heroUpgrades.push_back(
        {Heroes::Tank, {{0, 1, 10}, {1, 2, 20}, {3, 4, 40}, {5, 8, 80}}});
    return d;
}

TEST(Power, CardLevelGrowthSumsTheTableUpToTheLevel) {
    const BattleData d = GrowthData();
    struct Case {
        Heroes hero;
        int level;
        float damage, hp;
    };
    for (const Case& c :
         {Case{Heroes::Tank, 1, 3, 30}, Case{Heroes::Tank, 2, 3, 30}, Case{Heroes::Tank, 4, 7, 70},
          Case{Heroes::Tank, 15, 15, 150}, Case{Heroes::Ranger, 7, 0, 0}}) {
        SCOPED_TRACE(std::string(EnumName(c.hero)) + " level " + std::to_string(c.level));
        float damage = -1, hp = -1;
        Tools::GetBaseParametersDeltasByLevel(d.heroParametersByUpgradeOptions, c.hero, c.level, damage, hp);
        EXPECT_FLOAT_EQ(damage, c.damage);
        EXPECT_FLOAT_EQ(hp, c.hp);
    }
}

TEST(Power, CardLevelPowerUsesTheGrownValuesAndNoMergeGrowth) {
    BattleData d = GrowthData();
    // The blue template's record is the one that counts.
    UnitsOptions stronger = Options("Units/TankBig", 1000, 10, 1, 1.5f, 2);
    d.unitsOptions[stronger.name] = stronger;
    d.templates.templates["TankBlue"].unitsOptions = stronger.name;
    EXPECT_FLOAT_EQ(Tools::GetUnitPowerByMetaLevel(d, Heroes::Tank, 4), (10 + 7) * 1.0f * (1000 + 70));
    EXPECT_FLOAT_EQ(Tools::GetUnitPowerByMetaLevel(d, Heroes::Ranger, 9), 20 * 2.0f * 100);
    EXPECT_FLOAT_EQ(Tools::GetUnitPowerByMetaLevel(d, Heroes::Giant, 1), 0);  // not in the catalogue

    // A deck is weighed with all its kinds at one level, whatever the entries say.
    const std::vector<HeroesInfoForCore> deck = {{Heroes::Tank, 9}, {Heroes::Ranger, 3}};
    EXPECT_FLOAT_EQ(Tools::GetMetaDeckPower(d, deck, 4),
                    Tools::GetUnitPowerByMetaLevel(d, Heroes::Tank, 4) +
                        Tools::GetUnitPowerByMetaLevel(d, Heroes::Ranger, 4));
}

TEST(Power, HighestCardLevelIsTheTablesTop) {
    const BattleData d = GrowthData();
    EXPECT_EQ(Tools::GetHighestCardLevel(d, Heroes::Tank), 5);
    EXPECT_EQ(Tools::GetHighestCardLevel(d, Heroes::Ranger), 1);  // no table: nothing to grow into
}

// The data checker sizes the opponent's brackets with its own copy of the card-level measure; on
// the shipped data the two must agree, or a bracket it accepts could still be out of reach.
TEST(Power, ShippedDataCheckerAgreesWithTheOpponentsMeasure) {
    engine::AssetProvider assets(QB_SOURCE_DATA_DIR);
    DataErrors errors;
    auto data = LoadBattleData(assets, errors);
    ASSERT_TRUE(data) << (errors.empty() ? "" : errors.all().front().ToString());
    for (const auto& h : data->gameOptions.allHeroesTransforms)
        for (int level = 1; level <= kHighestCardLevel; ++level)
            EXPECT_FLOAT_EQ(Tools::GetUnitPowerByMetaLevel(*data, h.hero, level),
                            HeroPowerAtCardLevel(*data, h.hero, level))
                << EnumName(h.hero) << " level " << level;
}

}  // namespace
}  // namespace qb::testing
