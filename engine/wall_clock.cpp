#include "engine/wall_clock.h"

#include <chrono>
#include <cmath>

namespace engine {

int64_t SystemWallClock::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double SystemWallClock::Monotonic() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const WallClock& SystemClock() {
    static const SystemWallClock clock;
    return clock;
}

int64_t SimulatedWallClock::Now() const {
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

}  // namespace engine
