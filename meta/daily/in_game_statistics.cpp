/*
 * Keeps the daily counters and reports their new values to one event. Counts pass the beforeCount
 * hook first, while Set writes directly.
 */
#include "meta/daily/in_game_statistics.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qb {

InGameStatistics::InGameStatistics(engine::Event<InGameStat, int>* onChanged) : onChanged_(onChanged) {
    for (int i = 0; i < kInGameStatCount; ++i) dailyParams[InGameStat(i)] = 0;
}

void InGameStatistics::IncrementParameter(InGameStat stat, int amount) {
    // The hook runs before the counter is read because it may reset it for a new day. If it takes
    // the count, nothing changes here and nobody is told.
    if (beforeCount && beforeCount(stat, amount)) return;
    int& v = dailyParams[stat];
    // A counter fed by balance changes (gold spent) stops at its end instead of wrapping.
    v = int(std::clamp<int64_t>(int64_t(v) + amount, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max()));
    if (onChanged_) onChanged_->Invoke(stat, v);
}

int InGameStatistics::Get(InGameStat stat) const {
    auto it = dailyParams.find(stat);
    return it == dailyParams.end() ? 0 : it->second;
}

void InGameStatistics::ResetDailyParameters() {
    for (int i = 0; i < kInGameStatCount; ++i) Set(InGameStat(i), 0);
}

void InGameStatistics::Set(InGameStat stat, int value) {
    // Skips beforeCount, so StartDay can correct counters without being held.
    dailyParams[stat] = value;
    if (onChanged_) onChanged_->Invoke(stat, value);
}

}  // namespace qb
