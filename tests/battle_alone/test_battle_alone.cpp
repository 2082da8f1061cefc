// The battle library on its own: this suite links qb_battle and nothing of the meta game or the
// tutorial, so a battle source that reached into either fails this build. A shipped match played
// here by the stand-in player runs to its result with no host and no guide.
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/battle_scene.h"
#include "battle/board/blue_bot.h"
#include "battle/game_manager.h"
#include "config/battle_data.h"
#include "engine/assets.h"
#include "support/shipped_data.h"

using namespace qb;

namespace {

struct Played {
    std::optional<Result> result;
    uint64_t hash = 0;
    int frames = 0;
};

Played Play(uint64_t seed, const MatchSetup& setup) {
    BattleScene scene(test::ShippedBattleData(), seed);
    scene.ctx.setup = setup;
    EXPECT_TRUE(scene.Build());
    scene.world.CreateObject("BlueBot")->AddComponent<BlueBot>(&scene.ctx, scene.board, seed);
    Played p;
    const int cap =
        int((test::ShippedBattleData().scene.endsInTimer + 60) / scene.world.clock.fixedDeltaTime);
    while (!scene.IsOver() && p.frames < cap) {
        scene.Step();
        ++p.frames;
    }
    p.result = scene.game->match().Outcome();
    p.hash = scene.game->StateHash();
    return p;
}

}  // namespace

TEST(BattleAlone, AMatchWithNoHostAndNoGuidePlaysToItsResultTheSameEachTime) {
    MatchSetup setup;
    setup.deck = test::ShippedBattleData().gameOptions.aiBaseDeck;
    setup.fightCount = 5;
    setup.rating = 300;
    const Played a = Play(3, setup);
    const Played b = Play(3, setup);
    ASSERT_TRUE(a.result);
    EXPECT_EQ(b.result, a.result);
    EXPECT_EQ(b.hash, a.hash);
    EXPECT_EQ(b.frames, a.frames);
}
