/*
 * Each reading asks the server first, then deviceClock, and falls back to the system clock.
 */
#include "meta/core/time_source.h"

#include "engine/wall_clock.h"

namespace qb {

int64_t DeviceTimeSource::Now() const {
    if (serverTime) {
        int64_t server = serverTime();
        if (server > 0) return server;
    }
    if (deviceClock) return deviceClock();
    return engine::SystemClock().Now();
}

}  // namespace qb
