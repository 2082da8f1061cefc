// Sessions on either side of midnight UTC: every daily count goes to the day it happened on.
// The server's time is handed in by the test, late (as when the machine is busy and its first
// answer takes a while) or running across midnight in the middle of a battle.
#include <gtest/gtest.h>

#include "analytics/analytics.h"
#include "engine/preferences.h"
#include "game/game_app.h"
#include "meta/daily/day_clock.h"
#include "meta_fixture.h"

namespace qb {
namespace {

constexpr int64_t kMidnight = 1800144000;  // 2027-01-17 00:00 UTC
constexpr int kYesterdays = 500;           // far above what one session counts

struct Day {
    test::TempDir dir;
    std::unique_ptr<GameApp> app;
    bool known = false;
    int64_t start = 0;  // the server's time at frame 0; it runs with the frames
    std::vector<analytics::AnalyticsEvent> fightEnds;

    Day(int64_t storedDay) {
        Save s;
        s.isNewby = false;
        s.isTutorialCompleted = true;
        s.fightCount = 9;
        s.Name = "Mossy Crow 00042";
        s.lastLoginDayDateTimestamp = storedDay;
        s.daysLogin = 3;
        for (int i = 0; i < kInGameStatCount; ++i) s.dailyParams.push_back({InGameStat(i), kYesterdays});
        engine::PreferencesStore store(dir / kPreferencesFileName);
        store.SetString("Save", SaveToJson(s).dump());
        EXPECT_TRUE(store.Save());
        GameAppOptions o;
        o.dataDir = test::ShippedDataDir();
        o.profileDir = dir.path();
        o.autoplay = true;
        o.autoplayVillage = false;
        o.skipTutorial = true;
        o.autoplayFightDelay = 0;
        o.autoplayResultDelay = 0;
        app = std::make_unique<GameApp>(o);
        EXPECT_TRUE(app->Start());
        auto& session = app->session();
        // As with services that answer late: the day's time may still come.
        session.daily.serverTimeUnavailable = [] { return false; };
        session.deviceTime.serverTime = [this] { return known ? Now() : 0; };
        session.analytics.AddProvider([this](const analytics::AnalyticsEvent& e) {
            if (e.name == "fight_end") fightEnds.push_back(e);
        });
    }
    int64_t Now() const { return start + int64_t(app->frame() / 60); }
    void Step() {
        app->session().meta.currentServerTimestamp = known ? Now() : 0;
        app->Step();
    }
    template <typename Fn>
    bool StepUntil(Fn done, int budget = 60 * 60 * 20) {
        for (int i = 0; i < budget && !done(); ++i) Step();
        return done();
    }
    int Count(InGameStat s) { return app->session().statistics.Get(s); }
};

TEST(MidnightDays, JustAfterMidnightFightWaitsForTheDayAndTheBattleCountsOnTheNewDay) {
    Day day(kMidnight - kDaySeconds);  // the stored day is yesterday's
    day.start = kMidnight + 30;
    // The server's time is slow to come: the autoplay presses FIGHT and the fight waits.
    ASSERT_TRUE(day.StepUntil([&] { return day.app->session().meta.fightWaitsForDay; }, 60 * 60));
    day.StepUntil([] { return false; }, 60 * 3);
    EXPECT_EQ(day.app->battlesStarted(), 0) << "no battle before the day is known";
    EXPECT_EQ(day.app->CurrentSceneName(), kMetaSceneName);

    day.known = true;
    ASSERT_TRUE(day.StepUntil([&] { return day.fightEnds.size() == 1; }));
    ASSERT_TRUE(day.StepUntil([&] { return day.app->CurrentSceneName() == kMetaSceneName; }));
    EXPECT_FALSE(day.app->session().meta.fightWaitsForDay);
    EXPECT_EQ(day.app->session().daily.dayChanges(), 1);
    const auto& end = day.fightEnds.front().parameters;
    // Today's counts: the opening, the one battle, its merges and its win; nothing of yesterday's.
    EXPECT_EQ(day.Count(InGameStat::open_game), 1);
    EXPECT_EQ(day.Count(InGameStat::play_n_games), 1);
    EXPECT_EQ(day.Count(InGameStat::merge_n_times), end["countOfMerges"].get<int>());
    EXPECT_EQ(day.Count(InGameStat::win_n_games), end["result"] == "win" ? 1 : 0);
    EXPECT_GT(day.Count(InGameStat::release_n_times), 0);
    for (int i = 0; i < kInGameStatCount; ++i) EXPECT_LT(day.Count(InGameStat(i)), kYesterdays) << i;
    // The task of opening the game is there to claim (or claimed by the autoplay).
    bool openTask = false;
    for (const auto& t : day.app->session().daily.tasks.taskList)
        openTask |= t.task.stat == InGameStat::open_game && (t.isCompleted || t.isClaimed);
    EXPECT_TRUE(openTask);
}

TEST(MidnightDays, ABattleAcrossMidnightGivesItsCountsToTheDayEachHappenedOn) {
    Day day(kMidnight - kDaySeconds);  // the stored day is today's, ending at midnight
    day.known = true;
    day.start = kMidnight - 20;
    // Each merge as it lands, and when: the ones after midnight are the new day's.
    int mergesAfter = 0, last = kYesterdays;
    auto sub = day.app->session().onStatChanged.Subscribe([&](InGameStat s, int value) {
        if (s != InGameStat::merge_n_times) return;
        if (value == last + 1 && day.Now() >= kMidnight) ++mergesAfter;
        last = value;
    });
    ASSERT_TRUE(day.StepUntil([&] { return day.fightEnds.size() == 1; }));
    ASSERT_GE(day.Now(), kMidnight + 30) << "the battle ran across midnight";
    ASSERT_TRUE(day.StepUntil([&] { return day.app->CurrentSceneName() == kMetaSceneName; }));
    EXPECT_EQ(day.app->session().daily.dayChanges(), 1);
    ASSERT_GT(mergesAfter, 0);
    EXPECT_EQ(day.Count(InGameStat::merge_n_times), mergesAfter);
    // The battle began on the old day: it is not one of the new day's games.
    EXPECT_EQ(day.Count(InGameStat::play_n_games), 0);
    for (int i = 0; i < kInGameStatCount; ++i) EXPECT_LT(day.Count(InGameStat(i)), kYesterdays) << i;
}

}  // namespace
}  // namespace qb
