#include "meta/daily/in_game_statistics.h"

namespace qb {

thread_local InGameStatistics* InGameStatistics::Instance = nullptr;
thread_local engine::Event<InGameStat, int>* InGameStatistics::OnStatChanged = nullptr;

InGameStatistics::InGameStatistics() {
    for (int i = 0; i < kInGameStatCount; ++i) dailyParams[InGameStat(i)] = 0;
}

void InGameStatistics::IncrementParameter(InGameStat stat, int amount) {
    if (beforeCount && beforeCount(stat, amount)) return;
    int& v = dailyParams[stat];
    v += amount;
    if (OnStatChanged) OnStatChanged->Invoke(stat, v);
}

int InGameStatistics::Get(InGameStat stat) const {
    auto it = dailyParams.find(stat);
    return it == dailyParams.end() ? 0 : it->second;
}

void InGameStatistics::ResetDailyParameters() {
    for (int i = 0; i < kInGameStatCount; ++i) Set(InGameStat(i), 0);
}

void InGameStatistics::Set(InGameStat stat, int value) {
    dailyParams[stat] = value;
    if (OnStatChanged) OnStatChanged->Invoke(stat, value);
}

}  // namespace qb
