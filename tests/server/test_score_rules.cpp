// Ratings move by the league table, one fight at a time: a score further from the last stored one
// than the fights since could carry it is refused and logged, and never reaches the board.
#include <spdlog/sinks/ringbuffer_sink.h>

#include "server/score_rules.h"
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

ScoreRules ShippedRules() {
    std::string error;
    auto rules =
        LoadScoreRules(std::string(QB_TEST_SOURCE_DIR) + "/data/Options/Meta/RatingOptions.json", error);
    EXPECT_TRUE(rules) << error;
    return rules.value_or(ScoreRules{});
}

TEST(ScoreRules, TheReachOfSomeFightsFollowsTheShippedLeagues) {
    ScoreRules rules = ShippedRules();
    struct Case {
        int64_t from, fights, low, high;
    } cases[] = {
        {0, 1, 0, 30},               // a loss at 0 changes nothing
        {290, 1, 280, 320},          // Mud: +30 / -10
        {300, 1, 276, 320},          // Straw: +20 / -24, the loss lands back in Mud
        {0, 10, 0, 300},             // ten wins at +30
        {2600, 1, 2579, 2615},       // Crown: +15 / -21
        {100000, 5, 99895, 100015},  // past the last league's top a win changes nothing more
        {5, 3, -5, 95},              // losses run below 0, then nothing changes them
    };
    for (const auto& c : cases) {
        auto [low, high] = rules.Reach(c.from, c.fights);
        EXPECT_EQ(low, c.low) << c.from << " after " << c.fights;
        EXPECT_EQ(high, c.high) << c.from << " after " << c.fights;
    }
    // However long the gap, the top of the table bounds it, and the count does not overflow.
    auto [low, high] = rules.Reach(0, int64_t{1} << 60);
    EXPECT_LE(high, 100015);
    EXPECT_GE(low, -24);
    EXPECT_EQ(rules.FightsIn(0), 1);
    EXPECT_EQ(rules.FightsIn(59), 3);
}

class PlausibleScoreTest : public OnEveryStorage<> {
protected:
    ServerOptions Options() override {
        ServerOptions options = ServerTest::Options();
        options.service.score_rules = ShippedRules();
        options.service.score_rules->min_fight_seconds = 20;
        return options;
    }
    Reply Score(const Player& p, int64_t value) {
        return api_->Post("/v1/backend/statistics",
                          {{"statistics", {{{"name", "PlayerScore"}, {"value", value}}}}}, p.ticket);
    }
};
QB_ON_EVERY_STORAGE(PlausibleScoreTest);

TEST_P(PlausibleScoreTest, AScoreNoFightsCouldReachIsRefusedLoggedAndKeptOffTheBoard) {
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    spdlog::default_logger()->sinks().push_back(log);
    Player honest = SignInAnonymously();
    BackendLogin(honest);
    ASSERT_EQ(Score(honest, 30).status, 200);  // one win

    Player cheat = SignInAnonymously();
    BackendLogin(cheat);
    auto refused = Score(cheat, 2147483647);
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.body["code"], "implausible_score");
    bool logged = false;
    for (const auto& line : log->last_formatted())
        logged |= line.find("implausible score refused") != std::string::npos;
    EXPECT_TRUE(logged);
    spdlog::default_logger()->sinks().pop_back();

    auto top = api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=10", honest.ticket);
    ASSERT_EQ(top.status, 200);
    ASSERT_EQ(top.body["entries"].size(), 1u) << top.body.dump();
    EXPECT_EQ(top.body["entries"][0]["stat_value"], 30);
    EXPECT_TRUE(api_->Get("/v1/backend/statistics", cheat.ticket).body["statistics"].empty());

    // Two wins in the time of one fight are as impossible; one loss is not.
    EXPECT_EQ(Score(honest, 90).status, 422);
    EXPECT_EQ(Score(honest, 20).status, 200);
    // Hours later the rating may have climbed far, but never past what the fights could give.
    now_ += 20 * 3600;
    EXPECT_EQ(Score(honest, 2147483647).status, 422);
    EXPECT_EQ(Score(honest, 100001).status, 422);
    EXPECT_EQ(Score(honest, 1500).status, 200);
    // Other statistics are not ratings and take any 32-bit value.
    EXPECT_EQ(api_->Post("/v1/backend/statistics",
                         {{"statistics", {{{"name", "Wins"}, {"value", 2147483647}}}}}, honest.ticket)
                  .status,
              200);
}

}  // namespace
}  // namespace qb::server::testing
