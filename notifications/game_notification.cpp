/*
 * Builds notifications from their data records and plans when they fire, all in local wall-clock
 * time without a zone. The return notifications take their time from the caller's "now";
 * FireTimePlanning then moves a whole list into the allowed hours and spreads out equal times.
 */
#include "notifications/game_notification.h"

#include <cstdio>
#include <ctime>

#include "config/asset_source.h"
#include "config/json_reader.h"
#include "engine/log.h"
#include "engine/wall_clock.h"

namespace qb {

using namespace std::chrono;

LocalDateTime LocalNow() {
    return LocalAt(engine::SystemClock().Now());
}

LocalDateTime LocalAt(int64_t unixSeconds) {
    const std::time_t now = std::time_t(unixSeconds);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The C calendar counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    return MakeLocalDateTime(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday), tm.tm_hour,
                             tm.tm_min, tm.tm_sec);
}

// The month must be 1 to 12. Other fields may run over, since they are added up: 31 April becomes
// 1 May, and hour 25 is 01:00 the next day.
LocalDateTime MakeLocalDateTime(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    const local_days d{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    return LocalDateTime(d) + hours(hour) + minutes(minute) + seconds(second);
}

std::string FormatLocalDateTime(LocalDateTime t) {
    // Rounds down even before 1970, so the time since midnight is not negative; 3725 seconds
    // prints as 01:02:05.
    const local_days d = floor<days>(t);
    const year_month_day ymd{d};
    const auto sinceMidnight = t - LocalDateTime(d);
    const long s = long(sinceMidnight.count());
    char buf[64];  // room for any value the compiler can see reaching the fields
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), s / 3600, (s / 60) % 60, s % 60);
    return buf;
}

GameNotification::GameNotification(GameNotificationConfig config, LocalDateTime fireTime, bool readyToSend)
    : ReadyToSend(readyToSend), FireTime(fireTime), _config(std::move(config)) {}

GameNotification::GameNotification(const IAssetProvider& assets, const std::string& assetPath,
                                   LocalDateTime fireTime)
    : FireTime(fireTime) {
    DataErrors errors;
    std::optional<GameNotificationConfig> config;
    if (auto value = assets.Load(assetPath))
        config = ReadGameNotificationConfig(*value, DataFileName(assetPath), errors);
    // The record names its group, so the two load in turn. The config is stored and the
    // notification made ready only when both were read.
    if (config) {
        std::optional<GameNotificationGroupConfig> group;
        if (auto value = assets.Load(config->GroupPath))
            group = ReadGameNotificationGroupConfig(*value, DataFileName(config->GroupPath), errors);
        if (group) {
            config->Group = *group;
            _config = *config;
            ReadyToSend = true;
        }
    }
    for (const auto& e : errors.all()) engine::log::Error(e.ToString());
    if (!ReadyToSend)
        engine::log::Error("Notification " + assetPath + " is not sent: its record did not load");
}

GameNotification DayOneReturnNotification(const IAssetProvider& assets, LocalDateTime now) {
    // Adding a day to local time keeps the clock reading: 18:30 today gives 18:30 tomorrow, even
    // across a daylight-saving change.
    return GameNotification(assets, kDayOneReturnNotificationPath, now + days(1));
}

GameNotification DayThreeReturnNotification(const IAssetProvider& assets, LocalDateTime now) {
    return GameNotification(assets, kDayThreeReturnNotificationPath, now + days(3));
}

GameNotification DaySevenReturnNotification(const IAssetProvider& assets, LocalDateTime now) {
    return GameNotification(assets, kDaySevenReturnNotificationPath, now + days(7));
}

// Both ends of the window are allowed. With hours 9 and 21, 03:00 moves to 09:00 the same day,
// 21:00 stays, and one second later moves to 09:00 the next day.
LocalDateTime GameNotificationExtension::Clamp(LocalDateTime t, int morning, int night) {
    const LocalDateTime midnight{floor<days>(t)};
    const LocalDateTime morningTime = midnight + hours(morning);
    const LocalDateTime nightTime = midnight + hours(night);
    if (t < morningTime) return morningTime;
    if (t > nightTime) return morningTime + days(1);
    return t;
}

void GameNotificationExtension::FireTimePlanning(std::vector<GameNotification>& notifications) {
    for (auto& n : notifications) n.FireTime = Clamp(n.FireTime);
    for (size_t i = 1; i < notifications.size(); ++i) {
        // Settle the first i + 1: while two of them share a time, move one. Every move is later,
        // so this ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t a = 0; a <= i && !moved; ++a)
                for (size_t b = a + 1; b <= i && !moved; ++b) {
                    // Only exactly equal times clash; a second apart is enough.
                    if (notifications[a].FireTime != notifications[b].FireTime) continue;
                    // The lower priority gives way, and on equal priorities the later entry in the
                    // list does.
                    GameNotification& mover = notifications[a].Priority() < notifications[b].Priority()
                                                  ? notifications[a]
                                                  : notifications[b];
                    // The new time may pass the night limit or meet a settled one, so it is
                    // clamped and the scan restarts. With a one-hour interval, three at 10:00 end
                    // at 10:00, 11:00 and 12:00. The interval must be above zero for this to end.
                    mover.FireTime = Clamp(mover.FireTime + TimeIntervalBetweenNotifications);
                    moved = true;
                }
        }
    }
}

}  // namespace qb
