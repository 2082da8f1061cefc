// Return notifications: when the game loses focus, three notifications are scheduled for 1, 3 and
// 7 days later in daytime hours; when it gains focus again, every notification of the game, shown
// or pending, is cancelled. They exist where the device has local notifications (Android); on any
// other platform the service logs a warning at start and does nothing.
//
//   ApplicationEvents events;                       // the window feeds focus into it
//   NotificationsService service(assets, events, CurrentPlatformName(), deviceFactory);
//   service.Initialize();
//
// `IDeviceNotifications` is our layer over the device's notification facility: its channels,
// scheduled and shown notifications and the permission to post them. The tests give it a
// recording device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "notifications/game_notification.h"

namespace qb {

class IAssetProvider;

// The app's lifecycle: pause, focus and quit.
struct ApplicationEvents {
    engine::Event<bool> OnApplicationPause;  // true: paused
    engine::Event<bool> OnApplicationFocus;  // true: focus gained
    engine::Event<> OnApplicationQuit;
};

// The platform this build runs on: "Android", "Linux", "Windows", "OSX".
std::string CurrentPlatformName();

enum class ChannelImportance { None = 0, Min = 1, Low = 2, Default = 3, High = 4 };
enum class LockScreenVisibility { Secret = -1, Private = 0, Public = 1 };

struct NotificationChannel {
    std::string Id;
    std::string Name;
    std::string Description;
    ChannelImportance Importance = ChannelImportance::Default;
    bool ShowBadge = true;
    bool BypassDoNotDisturb = false;
    bool Lights = false;
    bool Vibration = false;
    LockScreenVisibility Visibility = LockScreenVisibility::Private;
    bool Enabled = true;  // the player may switch a channel off in the device's settings

    // Whether the two differ in what the game sets (not in Enabled, which is the player's).
    bool SameSettings(const NotificationChannel& o) const;
};

struct ScheduledNotification {
    std::string ChannelId;
    std::string Title;
    std::string Text;
    std::string SmallIcon;
    std::string LargeIcon;
    LocalDateTime FireTime{};
};

// The device's notification facility.
class IDeviceNotifications {
public:
    virtual ~IDeviceNotifications() = default;
    // The operating system's description, "Android OS 13 / API-33 (TP1A.220624.014)".
    virtual std::string OperatingSystem() const = 0;
    // Running inside the editor rather than on a device.
    virtual bool IsEditor() const { return false; }
    virtual bool HasPermission(const std::string& permission) const = 0;
    virtual void RequestPermission(const std::string& permission) = 0;
    virtual std::vector<NotificationChannel> Channels() const = 0;
    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    virtual void DeleteChannel(const std::string& id) = 0;
    virtual void Schedule(const ScheduledNotification& notification) = 0;
    virtual void CancelAllScheduled() = 0;
    virtual void CancelAllDisplayed() = 0;
};

inline constexpr const char* kPostNotificationsPermission = "android.permission.POST_NOTIFICATIONS";

// The API level from the operating system's description: the two digits after "API-"; 0 when
// the description has none.
int ApiLevelFromOperatingSystem(const std::string& description);

// The channel a notification group is posted on.
NotificationChannel ChannelOf(const GameNotificationGroupConfig& group);

class PlatformNotifications {
public:
    PlatformNotifications(const IAssetProvider& assetProvider, std::function<LocalDateTime()> now)
        : _assetProvider(assetProvider), now_(std::move(now)) {}
    virtual ~PlatformNotifications() = default;
    virtual void CancelAllNotifications() {}
    virtual void SchedulingNotifications() {}
    // The three return notifications, built anew from now, in their fixed order.
    std::vector<GameNotification> GetNotifications() const;

protected:
    const IAssetProvider& _assetProvider;
    std::function<LocalDateTime()> now_;
};

class AndroidNotifications : public PlatformNotifications {
public:
    // Asks for the permission to post on a device that needs it, or else removes the channels
    // the game no longer uses.
    AndroidNotifications(const IAssetProvider& assetProvider, IDeviceNotifications& device,
                         std::function<LocalDateTime()> now);
    void CancelAllNotifications() override;
    void SchedulingNotifications() override;

private:
    void SyncChannel(const NotificationChannel& wanted);
    IDeviceNotifications& device_;
};

class INotificationsService {
public:
    virtual ~INotificationsService() = default;
    virtual void Initialize() = 0;
};

class NotificationsService : public INotificationsService {
public:
    using DeviceFactory = std::function<std::unique_ptr<IDeviceNotifications>()>;
    // `device` makes the device's notification facility on Android (none: nothing is posted
    // there either); `now` is the local clock.
    NotificationsService(const IAssetProvider& assetProvider, ApplicationEvents& applicationEvents,
                         std::string platform, DeviceFactory device = {},
                         std::function<LocalDateTime()> now = LocalNow);
    ~NotificationsService() override;
    NotificationsService(const NotificationsService&) = delete;
    NotificationsService& operator=(const NotificationsService&) = delete;

    void Initialize() override;
    // The platform part, once initialised on a platform that has one.
    PlatformNotifications* Platform() { return _platform.get(); }

private:
    void OnFocus(bool hasFocus);

    const IAssetProvider& _assetProvider;
    ApplicationEvents& _applicationEvents;
    std::string platformName_;
    DeviceFactory deviceFactory_;
    std::function<LocalDateTime()> now_;
    std::unique_ptr<IDeviceNotifications> device_;
    std::unique_ptr<PlatformNotifications> _platform;
    engine::Subscription focus_;
};

}  // namespace qb
