// The one clock of every daily and timed feature: the backend's time, fetched after each backend
// sign-in and carried forward with the game clock, and the countdown texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/wall_clock.h"
#include "online/task.h"

namespace qb::online {

class BackendClient;

class ServerClock {
public:
    ServerClock(const MainLoop& loop, BackendClient& backend) : loop_(loop), backend_(backend) {}

    // Unix seconds of the last server time fetched; 0 until the first one arrives. The meta
    // controller's `currentServerTimestamp` reads this.
    int64_t currentServerTimestamp = 0;
    float timeFromStartWhenGotServerData = 0;
    float timeFromOpen = 0;

    // The game clock (game seconds since start; stands still at time scale 0) and the device's
    // UTC clock. Both default to the loop's world and the system clock; tests replace them.
    std::function<double()> gameClock;
    std::function<int64_t()> deviceClock;

    Task<int64_t> GetServerTimeFromBackend();
    int64_t GetCurrentTimestamp();
    bool CheckForNewDay(int64_t lastLoginDayDateTimestamp) const;

private:
    double GameNow() const;
    const MainLoop& loop_;
    BackendClient& backend_;
    uint64_t fetches_ = 0;
};

// The countdown texts (engine/wall_clock.h), under the names the services have always used.
using engine::FormatTimer;
using engine::SetFormattedTimer;

}  // namespace qb::online
