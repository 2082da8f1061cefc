// Daily counters of what the player does (games played and won, merges, releases...). Daily
// tasks watch them; they start again from zero every new day of the server clock.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "config/daily_options.h"
#include "engine/event.h"

namespace qb {

struct DailyParamSavedData;

class InGameStatistics {
public:
    // `onChanged` hears every counter's new value (the session's event; none: nobody listens).
    explicit InGameStatistics(engine::Event<InGameStat, int>* onChanged = nullptr);
    std::map<InGameStat, int> dailyParams;
    // Asked before a count lands; true when it took the count itself (the days hold counts
    // while the day is not known, and turn the day first when it has ended).
    std::function<bool(InGameStat, int)> beforeCount;

    // Adds to a counter and tells the listeners its new value.
    void IncrementParameter(InGameStat stat, int amount = 1);
    int Get(InGameStat stat) const;
    int GetStatCurrentValue(InGameStat stat) const { return Get(stat); }
    // Every counter back to 0 (a new day), each change told to the listeners.
    void ResetDailyParameters();
    // Sets a counter, telling the listeners.
    void Set(InGameStat stat, int value);

private:
    engine::Event<InGameStat, int>* onChanged_;
};

}  // namespace qb
