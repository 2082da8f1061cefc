// The match's pieces as the rest of the battle reaches them: the context's pointers, the board
// list's removal rule, and the economy's price table and balances.
#include <gtest/gtest.h>

#include "battle_fixture.h"

using namespace qb;
using namespace qb::testing;

TEST(MatchPieces, TheContextReachesTheControllersPiecesAndASecondControllerChangesNothing) {
    BattleFixture f;
    // The next line goes through f.scene, so a failed build has to end the test here.
    ASSERT_TRUE(f.built) << f.buildError;
    BattleContext& ctx = f.scene->ctx;
    EXPECT_EQ(ctx.game, &f.game());
    EXPECT_EQ(ctx.match, &f.game().match());
    EXPECT_EQ(ctx.economy, &f.game().economy());
    EXPECT_EQ(ctx.field, &f.game().field());

    // One controller per battle: another one removes itself and leaves the context alone.
    f.world().CreateObject("GameManager")->AddComponent<GameManager>(&ctx);
    // The second controller joins before Start, and two frames run before the pointers are
    // compared again, so an overwrite during start-up or the first updates would show.
    f.Start();
    f.Step(2);
    EXPECT_EQ(ctx.game, &f.game());
    EXPECT_EQ(ctx.match, &f.game().match());
    EXPECT_EQ(ctx.economy, &f.game().economy());
    EXPECT_EQ(ctx.field, &f.game().field());
    EXPECT_TRUE(f.game().Started());
    EXPECT_GT(f.game().match().TimeFromStart(), 0);
}

TEST(MatchPieces, ABoardEntryIsRemovedByTemplateFromTheEndOfItsSideOnly) {
    BattleFixture f;
    f.Start();
    FieldLists& field = f.game().field();
    const ObjectTemplate* tank = f.data.templates.Find("TankBlue");
    const ObjectTemplate* soldier = f.data.templates.Find("SoldierBlue");
    const ObjectTemplate* dummy = f.data.templates.Find("DummyBlue");
    struct Case {
        const ObjectTemplate* removed;
        std::vector<int> levelsLeft;  // of blue's list, in order
    };
    // The levels are distinct and so tell which entry went: of blue's {1, 2, 3} the tank request
    // takes 3, not 1, and the dummy, which is not listed, takes nothing.
    for (const Case& c : {Case{tank, {1, 2}}, Case{soldier, {1, 3}}, Case{dummy, {1, 2, 3}}}) {
        // The lists outlive a case, so both are emptied first. Asking for the last entry's own
        // template takes off that entry, as the search runs from the end; a call that removed
        // nothing would loop forever.
        for (Team team : {Team::blue, Team::red})
            while (!field.FieldUnitList(team).empty())
                field.RemoveFromListByTransform(team, field.FieldUnitList(team).back().unitTransform);
        field.AddFieldUnit(Team::blue, {tank, {}, 1});
        field.AddFieldUnit(Team::blue, {soldier, {}, 2});
        field.AddFieldUnit(Team::blue, {tank, {}, 3});
        field.AddFieldUnit(Team::red, {tank, {}, 4});
        field.RemoveFromListByTransform(Team::blue, c.removed);
        std::vector<int> levels;
        for (const GameUnit& u : field.FieldUnitList(Team::blue)) levels.push_back(u.level);
        EXPECT_EQ(levels, c.levelsLeft) << c.removed->name;
        // Red holds a tank too, so a removal that ignored the side could show here. The size is
        // asserted because the next line reads entry 0.
        ASSERT_EQ(field.FieldUnitList(Team::red).size(), 1u) << "the other side's list stays";
        EXPECT_EQ(field.FieldUnitList(Team::red)[0].level, 4);
    }
}

TEST(MatchPieces, CastlePricesFollowTheCostTableAndBalancesNeverGoNegative) {
    BattleFixture f;  // costs 100, 200, 300, 400
    f.Start();
    MatchEconomy& economy = f.game().economy();
    struct Case {
        int level;
        std::optional<int> price;
    };
    // Level n reads the nth cost, so 2 gives 200. Levels 0 and 5 fall outside the four entries and
    // give no price at all.
    for (Case c : {Case{0, std::nullopt}, Case{1, 100}, Case{2, 200}, Case{4, 400}, Case{5, std::nullopt}})
        EXPECT_EQ(economy.CastleUpgradePrice(c.level), c.price) << c.level;

    struct Balance {
        int set, kept;
    };
    // A negative amount is stored as zero: setting -30 reads back as 0.
    for (Balance b : {Balance{250, 250}, Balance{0, 0}, Balance{-30, 0}}) {
        economy.SetMana(Team::red, b.set);
        EXPECT_EQ(economy.Mana(Team::red), b.kept) << b.set;
    }
}
