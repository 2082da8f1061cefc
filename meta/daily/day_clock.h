// Days of the server clock: a day starts at 00:00 UTC, and the countdowns to the next one.
#pragma once

#include <cstdint>
#include <string>

namespace qb {

inline constexpr int64_t kDaySeconds = 86400;

// 00:00 UTC of the day holding `t` (Unix seconds). Every player's day turns at the same moment,
// whatever the device's time zone.
inline int64_t DayStartOf(int64_t t) {
    int64_t r = t % kDaySeconds;
    if (r < 0) r += kDaySeconds;
    return t - r;
}

// What is left of the login day that began at `dayStart`, as the countdowns write it
// ("05h07m09s", "04m09s"); "00m00s" once it is over.
std::string DayCountdownText(int64_t dayStart, int64_t now);

}  // namespace qb
