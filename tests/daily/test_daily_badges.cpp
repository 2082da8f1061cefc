// The red dots the days put on the meta buttons: every source of the meta game registered with
// the session's registry, and the login track, the daily tasks, the season road and the free
// offer lighting their buttons and tabs exactly while something waits.
#include <algorithm>

#include "daily/daily_fixture.h"

namespace qb::test {
namespace {

class DailyBadges : public DailyTest {
protected:
    // The registry as the meta scene leaves it after a frame.
    bool Dot(MetaButton b) {
        s.badges.Refresh();
        return s.badges.HasBadge(b);
    }
};

TEST_F(DailyBadges, EverySourceOfTheMetaGameIsRegistered) {
    std::vector<std::string> sources = s.badges.Sources();
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::string>{"dailyLogin", "dailyTasks", "freeOffer", "seasonRoad",
                                                 "trophyRoad", "upgradableCards"}));
}

TEST_F(DailyBadges, TheDaysLightTheirButtonsWhileSomethingWaits) {
    // Before the server's time is known nothing of the days can be claimed.
    EXPECT_FALSE(Dot(MetaButton::FreeOffer));
    EXPECT_FALSE(Dot(MetaButton::DailyLogin));

    // The first day: a login reward and a free offer wait.
    Save save;
    save.isNewby = false;
    save.currentSeasonPointsBank = 200;
    LoadAt(save, kMidnight + 5000);
    ASSERT_TRUE(s.daily.LoginClaimable());
    EXPECT_TRUE(Dot(MetaButton::DailyLogin));
    EXPECT_TRUE(Dot(MetaButton::FreeOffer));
    EXPECT_TRUE(s.badges.HasBadge(TabOf(MetaButton::FreeOffer)));
    EXPECT_EQ(s.daily.TakeFreeOffer(0), DealResult::Done);
    EXPECT_FALSE(Dot(MetaButton::FreeOffer));
    EXPECT_EQ(s.daily.login.Claim(1), ClaimResult::Claimed);
    EXPECT_FALSE(Dot(MetaButton::DailyLogin));

    // Taking the offer did a task: its dot shows until the done tasks are claimed.
    ASSERT_TRUE(s.daily.TasksClaimable());
    EXPECT_TRUE(Dot(MetaButton::DailyTasks));
    EXPECT_TRUE(s.badges.HasBadge(CurrentScreen::Fight));
    for (int round = 0; s.daily.TasksClaimable(); ++round) {
        ASSERT_LT(round, 10);
        for (const auto& task : data.tasks.dailyTasks) s.daily.tasks.Claim(task.uid);
    }
    EXPECT_FALSE(Dot(MetaButton::DailyTasks));

    // The season road: claimed up to where the points reach, then the next level reached.
    const auto& road = s.season.seasonOptions.seasonRoad;
    ASSERT_FALSE(road.empty());
    for (int level = 1; level <= int(road.size()); ++level) s.season.Claim(level);
    s.daily.Update();
    ASSERT_FALSE(s.daily.SeasonClaimable());
    EXPECT_FALSE(Dot(MetaButton::SeasonRoad));
    const float points = s.resources.Get(CurrencyType::seasonPoints);
    size_t next = 0;
    while (next < road.size() && float(road[next].seasonPoints) <= points) ++next;
    ASSERT_LT(next, road.size());
    s.resources.ChangeValue(CurrencyType::seasonPoints, float(road[next].seasonPoints) - points);
    s.daily.Update();
    ASSERT_TRUE(s.daily.SeasonClaimable());
    EXPECT_TRUE(Dot(MetaButton::SeasonRoad));
    EXPECT_EQ(s.season.Claim(int(next) + 1), ClaimResult::Claimed);
    EXPECT_FALSE(Dot(MetaButton::SeasonRoad));
}

}  // namespace
}  // namespace qb::test
