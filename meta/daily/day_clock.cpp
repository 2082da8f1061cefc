/*
 * Formats the time left in a login day as countdown text.
 */
#include "meta/daily/day_clock.h"

#include <algorithm>

#include "engine/wall_clock.h"

namespace qb {

std::string DayCountdownText(int64_t dayStart, int64_t now) {
    int64_t r = std::max<int64_t>(0, dayStart + kDaySeconds - now);
    // With r = 18429 the parts are 5, 7 and 9.
    int hours = int(r / 3600 - (r / 86400) * 24);
    int minutes = int(r / 60 - (r / 3600) * 60);
    int seconds = int(r % 60);
    return engine::FormatTimer(hours, minutes, seconds);
}

}  // namespace qb
