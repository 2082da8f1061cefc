/*
 * Tests timer formatting, the server-based clock and the watchdog that shows a popup when the
 * connection is lost. The clock tests replace the time sources or the stored timestamp, so exact
 * seconds can be checked without waiting. The watchdog tests build a small screen, step the world
 * frame by frame and look at which objects are active. Where real network replies matter, they
 * also sleep between frames, because stepping alone passes game time but hardly any real time.
 */
#include "online/check_connection.h"
#include "online_fixture.h"

namespace qb::online::testing {
namespace {

TEST(Countdown, FormatsPickTheirUnitsByTheLeadingNonZeroValue) {
    struct Case {
        int d, h, m, s;
        const char* four;
        const char* three;
    } cases[] = {
        {0, 0, 5, 7, "05m07s", "05m07s"},       {1, 3, 20, 9, "01d03h", "03h20m09s"},
        {0, 2, 0, 0, "02h00m00s", "02h00m00s"}, {12, 0, 0, 0, "12d00h", "00m00s"},
        {0, 0, 0, 0, "00m00s", "00m00s"},
    };
    for (const auto& c : cases) {
        // Each case is formatted with and without its days. For 1, 3, 20, 9 the first form shows
        // days and hours, "01d03h", while the second never sees the day and gives "03h20m09s".
        // With 12 days and nothing else the second form gets only zeros and falls back to
        // "00m00s".
        std::string text;
        SetFormattedTimer(text, c.d, c.h, c.m, c.s);
        EXPECT_EQ(text, c.four);
        SetFormattedTimer(text, c.h, c.m, c.s);
        EXPECT_EQ(text, c.three);
    }
}

using ServerTimeTest = OnlineTest;

TEST_F(ServerTimeTest, NewDayStartsAFullDayAfterTheLastLoginDay) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    ServerClock& clock = s.Clock();
    int64_t server = clock.currentServerTimestamp;
    ASSERT_NE(server, 0);
    // The limit is inclusive: 86399 seconds since the last login day is not yet a new day, and
    // 86400, exactly 24 hours, is.
    EXPECT_FALSE(clock.CheckForNewDay(server - 86399));
    EXPECT_TRUE(clock.CheckForNewDay(server - 86400));
    // Without server time there is never a new day.
    clock.currentServerTimestamp = 0;
    EXPECT_FALSE(clock.CheckForNewDay(server - 86400));
}

TEST_F(ServerTimeTest, CurrentTimeAdvancesWithGameTimeAfterTheFetch) {
    GameServices& s = NewDevice("phone");
    ServerClock& clock = s.Clock();
    double game = 10.0;
    // Game time is a local variable here, so frames stepped during the sign-in do not move it and
    // the fetch happens at exactly 10.0.
    clock.gameClock = [&] { return game; };
    clock.deviceClock = [] { return int64_t{1234}; };
    EXPECT_EQ(clock.GetCurrentTimestamp(), 1234);  // nothing fetched: the device clock

    SignedInAndSettled(s);
    int64_t fetched = clock.currentServerTimestamp;
    ASSERT_NE(fetched, 0);
    EXPECT_EQ(clock.GetCurrentTimestamp(), fetched);
    game += 1.0;
    EXPECT_EQ(clock.GetCurrentTimestamp(), fetched + 1);
    game += 59.5;
    // Game time is now 10 + 1 + 59.5 = 70.5. Its whole part is 60 above the 10 at the fetch, so
    // the half second does not show, while timeFromOpen keeps the full 70.5.
    EXPECT_EQ(clock.GetCurrentTimestamp(), fetched + 60);  // whole seconds of each clock
    EXPECT_FLOAT_EQ(clock.timeFromOpen, 70.5f);
}

class WatchdogTest : public OnlineTest {
protected:
    // The objects belong to the world; these are plain pointers that must not be used once the
    // root has been destroyed.
    struct Screen {
        engine::GameObject* root;
        engine::GameObject* popUp;
        engine::GameObject* retry;
        CheckConnection* watchdog;
    };
    Screen OpenScreen(GameServices& s) {
        auto& world = WorldOf(s);
        Screen screen;
        screen.root = world.CreateObject("Screen");
        screen.popUp = world.CreateObject("NoConnection", screen.root);
        screen.retry = world.CreateObject("Retry", screen.popUp);
        // The popup starts hidden, so a test that later finds it active knows the watchdog showed
        // it. The watchdog's fields are filled in after AddComponent but before a frame is
        // stepped.
        screen.popUp->SetActive(false);
        screen.watchdog = screen.root->AddComponent<CheckConnection>();
        screen.watchdog->services = &s;
        screen.watchdog->popUp = screen.popUp;
        screen.watchdog->_retryButton = screen.retry;
        return screen;
    }
    void Frames(GameServices& s, int n) {
        for (int i = 0; i < n; ++i) WorldOf(s).Step();
    }
};

TEST_F(WatchdogTest, OfflineScreenShowsThePopupAfterOneSecondAndRetryFollowsReachability) {
    GameServices& s = NewDevice("phone", "http://127.0.0.1:1");
    Run(s, s.Initialization());
    bool reachable = false;
    s.Reachability().overrideForTests = [&] { return reachable; };
    Screen screen = OpenScreen(s);

    // At 60 frames a second, 55 frames are about 0.92 s and the 10 more below make about 1.08 s,
    // so the two checks lie on either side of the one-second wait.
    Frames(s, 55);
    EXPECT_FALSE(screen.popUp->activeSelf()) << "the watchdog waits one second";
    Frames(s, 10);
    EXPECT_TRUE(screen.popUp->activeSelf());
    EXPECT_FALSE(screen.retry->activeSelf());
    reachable = true;
    Frames(s, 1);
    EXPECT_TRUE(screen.retry->activeSelf());
}

TEST_F(WatchdogTest, ADismissedPopupStaysAwayWhileTheScreenIsOpen) {
    GameServices& s = NewDevice("phone", "http://127.0.0.1:1");
    Run(s, s.Initialization());
    Screen screen = OpenScreen(s);
    Frames(s, 65);
    ASSERT_TRUE(screen.watchdog->Shown());
    screen.watchdog->Dismiss();
    // Well past the 65 frames that were enough to bring the popup up the first time, so a watchdog
    // that merely started its wait again would be caught.
    Frames(s, 120);
    EXPECT_FALSE(screen.popUp->activeSelf()) << "the player chose to play on offline";
    // The next screen tells the player again.
    Screen next = OpenScreen(s);
    Frames(s, 65);
    EXPECT_TRUE(next.watchdog->Shown());
}

TEST_F(WatchdogTest, PingsKeepThePopupHiddenAndAFailedPingShowsIt) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    Screen screen = OpenScreen(s);
    engine::log::Capture capture;
    for (int i = 0; i < 200; ++i) {
        WorldOf(s).Step();
        // Gives ping replies real time to arrive while the frames run. The 200 frames also go far
        // beyond the one-second wait, so a hidden popup means that the pings held it back.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(screen.popUp->activeSelf());
    server_->Stop();  // the services go away under a running game
    // Stops as soon as the popup appears. The limit of 400 frames, at least 0.8 s of sleeping,
    // keeps a popup that does not come from hanging the test.
    for (int i = 0; i < 400 && !screen.popUp->activeSelf(); ++i) {
        WorldOf(s).Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(screen.popUp->activeSelf());
    EXPECT_TRUE(capture.Contains("[Services][Error] Failed getting server time. Error: "));
}

TEST_F(WatchdogTest, RetrySignsInAgainAndRestartsFromTheFirstScene) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    Screen screen = OpenScreen(s);
    bool tutorialDestroyed = false, sceneLoaded = false;
    screen.watchdog->destroyTutorialInstance = [&] { tutorialDestroyed = true; };
    screen.watchdog->loadFirstLoadingScene = [&]() -> Task<void> {
        // Suspends for a frame, so the loading step does not finish within the call and the
        // relogin has to cope with a real wait.
        co_await NextFrame{s.Loop()};
        sceneLoaded = true;
    };
    int auths = 0;
    auto sub = s.OnAuth.Subscribe([&] { ++auths; });
    Task<void> retry = screen.watchdog->OnRelogin();
    // Checked before any frame is stepped: the button is already disabled when OnRelogin first
    // gives up control, so a second press cannot start another retry.
    EXPECT_FALSE(screen.watchdog->retryInteractable);
    Run(s, std::move(retry));
    EXPECT_EQ(auths, 1);
    EXPECT_TRUE(tutorialDestroyed);
    EXPECT_TRUE(sceneLoaded);
    EXPECT_TRUE(s.IsAuthorized());
}

TEST_F(WatchdogTest, AScreenClosedWhileTheRetrySignsInRestartsNothing) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    Screen screen = OpenScreen(s);
    bool tutorialDestroyed = false, sceneLoaded = false;
    screen.watchdog->destroyTutorialInstance = [&] { tutorialDestroyed = true; };
    screen.watchdog->loadFirstLoadingScene = [&]() -> Task<void> {
        sceneLoaded = true;
        co_return;
    };
    Task<void> retry = screen.watchdog->OnRelogin();
    // The player started a fight meanwhile: the meta screen and its watchdog are gone.
    WorldOf(s).Destroy(screen.root);
    Frames(s, 1);
    // The retry must still be under way when the screen goes, otherwise the checks below would
    // prove nothing. It is then run to its end, which it has to reach without calling either hook
    // of the destroyed watchdog.
    ASSERT_FALSE(retry.Done());
    Run(s, std::move(retry));
    EXPECT_FALSE(tutorialDestroyed);
    EXPECT_FALSE(sceneLoaded);
}

}  // namespace
}  // namespace qb::online::testing
