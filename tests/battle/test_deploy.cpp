// Deployment: the field point under the pointer, the half-field clamps, what a deployed hero
// carries, and the placing abilities.
#include <gtest/gtest.h>

#include "test_board_fixture.h"

using namespace qb;
using namespace qb::boardtest;

// Blue may land where z is at most 0 and red where z is at least 0. Each team has one drop past
// the line, which is cut to z = 0, and one in its own half, which stays put; x is not limited
// here.
TEST(Deploy, ADropBeyondTheMiddleLineLandsOnIt) {
    struct Case {
        Team team;
        engine::Vec3 drop;
        engine::Vec3 landed;
    };
    for (Case c : {Case{Team::blue, {2, 0, 9}, {2, 0, 0}}, Case{Team::blue, {-3, 0, -4}, {-3, 0, -4}},
                   Case{Team::red, {1, 0, -7}, {1, 0, 0}}, Case{Team::red, {-1, 0, 5}, {-1, 0, 5}}}) {
        BoardFixture f;
        const ObjectTemplate* t = f.data.templates.Find(Name(Heroes::Tank, c.team));
        // The spawner takes a screen point and turns it back into a field point. That round trip
        // costs some precision, hence the tolerance on x and z.
        engine::GameObject* go = f.deployer().HeroSpawner(*t, f.ScreenOf(c.drop), 1, 0, c.team);
        const engine::Vec3 p = go->position();
        EXPECT_NEAR(p.x, c.landed.x, 1e-3);
        EXPECT_EQ(p.y, 0);
        EXPECT_NEAR(p.z, c.landed.z, 1e-3);
    }
}

// The same limit, reached by dragging a card. Here x has gone through the screen and back and is
// compared loosely, while z is the limit itself and must be exactly 0.
TEST(Deploy, ABlueCardDroppedDeepInTheRedHalfIsReleasedOnTheMiddleLine) {
    BoardFixture f;
    UIHero* card = f.Card(6, Heroes::Tank, 2);
    f.DragTo(*card, f.ScreenOf({-2.5f, 0, 10}), f.board().field);
    ASSERT_EQ(f.game().field().UnitList(Team::blue).size(), 1u);
    const engine::Vec3 p = f.game().field().UnitList(Team::blue)[0]->GetUnitPosition();
    EXPECT_NEAR(p.x, -2.5f, 1e-3);
    EXPECT_EQ(p.z, 0);
}

// The order of the three calls matters: the deployer remembers the last point it found, so the sky
// gives the origin at first and the point just seen afterwards.
TEST(Deploy, APointerAboveTheHorizonUsesTheLastFieldPoint) {
    BoardFixture f;
    const engine::Vec3 sky{360, -5000, 0};
    EXPECT_EQ(f.deployer().PositionConverterByCam(sky), (engine::Vec3{0, 0, 0}));
    const engine::Vec3 seen = f.deployer().PositionConverterByCam(f.ScreenOf({3, 0, -5}));
    EXPECT_NEAR(seen.x, 3, 1e-3);
    EXPECT_EQ(f.deployer().PositionConverterByCam(sky), seen);
}

TEST(Deploy, AReleasedCardCarriesItsLevelsRowAndTheBlueBonusesOnly) {
    // This is the blue deck; its Tank entry is where the card level 4 checked below comes from.
    BoardFixture f({{Heroes::Ranger, 1}, {Heroes::Tank, 4}});
    // The White faction's parameter is the all-damage bonus.
    f.scene->ctx.setup.factionInfo = {{Faction::White, Params::AllDmg, 1}};
    // A bonus of 50 means half as much again, so the base damage of 20 becomes 30. It is set for
    // blue alone, and red must stay at 20.
    f.game().match().SetMetaParameters(Team::blue, {{Params::AllDmg, 50}});
    f.game().match().SetHeroDeckData(Team::red, {{Heroes::Tank, 2}});
    UIHero* card = f.Card(9, Heroes::Tank, 3);  // row 2
    f.DragTo(*card, f.ScreenOf({0, 0, -3}), f.board().field);
    Hero* red = f.Deploy(Heroes::Tank, Team::red, {0, 0, 3}, 2, 1);

    ASSERT_EQ(f.game().field().UnitList(Team::blue).size(), 1u);
    // Card level 4, merge level 3 and row 2 are all different, so a mix-up between them would
    // show.
    Hero* blue = f.game().field().UnitList(Team::blue)[0]->gameObject()->GetComponent<Hero>();
    EXPECT_EQ(blue->mergeLevel, 3);
    EXPECT_EQ(blue->slotRow, 2);
    EXPECT_EQ(blue->heroLevel, 4);
    EXPECT_FLOAT_EQ(blue->parameters->dmg, 20 * 1.5f);  // before it enters play
    EXPECT_EQ(blue->parameters->team, Team::blue);
    EXPECT_EQ(red->heroLevel, 2);
    EXPECT_FLOAT_EQ(red->parameters->dmg, 20);
    EXPECT_EQ(red->parameters->team, Team::red);
    EXPECT_EQ(red->gameObject()->yaw(), 180);

    ASSERT_EQ(f.game().field().GroundHeroUnitList(Team::blue).size(), 1u);
    // The level in this list is the merge level, 3, and not the card level, 4.
    EXPECT_EQ(f.game().field().GroundHeroUnitList(Team::blue)[0].level, 3);
    ASSERT_EQ(f.game().field().GroundHeroUnitList(Team::red).size(), 1u);
    EXPECT_EQ(f.game().field().GroundHeroUnitList(Team::red)[0].level, 2);
    EXPECT_TRUE(f.game().field().FieldUnitList(Team::blue).empty());
    // Only the player's releases count in the daily statistics.
    EXPECT_EQ(f.session.statistics.Get(InGameStat::release_n_times), 1);
    // The deployer counts the releases of both sides, each on its own.
    EXPECT_EQ(f.deployer().blueReleases, 1);
    EXPECT_EQ(f.deployer().redReleases, 1);
}

// The blow takes the listed damage times the merge level. A Rare Giant of merge level 2 takes 2 x
// 30 and leaves 940 of 1000; a Common one takes nothing, and neither does a Tank, even when Rare.
TEST(Deploy, OnlyHeroesThatAreNotCommonDealADeploymentBlow) {
    struct Case {
        Heroes hero;
        Rarity rarity;
        float damage;  // per merge level
    };
    for (Case c : {Case{Heroes::Giant, Rarity::Common, 0}, Case{Heroes::Giant, Rarity::Rare, 30},
                   Case{Heroes::Manacula, Rarity::Mythic, 15}, Case{Heroes::Tank, Rarity::Rare, 0}}) {
        BattleData d = BoardBattleData();
        // Changed before the data is moved into the fixture, and only in the blue template, which
        // is the one deployed.
        d.templates.templates[Name(c.hero, Team::blue)].rarity = c.rarity;
        BoardFixture f({{c.hero, 1}}, std::move(d));
        // Dropped 1.5 in front of the red tower, with a red unit at 1 and another far away.
        Unit* near = f.Dummy(Team::red, {4.5f, 0, 7});
        Unit* far = f.Dummy(Team::red, {0, 0, 0});
        IUnit* tower = f.game().field().MainTargets(Team::red)[1];
        // Noted beforehand, because the blow must leave the tower's hit points as they were.
        const float towerHp = tower->parameters->hp;

        // No step follows: the blow is dealt during the deployment itself.
        f.Deploy(c.hero, Team::blue, {4.5f, 0, 8}, 2);

        EXPECT_FLOAT_EQ(near->parameters->hp, 1000 - 2 * c.damage)
            << EnumName(c.hero) << " " << EnumName(c.rarity);
        EXPECT_FLOAT_EQ(far->parameters->hp, 1000);
        EXPECT_FLOAT_EQ(tower->parameters->hp, towerHp);
    }
}
