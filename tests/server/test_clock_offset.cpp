// The operator's clock offset: the game reads a later (or earlier) time, the accounts do not notice.
#include <gtest/gtest.h>

#include "server/clock_offset.h"
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

struct OffsetCase {
    const char* text;
    std::optional<int64_t> seconds;
};

TEST(ClockOffset, ParsesWrittenOffsets) {
    const OffsetCase cases[] = {
        {"0", 0},
        {"1d6h", 86400 + 6 * 3600},
        {"6d", 6 * 86400},
        {"90m", 90 * 60},
        {"45s", 45},
        {"2d3h4m5s", 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        {"-2d", -2 * 86400},
        {"+1h", 3600},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12", std::nullopt},     // no unit
        {"1x", std::nullopt},     // unknown unit
        {"6h1d", std::nullopt},   // units out of order
        {"1d1d", std::nullopt},   // a unit twice
        {"d", std::nullopt},      // no number
        {"1d 6h", std::nullopt},  // a space
        {"4000d", std::nullopt},  // more than ten years
        {"9999999999d", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ParseClockOffset(c.text, &error), c.seconds) << c.text;
        if (!c.seconds) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    EXPECT_EQ(FormatClockOffset(86400 + 6 * 3600), "+1d6h");
    EXPECT_EQ(FormatClockOffset(-45), "-45s");
}

class OffsetServerTest : public ServerTest {
protected:
    ServerOptions Options() override {
        ServerOptions options = ServerTest::Options();
        options.service.clock_offset = 86400 + 6 * 3600;
        return options;
    }
};

TEST_F(OffsetServerTest, TheGameReadsTheShiftedTimeWhileTokensKeepTheRealClock) {
    now_ = 1'700'000'000;
    auto time = api_->Get("/v1/time");
    ASSERT_EQ(time.status, 200);
    EXPECT_EQ(time.body["unix"], 1'700'000'000 + 86400 + 6 * 3600);
    // A token issued now lives its hour of real time, not an hour of the shifted clock.
    Player p = SignInAnonymously();
    now_ = 1'700'000'000 + 3000;
    EXPECT_EQ(api_->Get("/v1/account", p.access).status, 200);
    now_ = 1'700'000'000 + 3700;
    EXPECT_EQ(api_->Get("/v1/account", p.access).status, 401);
}

}  // namespace
}  // namespace qb::server::testing
