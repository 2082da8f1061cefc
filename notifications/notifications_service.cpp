/*
 * Turns the app's focus changes into scheduled and cancelled Android notifications.
 * NotificationsService listens from construction, but acts only once Initialize has made the
 * device layer and the platform object on top of it. Losing focus builds the list from now, plans
 * its times, and for each ready entry settles the channel before scheduling. Scheduling only adds,
 * so it counts on the cancelling at focus gain to clear the previous set.
 */
#include "notifications/notifications_service.h"

#include <cctype>
#include <set>

#include "engine/log.h"

namespace qb {

// Android must be tested before Linux, because Android compilers define __linux__ as well.
std::string CurrentPlatformName() {
#if defined(__ANDROID__)
    return "Android";
#elif defined(__APPLE__)
    return "OSX";
#elif defined(_WIN32)
    return "Windows";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unknown";
#endif
}

// Id is left out, since SyncChannel has already matched the two by it.
bool NotificationChannel::SameSettings(const NotificationChannel& o) const {
    return Name == o.Name && Description == o.Description && Vibration == o.Vibration &&
           Visibility == o.Visibility && Lights == o.Lights && Importance == o.Importance &&
           BypassDoNotDisturb == o.BypassDoNotDisturb && ShowBadge == o.ShowBadge;
}

int ApiLevelFromOperatingSystem(const std::string& description) {
    const size_t at = description.find("API-");
    if (at == std::string::npos) return 0;
    // substr stops at the end of the text, so a cut-off field such as "API-9" comes out short and
    // gives 0.
    const std::string field = description.substr(at, 6);  // "API-33"
    if (field.size() < 6) return 0;
    // The casts matter: isdigit is undefined for a negative char.
    const char a = field[4], b = field[5];
    if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b)))
        return 0;
    return (a - '0') * 10 + (b - '0');
}

NotificationChannel ChannelOf(const GameNotificationGroupConfig& group) {
    NotificationChannel c;
    c.Id = group.Id;
    c.Name = group.Name;
    c.Description = group.Description;
    // PopUp outranks Sound: a group with PopUp but no Sound still gets High.
    c.Importance = group.PopUp   ? ChannelImportance::High
                   : group.Sound ? ChannelImportance::Default
                                 : ChannelImportance::Low;
    c.ShowBadge = true;
    c.BypassDoNotDisturb = false;
    c.Lights = group.Light;
    c.Vibration = group.Vibration;
    c.Visibility =
        group.VisibilityOnLockScreen ? LockScreenVisibility::Public : LockScreenVisibility::Private;
    return c;
}

std::vector<GameNotification> PlatformNotifications::GetNotifications() const {
    // The clock is read once, so all three count from the same moment. Records are loaded again on
    // each call, and those that failed stay in the list.
    const LocalDateTime now = now_();
    std::vector<GameNotification> list;
    list.push_back(DayOneReturnNotification(_assetProvider, now));
    list.push_back(DayThreeReturnNotification(_assetProvider, now));
    list.push_back(DaySevenReturnNotification(_assetProvider, now));
    return list;
}

AndroidNotifications::AndroidNotifications(const IAssetProvider& assetProvider, IDeviceNotifications& device,
                                           std::function<LocalDateTime()> now)
    : PlatformNotifications(assetProvider, std::move(now)), device_(device) {
    // Posting needs a runtime permission from API level 33 on. A description without a readable
    // level counts as 0 and asks for nothing.
    if (!device_.IsEditor() && ApiLevelFromOperatingSystem(device_.OperatingSystem()) > 32 &&
        !device_.HasPermission(kPostNotificationsPermission)) {
        device_.RequestPermission(kPostNotificationsPermission);
        // The player's answer is not awaited, and the channel clean-up is left out of this run.
        return;
    }
    // Channels of notifications the game no longer sends go.
    std::set<std::string> used;
    for (const auto& n : GetNotifications())
        if (n.ReadyToSend) used.insert(n.Group().Id);
    // Channels() returns its own list, so deleting on the device does not disturb the loop.
    for (const auto& channel : device_.Channels())
        if (!used.count(channel.Id)) device_.DeleteChannel(channel.Id);
}

void AndroidNotifications::CancelAllNotifications() {
    device_.CancelAllDisplayed();
    device_.CancelAllScheduled();
}

// Finds the channel by Id. A missing one is registered, an enabled one with other settings is
// deleted and registered again, and a matching one is left alone.
void AndroidNotifications::SyncChannel(const NotificationChannel& wanted) {
    for (const auto& existing : device_.Channels()) {
        if (existing.Id != wanted.Id) continue;
        // A channel the player switched off stays as the player left it.
        if (existing.Enabled && !existing.SameSettings(wanted)) {
            device_.DeleteChannel(existing.Id);
            device_.RegisterChannel(wanted);
        }
        return;
    }
    device_.RegisterChannel(wanted);
}

void AndroidNotifications::SchedulingNotifications() {
    std::vector<GameNotification> list = GetNotifications();
    GameNotificationExtension::FireTimePlanning(list);
    for (const auto& n : list) {
        if (!n.ReadyToSend) continue;
        // The channel comes first: since Android 8 a notification without an existing channel is
        // not shown.
        SyncChannel(ChannelOf(n.Group()));
        ScheduledNotification s;
        s.ChannelId = n.Group().Id;
        s.Title = n.Title();
        s.Text = n.Description();
        s.SmallIcon = "small_app_icon";
        s.LargeIcon = "large_app_icon";
        s.FireTime = n.FireTime;
        device_.Schedule(s);
    }
}

// Only stores its parts and subscribes; focus changes before Initialize have no effect.
NotificationsService::NotificationsService(const IAssetProvider& assetProvider,
                                           ApplicationEvents& applicationEvents, std::string platform,
                                           DeviceFactory device, std::function<LocalDateTime()> now)
    : _assetProvider(assetProvider),
      _applicationEvents(applicationEvents),
      platformName_(std::move(platform)),
      deviceFactory_(std::move(device)),
      now_(std::move(now)) {
    focus_ = _applicationEvents.OnApplicationFocus.Subscribe([this](bool hasFocus) { OnFocus(hasFocus); });
}

NotificationsService::~NotificationsService() {
    // Unsubscribes first so that no focus change can reach a service being torn down; the platform
    // object then goes while the device it refers to still exists.
    focus_.Reset();
    _platform.reset();
}

void NotificationsService::Initialize() {
    if (platformName_ != "Android") {
        engine::log::Warn("ThisPlatformDoesNotSupportNotifications | Your platform: " + platformName_);
        return;
    }
    // A missing factory and one that returns nothing both end at the warning below, with no
    // platform object.
    if (deviceFactory_) device_ = deviceFactory_();
    if (!device_) {
        engine::log::Warn("Notifications: this build has no access to the device's notifications");
        return;
    }
    // Holds a reference to the device, so device_ has to be set before this and must outlive it.
    _platform = std::make_unique<AndroidNotifications>(_assetProvider, *device_, now_);
}

void NotificationsService::OnFocus(bool hasFocus) {
    // Covers the time before Initialize, other platforms and a build without device access.
    if (!_platform) return;
    if (hasFocus)
        _platform->CancelAllNotifications();
    else
        _platform->SchedulingNotifications();
}

}  // namespace qb
