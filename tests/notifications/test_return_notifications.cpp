// Return notifications: fire times in daytime hours and apart, the shipped records, the device's
// channels kept in step, scheduling on losing focus and cancelling on gaining it, and the desktop,
// which has none.
#include <gtest/gtest.h>

#include <map>

#include "config/check_data.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "meta/core/services.h"
#include "meta/ui/meta_screens.h"
#include "notifications/notifications_service.h"

namespace qb {
namespace {

using std::chrono::days;
using std::chrono::hours;

// The device's notification facility, recording what the game asks of it.
class RecordingDevice : public IDeviceNotifications {
public:
    // API level 31 by default. The tests that need the permission request set a level 33
    // description before Start.
    std::string os = "Android OS 12 / API-31 (SP1A.210812.016)";
    bool editor = false;
    std::set<std::string> granted;
    std::vector<std::string> requested;
    std::vector<NotificationChannel> channels;
    std::vector<std::string> deleted, registered;
    // Scheduled and displayed entries are held apart because the game cancels them with separate
    // calls, and a test can put foreign entries in either list.
    std::vector<ScheduledNotification> scheduled;  // pending
    std::vector<ScheduledNotification> displayed;  // in the tray

    std::string OperatingSystem() const override { return os; }
    bool IsEditor() const override { return editor; }
    bool HasPermission(const std::string& p) const override { return granted.count(p) > 0; }
    void RequestPermission(const std::string& p) override { requested.push_back(p); }
    std::vector<NotificationChannel> Channels() const override { return channels; }
    // Keeps two records: a log of the calls, which only grows, and the channels as they stand now.
    // Nothing is replaced here, so registering an id twice without deleting it first would leave
    // two channels with that id.
    void RegisterChannel(const NotificationChannel& c) override {
        registered.push_back(c.Id);
        channels.push_back(c);
    }
    // The id is logged even when no such channel exists, so the log shows what was asked for and
    // the channel list shows the effect.
    void DeleteChannel(const std::string& id) override {
        deleted.push_back(id);
        std::erase_if(channels, [&](const NotificationChannel& c) { return c.Id == id; });
    }
    void Schedule(const ScheduledNotification& n) override { scheduled.push_back(n); }
    void CancelAllScheduled() override { scheduled.clear(); }
    void CancelAllDisplayed() override { displayed.clear(); }
};

// One id serves as title and description too, and gives each notification a channel of its own, so
// entries in a test differ only in id, priority and fire time.
GameNotificationConfig Config(const std::string& id, int priority) {
    GameNotificationConfig c;
    c.Id = id;
    c.Title = id;
    c.Description = id;
    c.Priority = priority;
    c.Group.Id = "channel_" + id;
    return c;
}

// Keeps the order of the list, so each expected string belongs to the notification at the same
// index, whatever order they fire in.
std::vector<std::string> Times(const std::vector<GameNotification>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(FormatLocalDateTime(n.FireTime));
    return out;
}

struct ClampCase {
    int hour, minute;
    std::string expected;
    // Lets googletest print a failing case as, for example, "9:59 -> 2026-12-31 10:00:00".
    friend std::ostream& operator<<(std::ostream& o, const ClampCase& c) {
        return o << c.hour << ":" << c.minute << " -> " << c.expected;
    }
};

class DaytimeClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(DaytimeClamp, MovesNightTimesIntoTheNextMorning) {
    const auto& c = GetParam();
    // The last day of the year makes a move into the next day cross the month and the year as
    // well. Both ends of the day are inclusive: 10:00 and 22:00 stay, while 9:59 waits for 10:00
    // the same day and 22:01 goes to 10:00 the day after.
    const LocalDateTime t = MakeLocalDateTime(2026, 12, 31, c.hour, c.minute);
    EXPECT_EQ(FormatLocalDateTime(GameNotificationExtension::Clamp(t)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, DaytimeClamp,
    testing::Values(ClampCase{0, 0, "2026-12-31 10:00:00"}, ClampCase{3, 15, "2026-12-31 10:00:00"},
                    ClampCase{9, 59, "2026-12-31 10:00:00"}, ClampCase{10, 0, "2026-12-31 10:00:00"},
                    ClampCase{14, 30, "2026-12-31 14:30:00"}, ClampCase{22, 0, "2026-12-31 22:00:00"},
                    // After the night hour: the next morning, across a month and a year.
                    ClampCase{22, 1, "2027-01-01 10:00:00"}, ClampCase{23, 30, "2027-01-01 10:00:00"}));

// Moving one notification can create a new clash, so the planning has to go on until no two times
// are equal. A single pass over the list would leave two of them at 13:00.
TEST(FireTimePlanning, EqualTimesMoveTheLowerPriorityOneHourLater) {
    const LocalDateTime noon = MakeLocalDateTime(2026, 6, 1, 12, 0);
    std::vector<GameNotification> list{GameNotification(Config("a", 1), noon),
                                       GameNotification(Config("b", 5), noon),
                                       GameNotification(Config("c", 5), noon)};
    GameNotificationExtension::FireTimePlanning(list);
    // "a" has the lowest priority and moves first; of the equal "b" and "c" the later one moves,
    // meets "a" at 13:00, and "a" gives way again.
    EXPECT_EQ(Times(list), (std::vector<std::string>{"2026-06-01 14:00:00", "2026-06-01 12:00:00",
                                                     "2026-06-01 13:00:00"}));
}

// The lower priority "b" gives way by an hour, 21:30 to 22:30, which is past 22:00, so it ends up
// at 10:00 the next day. "a" keeps its time.
TEST(FireTimePlanning, AMoveAcrossTheNightHourGoesToTheNextMorning) {
    const LocalDateTime late = MakeLocalDateTime(2026, 6, 1, 21, 30);
    std::vector<GameNotification> list{GameNotification(Config("a", 2), late),
                                       GameNotification(Config("b", 1), late)};
    GameNotificationExtension::FireTimePlanning(list);
    EXPECT_EQ(Times(list), (std::vector<std::string>{"2026-06-01 21:30:00", "2026-06-02 10:00:00"}));
}

// A description with no API part gives 0, and so does a single digit as in "API-3". Callers
// therefore see 0 where no level could be read.
TEST(ApiLevel, ReadFromTheOperatingSystemDescription) {
    EXPECT_EQ(ApiLevelFromOperatingSystem("Android OS 13 / API-33 (TP1A.220624.014)"), 33);
    EXPECT_EQ(ApiLevelFromOperatingSystem("Android OS 9 / API-28 (PPR1)"), 28);
    EXPECT_EQ(ApiLevelFromOperatingSystem("Linux 6.1"), 0);
    EXPECT_EQ(ApiLevelFromOperatingSystem("API-3"), 0);
}

class ReturnNotifications : public testing::Test {
protected:
    AssetProvider assets{engine::AssetProvider::DefaultRoot()};
    ApplicationEvents events;
    // At 23:30 a plain offset in days lands in the night, so the tests can tell a raw fire time
    // from one moved to the morning. The clock given to the code reads this field at each call, so
    // changing it in the middle of a test moves time on.
    LocalDateTime now = MakeLocalDateTime(2026, 12, 23, 23, 30);
    // Watches the device without owning it. After a start on Android the service has the
    // ownership, so this may be used only while that service lives.
    RecordingDevice* device = nullptr;
    // The device for the next Start. Set its system, permissions and channels first, because Start
    // hands it over and leaves this empty. A second start on Android needs a new one.
    std::unique_ptr<RecordingDevice> pending = std::make_unique<RecordingDevice>();

    std::unique_ptr<NotificationsService> Start(const std::string& platform = "Android") {
        // Taken before the service can call the factory below, which moves the device out of the
        // pending field.
        device = pending.get();
        auto service = std::make_unique<NotificationsService>(
            assets, events, platform, [this] { return std::move(pending); }, [this] { return now; });
        service->Initialize();
        return service;
    }
};

// GetNotifications returns the plain times, 1, 3 and 7 days after now and still at 23:30. The move
// into daytime comes later, when the notifications are scheduled.
TEST_F(ReturnNotifications, ShippedRecordsPassTheDataCheck) {
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(engine::AssetProvider::DefaultRoot(), out, kMetaScreenNames), 0) << out.str();
    std::vector<GameNotification> list =
        PlatformNotifications(assets, [this] { return now; }).GetNotifications();
    ASSERT_EQ(list.size(), 3u);
    std::set<std::string> ids, channels;
    for (const auto& n : list) {
        EXPECT_TRUE(n.ReadyToSend) << n.Id();
        EXPECT_FALSE(n.Title().empty());
        ids.insert(n.Id());
        channels.insert(n.Group().Id);
    }
    // A set drops repeats, so three ids here mean that no two records share one.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(Times(list), (std::vector<std::string>{"2026-12-24 23:30:00", "2026-12-26 23:30:00",
                                                     "2026-12-30 23:30:00"}));
}

TEST_F(ReturnNotifications, LosingFocusAtNightSchedulesThreeMorningNotifications) {
    auto service = Start();
    events.OnApplicationFocus.Invoke(false);
    ASSERT_EQ(device->scheduled.size(), 3u);
    std::vector<std::string> times;
    for (const auto& s : device->scheduled) {
        times.push_back(FormatLocalDateTime(s.FireTime));
        EXPECT_EQ(s.SmallIcon, "small_app_icon");
        EXPECT_EQ(s.LargeIcon, "large_app_icon");
        EXPECT_FALSE(s.Text.empty());
        // Each is posted on its channel, registered before it.
        bool channel = false;
        for (const auto& c : device->channels) channel |= c.Id == s.ChannelId;
        EXPECT_TRUE(channel) << s.ChannelId;
    }
    // 23:30 + 1, 3 and 7 days is night: each moves into the morning after.
    EXPECT_EQ(times, (std::vector<std::string>{"2026-12-25 10:00:00", "2026-12-27 10:00:00",
                                               "2026-12-31 10:00:00"}));
    EXPECT_EQ(device->registered.size(), 3u);

    // Back in the game: everything goes, also what the game did not put there itself.
    device->displayed.push_back({"other", "t", "x", "", "", now});
    // These entries were never scheduled by the service, so they vanish only if it cancels
    // everything rather than just its own.
    device->scheduled.push_back({"other", "t", "x", "", "", now + days(2)});
    events.OnApplicationFocus.Invoke(true);
    EXPECT_TRUE(device->scheduled.empty());
    EXPECT_TRUE(device->displayed.empty());

    // Leaving again schedules anew, and the channels, already right, are left alone.
    now = MakeLocalDateTime(2026, 12, 24, 12, 0);
    events.OnApplicationFocus.Invoke(false);
    ASSERT_EQ(device->scheduled.size(), 3u);
    // Noon is within daytime, so one day later is kept as it is.
    EXPECT_EQ(FormatLocalDateTime(device->scheduled[0].FireTime), "2026-12-25 12:00:00");
    // The log still holds just the three registrations from the first time focus was lost.
    EXPECT_EQ(device->registered.size(), 3u);
    EXPECT_TRUE(device->deleted.empty());
}

TEST_F(ReturnNotifications, ChannelsAreKeptInStepExceptOnesThePlayerSwitchedOff) {
    std::vector<GameNotification> list =
        PlatformNotifications(assets, [this] { return now; }).GetNotifications();
    NotificationChannel stale;
    stale.Id = "old_promotions";
    // Built from the shipped group, so the new name is the only difference from what the game
    // wants.
    NotificationChannel changed = ChannelOf(list[0].Group());
    changed.Name = "An old name";
    NotificationChannel off = ChannelOf(list[1].Group());
    // The vibration differs from the shipped record, which would normally call for a new channel,
    // but the player has switched this one off, and that choice outweighs the difference.
    off.Vibration = !off.Vibration;
    off.Enabled = false;
    pending->channels = {stale, changed, off};

    auto service = Start();
    // At start only the channel the game does not use any more goes.
    EXPECT_EQ(device->deleted, (std::vector<std::string>{"old_promotions"}));

    events.OnApplicationFocus.Invoke(false);
    // A channel that differs is replaced by deleting it and registering it again. This waits until
    // focus is lost; start-up removes only ids that are no longer used.
    EXPECT_EQ(device->deleted, (std::vector<std::string>{"old_promotions", changed.Id}));
    // The first channel is registered again and the third for the first time, as the device had
    // none with its id. The one switched off is in neither log.
    EXPECT_EQ(device->registered, (std::vector<std::string>{changed.Id, list[2].Group().Id}));
    std::map<std::string, NotificationChannel> byId;
    for (const auto& c : device->channels) byId[c.Id] = c;
    EXPECT_EQ(byId.at(changed.Id).Name, list[0].Group().Name);
    EXPECT_FALSE(byId.at(off.Id).Enabled);
    EXPECT_EQ(byId.at(off.Id).Vibration, off.Vibration);
    // A channel that is switched off does not hold back its notification: all three are still
    // handed to the device.
    EXPECT_EQ(device->scheduled.size(), 3u);
}

// Without the permission on API level 33 the service asks for it and leaves the channels alone,
// even one the game no longer uses.
TEST_F(ReturnNotifications, ANewPhoneWithoutThePermissionIsAskedAndKeepsItsChannels) {
    pending->os = "Android OS 13 / API-33 (TP1A.220624.014)";
    NotificationChannel stale;
    stale.Id = "old_promotions";
    pending->channels = {stale};
    auto service = Start();
    EXPECT_EQ(device->requested, (std::vector<std::string>{kPostNotificationsPermission}));
    EXPECT_TRUE(device->deleted.empty());

    // With the permission given, the next start asks nothing and tidies the channels.
    pending = std::make_unique<RecordingDevice>();
    pending->os = "Android OS 13 / API-33 (TP1A.220624.014)";
    pending->granted = {kPostNotificationsPermission};
    pending->channels = {stale};
    // The new service is built while the old one still exists, and the assignment then destroys
    // the old one. From here the device pointer refers to the second device.
    service = Start();
    EXPECT_TRUE(device->requested.empty());
    EXPECT_EQ(device->deleted, (std::vector<std::string>{"old_promotions"}));
}

TEST_F(ReturnNotifications, TheDesktopLogsTheWarningAndSchedulesNothing) {
    // Must exist before Start, because the warning is logged while the service starts.
    engine::log::Capture log;
    auto service = Start("Linux");
    EXPECT_TRUE(log.Contains("ThisPlatformDoesNotSupportNotifications | Your platform: Linux"));
    EXPECT_EQ(service->Platform(), nullptr);
    // Both focus changes must pass quietly although there is no platform object behind the
    // service.
    events.OnApplicationFocus.Invoke(false);
    events.OnApplicationFocus.Invoke(true);
    EXPECT_TRUE(pending->scheduled.empty());  // the device was never even made
    EXPECT_TRUE(pending->registered.empty());
}

// The event outlives the service, so a handler left behind would be called on a destroyed object.
TEST_F(ReturnNotifications, ADisposedServiceNoLongerHearsFocus) {
    auto service = Start();
    service.reset();
    EXPECT_EQ(events.OnApplicationFocus.Count(), 0u);
}

}  // namespace
}  // namespace qb
