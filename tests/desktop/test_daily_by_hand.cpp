// The days played by hand in the window: the first login reward taken from the login track and
// the "open the game" task claimed from the daily tasks panel, each by a click on the fight
// screen's button and one on the reward, each reaching the saved profile and putting its red dot
// out.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

class DailyByHand : public DesktopGame {
protected:
    // A profile past the tutorial whose login track has started: headless runs with the
    // in-process services, which give the game its server clock. The clock comes when the
    // services answer, so on a loaded machine a short run may end before: run again.
    void MakeProfileWithItsFirstDay() {
        for (int run = 0; run < 5 && Profile().value("lastLoginDayDateTimestamp", 0LL) == 0; ++run) {
            const std::string cmd = bin.string() +
                                    " play --headless --skip-tutorial --frames 1500 --profile-dir " +
                                    profile.string() + " > " + (dir / "first_run.txt").string() + " 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        }
        const json saved = Profile();
        ASSERT_TRUE(saved.value("isTutorialCompleted", false));
        ASSERT_NE(saved.value("lastLoginDayDateTimestamp", 0LL), 0LL) << "the login track did not start";
        ASSERT_EQ(saved.value("claimedDayNumber", -1), 0);
    }
    bool Dot(const std::string& button) const { return Element(button + "/NotificationRed").has_value(); }
    bool TaskClaimed(int uid) const {
        const json saved = Profile();
        if (!saved.contains("claimedDailyTaskRewardIds")) return false;
        const auto& ids = saved["claimedDailyTaskRewardIds"];
        return std::find(ids.begin(), ids.end(), uid) != ids.end();
    }
};

TEST_F(DailyByHand, TheFirstLoginRewardAndAFinishedTaskAreClaimedByClicks) {
    MakeProfileWithItsFirstDay();
    const float gold = Profile().value("currency_soft_core", 0.0f);
    StartGame();
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("DailyLoginButton"); }, 90)) << Log();
    // Day 1 waits: the login button and the fight tab carry the dot.
    ASSERT_TRUE(WaitFor([&] { return Dot("DailyLoginButton") && Dot("TabFight"); }, 20)) << Log();

    // A new UTC day between the two runs opens the track by itself; else the button does.
    if (!Element("DailyLoginPopup")) Click("DailyLoginButton");
    ASSERT_TRUE(WaitFor([&] { return Element("LoginDay1/AvailableMark").has_value(); }, 10))
        << "the login track did not open\n"
        << Log();
    Click("LoginDay1");
    ASSERT_TRUE(WaitFor([&] { return Profile().value("claimedDayNumber", 0) == 1; }, 10))
        << "the claim did not reach the profile\n"
        << Log();
    EXPECT_GT(Profile().value("currency_soft_core", 0.0f), gold) << "day 1 gives gold";
    EXPECT_TRUE(WaitFor([&] { return Element("LoginDay1/ClaimMark").has_value(); }, 10));
    EXPECT_FALSE(Element("LoginDay2/AvailableMark")) << "day 2 waits for tomorrow";
    Click("DailyLoginPopupClose");
    ASSERT_TRUE(WaitFor([&] { return !Element("DailyLoginPopup"); }, 10));
    EXPECT_TRUE(WaitFor([&] { return !Dot("DailyLoginButton"); }, 10)) << "the login dot stayed";

    // The game was opened today: that task is done and its claim button takes the reward.
    ASSERT_TRUE(WaitFor([&] { return Dot("DailyTasksButton"); }, 10));
    Click("DailyTasksButton");
    ASSERT_TRUE(WaitFor([&] { return Pressable("ClaimTask1"); }, 10)) << "no claimable task\n" << Log();
    EXPECT_EQ(TextOf("DailyTask1/Description"), "Open the game");
    Click("ClaimTask1");
    ASSERT_TRUE(WaitFor([&] { return TaskClaimed(1); }, 10)) << "the task's claim did not reach the profile\n"
                                                             << Log();
    EXPECT_TRUE(WaitFor([&] { return !Element("DailyTask1"); }, 10)) << "a claimed task leaves the panel";
    Click("DailyTasksPanelClose");
    EXPECT_TRUE(WaitFor([&] { return !Dot("DailyTasksButton"); }, 10));
    game->Signal(SIGTERM);
    EXPECT_EQ(game->Wait(10).value_or(-1), 0);
}

}  // namespace
}  // namespace qb::desktop
