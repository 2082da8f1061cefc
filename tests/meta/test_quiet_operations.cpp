// A session of several fights says its one-time lines once: the tutorial's completion at the
// first meta load only, and the player's display name sent to the leaderboard once, not after
// every fight.
#include <gtest/gtest.h>

#include "meta_fixture.h"
#include "play_process.h"
#include "support/local_services.h"

namespace qb {
namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(QuietOperations, ASessionOfManyFightsSaysItsOneTimeLinesOnce) {
    test::TempDir dir;
    auto services = test::StartLocalServices(dir.path(), 4);
    auto profile = dir / "profile";
    const std::string url = "http://127.0.0.1:" + std::to_string(services->Port());
    pid_t run = test::StartPlay(profile, {"--services", url, "--autoplay", "--skip-tutorial"},
                                dir / "run.log", {}, true);
    ASSERT_GT(run, 0);
    ASSERT_TRUE(test::WaitFor(
        [&] {
            auto s = test::StoredSave(profile);
            return !s.is_null() && s.value("fightCount", 0) >= 4;
        },
        60));
    ::kill(run, SIGTERM);
    EXPECT_EQ(test::Wait(run), 0);
    const std::string log = test::ReadText(dir / "run.log");
    EXPECT_EQ(Count(log, "Tutorial completed"), 1u);
    EXPECT_EQ(Count(log, "Set display name: "), 2u) << "asked once, answered once";
    EXPECT_GE(Count(log, "Set score for:"), 4u) << "the rating still goes after every fight";
}

}  // namespace
}  // namespace qb
