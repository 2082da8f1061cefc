/*
 * Answers with the server's time when it is above 0, else the supplied device clock, else the
 * system clock.
 */
#include "meta/core/time_source.h"

#include <chrono>

namespace qb {

int64_t DeviceTimeSource::Now() const {
    if (serverTime) {
        int64_t server = serverTime();
        if (server > 0) return server;
    }
    if (deviceClock) return deviceClock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace qb
