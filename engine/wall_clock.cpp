/*
 * Reads time from the device or from one atomic nanosecond count, and turns countdown parts into
 * text. Both simulated readings derive from that count, so one Advance moves them together.
 */
#include "engine/wall_clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace engine {

int64_t SystemWallClock::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double SystemWallClock::Monotonic() const {
    // The steady clock's epoch is unspecified, so only differences between readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const WallClock& SystemClock() {
    static const SystemWallClock clock;
    return clock;
}

int64_t SimulatedWallClock::Now() const {
    // One load keeps the sign test and the division on the same value. At -1 ns the result is -((1
    // + 999999999) / 1000000000) = -1, where plain division gives 0.
    const int64_t n = nanos_.load();
    // Whole seconds toward the past, also before 1970.
    return n >= 0 ? n / kNanos : -((-n + kNanos - 1) / kNanos);
}

double SimulatedWallClock::Monotonic() const {
    return double(nanos_.load()) / double(kNanos);
}

void SimulatedWallClock::Advance(double seconds) {
    nanos_ += std::llround(seconds * double(kNanos));
}

std::string FormatTimer(int days, int hours, int min, int sec) {
    char text[48];
    // Values are not carried over: 0, 0, 75, 5 gives "75m05s".
    if (days != 0)
        std::snprintf(text, sizeof text, "%02dd%02dh", days, hours);
    else if (hours != 0)
        std::snprintf(text, sizeof text, "%02dh%02dm%02ds", hours, min, sec);
    else
        std::snprintf(text, sizeof text, "%02dm%02ds", min, sec);
    return text;
}

std::string FormatTimer(int hours, int min, int sec) {
    char text[48];
    if (hours != 0)
        std::snprintf(text, sizeof text, "%02dh%02dm%02ds", hours, min, sec);
    else
        std::snprintf(text, sizeof text, "%02dm%02ds", min, sec);
    return text;
}

}  // namespace engine
