// Two battles side by side on one thread, stepped in turns, end exactly as each does alone:
// nothing of a battle lives outside its own scene and context.
#include <gtest/gtest.h>

#include "battle/battle_scene.h"
#include "engine/log.h"
#include "game/match_runner.h"
#include "support/shipped_data.h"

using namespace qb;

TEST(TwoBattles, SteppedInTurnsOnOneThreadEachEndsAsItDoesAlone) {
    engine::log::SetLevel(engine::log::Level::Warn);
    MatchOptions a, b;
    a.seed = 31;
    b.seed = 32;
    b.rating = 900;
    b.blueDeck = {{Heroes::Ranger, 2}, {Heroes::Tank, 1}};
    const MatchReport aloneA = RunMatch(test::ShippedBattleData(), a);
    const MatchReport aloneB = RunMatch(test::ShippedBattleData(), b);
    ASSERT_NE(aloneA.stateHash, aloneB.stateHash);

    HeadlessMatch first(test::ShippedBattleData(), a), second(test::ShippedBattleData(), b);
    std::string error;
    ASSERT_TRUE(first.Build(&error)) << error;
    ASSERT_TRUE(second.Build(&error)) << error;
    // Each battle reaches its own match controller.
    EXPECT_EQ(first.scene().ctx.game, first.scene().game);
    EXPECT_EQ(second.scene().ctx.game, second.scene().game);
    ASSERT_NE(first.scene().game, nullptr);
    ASSERT_NE(second.scene().game, nullptr);
    bool more = true;
    while (more) {
        const bool one = first.Step();
        const bool two = second.Step();
        more = one || two;
    }
    const MatchReport togetherA = first.Report(), togetherB = second.Report();
    EXPECT_EQ(togetherA.stateHash, aloneA.stateHash);
    EXPECT_EQ(togetherA.blueMerges, aloneA.blueMerges);
    EXPECT_EQ(togetherA.result, aloneA.result);
    EXPECT_EQ(togetherB.stateHash, aloneB.stateHash);
    EXPECT_EQ(togetherB.blueMerges, aloneB.blueMerges);
    EXPECT_EQ(togetherB.result, aloneB.result);
    EXPECT_GT(togetherA.blueMerges + togetherB.blueMerges, 0) << "both boards merged their cards";
}
