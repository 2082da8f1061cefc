/*
 * Fetches the backend's time and carries it forward by the game seconds passed since. Until a
 * first fetch succeeds, readings come from the device clock.
 */
#include "online/server_time.h"

#include <optional>

#include "engine/wall_clock.h"
#include "online/backend_client.h"
#include "online/services_log.h"

namespace qb::online {

double ServerClock::GameNow() const {
    if (gameClock) return gameClock();
    return loop_.world().clock.time;
}

Task<int64_t> ServerClock::GetServerTimeFromBackend() {
    // Numbered before the await, so a failed fetch can recognise that a later one has started.
    uint64_t fetch = ++fetches_;
    std::optional<int64_t> fetched;
    try {
        fetched = co_await backend_.GetTime();
    } catch (const BackendError& e) {
        Error("Failed getting server time. Error: {0}", e.GenerateErrorReport());
    }
    if (!fetched) {
        // No time from this fetch: wait for the one a later sign-in starts, and answer with its time.
        co_await WaitUntil(loop_, [this, fetch] { return fetches_ > fetch && currentServerTimestamp != 0; });
        co_return currentServerTimestamp;
    }
    int64_t timestamp = *fetched;
    Log("{0}", timestamp);
    currentServerTimestamp = timestamp;
    timeFromStartWhenGotServerData = static_cast<float>(GameNow());
    co_return timestamp;
}

int64_t ServerClock::GetCurrentTimestamp() {
    // Each game time is truncated separately: 1000 fetched at 5.9 and read at 12.2 gives 1000 + 12
    // - 5 = 1007.
    timeFromOpen = static_cast<float>(GameNow());
    if (currentServerTimestamp != 0)
        return currentServerTimestamp + static_cast<int64_t>(timeFromOpen) -
               static_cast<int64_t>(timeFromStartWhenGotServerData);
    if (deviceClock) return deviceClock();
    return engine::SystemClock().Now();
}

bool ServerClock::CheckForNewDay(int64_t lastLoginDayDateTimestamp) const {
    // Compares the last fetched time, not one carried forward: a gap of 86399 seconds is false,
    // 86400 true.
    return currentServerTimestamp - lastLoginDayDateTimestamp > 86399;
}

}  // namespace qb::online
