// Daily counters of what the player does (games played and won, merges, releases...). Daily
// tasks watch them; they start again from zero every new day.
#pragma once

#include <map>

#include "engine/event.h"

namespace qb {

enum class InGameStat {
    open_game = 0,
    play_n_games = 1,
    win_n_games = 2,
    merge_n_times = 3,
    build_citadel_n_village = 4,
    open_n_chests = 5,
    spent_gold_n = 6,
    upgrade_hero_card_n = 7,
    release_n_times = 8,
    complete_all_tasks = 9,
    free_daily_deals_n = 10,
    collect_season_points_n = 11,
};
inline constexpr int kInGameStatCount = 12;

class InGameStatistics {
public:
    static thread_local InGameStatistics* Instance;
    static thread_local engine::Event<InGameStat, int>* OnStatChanged;

    InGameStatistics();
    std::map<InGameStat, int> dailyParams;

    void IncrementParameter(InGameStat stat, int amount = 1);
    int Get(InGameStat stat) const;
};

}  // namespace qb
