// Determinism of whole matches: a replay of the bot's actions ends in the same state, and a batch
// gives the same results whatever the number of workers.
#include <gtest/gtest.h>

#include "battle/batch_runner.h"
#include "battle/match_runner.h"
#include "engine/assets.h"
#include "engine/log.h"

using namespace qb;

namespace {
const BattleData& Shipped() {
    static const BattleData data = [] {
        engine::AssetProvider assets(QB_TEST_SOURCE_DIR "/data");
        DataErrors errors;
        auto d = LoadBattleData(assets, errors);
        EXPECT_TRUE(d) << (errors.empty() ? "" : errors.all()[0].ToString());
        return d ? *d : BattleData{};
    }();
    return data;
}
}  // namespace

TEST(Replay, PlayingBackTheRecordedActionsEndsInTheSameState) {
    engine::log::SetLevel(engine::log::Level::Warn);
    MatchOptions o;
    o.seed = 11;
    BlueActionLog log;
    o.record = &log;
    MatchReport recorded = RunMatch(Shipped(), o);
    ASSERT_GT(log.actions.size(), 10u);

    // Through the file format, as the replay command reads it.
    std::vector<BlueAction> actions;
    for (const auto& a : log.actions) {
        std::string error;
        auto back = BlueAction::FromJson(nlohmann::json::parse(a.ToJson().dump()), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, a);
        actions.push_back(*back);
    }
    MatchOptions replay;
    replay.seed = 11;
    replay.replay = &actions;
    MatchReport played = RunMatch(Shipped(), replay);
    EXPECT_EQ(played.replayFailures, 0u);
    EXPECT_EQ(played.stateHash, recorded.stateHash);
    EXPECT_EQ(played.result, recorded.result);
    EXPECT_EQ(played.blueMerges, recorded.blueMerges);

    // A different seed with the same actions is a different match.
    replay.seed = 12;
    EXPECT_NE(RunMatch(Shipped(), replay).stateHash, recorded.stateHash);
}

TEST(Replay, MalformedActionsAreRefusedWithAReason) {
    for (const char* text : {R"([1])", R"([1, "jump"])", R"([1, "drag", 0, 1, 2, "moon", 0])",
                             R"({"frame": 1})", R"([-1, "buy"])"}) {
        std::string error;
        EXPECT_FALSE(BlueAction::FromJson(nlohmann::json::parse(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Batch, SameResultsForAnyNumberOfWorkers) {
    engine::log::SetLevel(engine::log::Level::Warn);
    MatchOptions o;
    o.seed = 100;
    auto one = RunBatch(Shipped(), o, 6, 1);
    auto three = RunBatch(Shipped(), o, 6, 3);
    ASSERT_EQ(one.size(), 6u);
    for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].ToJson().dump(), three[i].ToJson().dump()) << i;
    EXPECT_EQ(Summarize(one, 180).ToJson().dump(), Summarize(three, 180).ToJson().dump());
    // Match i is the single match of seed S + i.
    MatchOptions single = o;
    single.seed = 103;
    EXPECT_EQ(RunMatch(Shipped(), single).stateHash, one[3].stateHash);
}
