// The return notifications: the three kinds, each built from its record with a fire time 1, 3 or
// 7 days from now, and the planning that moves their fire times into daytime hours and apart from
// each other. Times are the device's local date and time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/notification_data.h"

namespace qb {

class IAssetProvider;

using LocalDateTime = std::chrono::local_seconds;

// The device's local date and time now.
LocalDateTime LocalNow();
// The device's local date and time at a Unix time (the game's wall clock).
LocalDateTime LocalAt(int64_t unixSeconds);
// "2026-12-24 10:00:00", for logs and tests.
std::string FormatLocalDateTime(LocalDateTime t);
// The local time of a day: MakeLocalDateTime(2026, 12, 24, 10, 0).
LocalDateTime MakeLocalDateTime(int year, unsigned month, unsigned day, int hour, int minute, int second = 0);

class GameNotification {
public:
    // Loads the record at `assetPath` and its channel. A record that does not load leaves the
    // notification not ready to send (it is logged).
    GameNotification(const IAssetProvider& assets, const std::string& assetPath, LocalDateTime fireTime);
    GameNotification(GameNotificationConfig config, LocalDateTime fireTime, bool readyToSend = true);

    const std::string& Id() const { return _config.Id; }
    const std::string& Title() const { return _config.Title; }
    const std::string& Description() const { return _config.Description; }
    int Priority() const { return _config.Priority; }
    const GameNotificationGroupConfig& Group() const { return _config.Group; }

    bool ReadyToSend = false;
    LocalDateTime FireTime{};

private:
    GameNotificationConfig _config;
};

// The kinds, each fired a fixed number of days after the moment it is built.
GameNotification DayOneReturnNotification(const IAssetProvider& assets, LocalDateTime now);
GameNotification DayThreeReturnNotification(const IAssetProvider& assets, LocalDateTime now);
GameNotification DaySevenReturnNotification(const IAssetProvider& assets, LocalDateTime now);

struct GameNotificationExtension {
    static constexpr int MorningTime = 10;  // hours
    static constexpr int NightTime = 22;
    static constexpr std::chrono::hours TimeIntervalBetweenNotifications{1};

    // Daytime: a time before the morning moves to the morning of its day; a time after the night
    // hour moves to the next morning, so a notification never fires earlier than asked.
    static LocalDateTime Clamp(LocalDateTime t, int morning = MorningTime, int night = NightTime);
    // Clamps every fire time, then keeps them apart: of two equal times the one with the lower
    // Priority (on equal priority the later in the list) moves one interval later, into daytime
    // again, and is compared once more with the others.
    static void FireTimePlanning(std::vector<GameNotification>& notifications);
};

}  // namespace qb
