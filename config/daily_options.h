// Tuning records of the days: the daily counters' names, the daily tasks, the seven login
// rewards, the season road's levels and the daily deals' settings. Each is a JSON file under
// data/ (paths below); `check-data` reads them the way the game does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/battle_types.h"
#include "config/data_errors.h"
#include "config/meta_options.h"

namespace engine {
class AssetProvider;
}

namespace qb {

class JsonNode;

// The daily counters. The numbers are stored in profiles; the names are what data files use.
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
template <>
struct EnumNames<InGameStat> {
    static constexpr std::string_view names[] = {"open_game",
                                                 "play_n_games",
                                                 "win_n_games",
                                                 "merge_n_times",
                                                 "build_citadel_n_village",
                                                 "open_n_chests",
                                                 "spent_gold_n",
                                                 "upgrade_hero_card_n",
                                                 "release_n_times",
                                                 "complete_all_tasks",
                                                 "free_daily_deals_n",
                                                 "collect_season_points_n"};
    static constexpr int count = kInGameStatCount;
};

// One authored daily task: it watches a counter and pays its reward once a day at the goal.
struct DailyTask {
    bool mainTask = false;
    int uid = 0;
    std::string taskText;
    InGameStat stat = InGameStat::open_game;
    int count = 1;
    ResourceType resourceType = ResourceType::currency;
    int id = 0;  // the CurrencyType, the hero kind or the chest id
    int amount = 0;
    std::string taskSprite;
};

struct DailyTasksOptions {
    std::vector<DailyTask> dailyTasks;  // in display order; the same list every day
};

// Entry i is the reward of login day i + 1.
struct DailyLoginBonusReward {
    ResourceType resourceType = ResourceType::currency;
    int id = 0;
    int amount = 0;
};

struct DailyLoginBonusOptions {
    std::vector<DailyLoginBonusReward> rewards;  // seven
};
inline constexpr int kLoginTrackDays = 7;

// The daily deals.
enum class FreeDailyOfferRewardType { Silver = 0, Gold = 1, Gems = 2, LootBox = 3 };
template <>
struct EnumNames<FreeDailyOfferRewardType> {
    static constexpr std::string_view names[] = {"Silver", "Gold", "Gems", "LootBox"};
    static constexpr int count = 4;
};
namespace daily_deals {
// The price currency of a card offer (kept apart from the reward record `Currency`).
enum class Currency { Silver = 0, Gold = 1, Gem = 2 };
}  // namespace daily_deals
template <>
struct EnumNames<daily_deals::Currency> {
    static constexpr std::string_view names[] = {"Silver", "Gold", "Gem"};
    static constexpr int count = 3;
};

struct FreeDailyOfferConfig {
    FreeDailyOfferRewardType Reward = FreeDailyOfferRewardType::Silver;
    int DropFactor = 1;
    int Quantity = 0;
    bool operator==(const FreeDailyOfferConfig&) const = default;
};

struct MinMaxValue {
    int Min = 1;
    int Max = 1;
    bool operator==(const MinMaxValue&) const = default;
};

struct DailyOfferConfig {
    daily_deals::Currency Currency = daily_deals::Currency::Silver;
    MinMaxValue RewardQuantity;
    bool operator==(const DailyOfferConfig&) const = default;
};

struct DailyDealsSettings {
    int NumberFreeOffers = 1;
    int NumberSilverOffers = 0;
    int NumberGoldOffers = 0;
    int NumberGemOffers = 0;
    int CostOneCardInSilver = 0;
    int CostOneCardInGold = 0;
    int CostOneCardInGems = 0;
    std::vector<FreeDailyOfferConfig> FreeOffers;
    std::vector<DailyOfferConfig> Offers;
};

struct DailyData {
    DailyTasksOptions tasks;
    DailyLoginBonusOptions login;
    DailyDealsSettings deals;
};

inline constexpr const char* kDailyTasksOptionsPath = "Options/Meta/DailyTasksOptions";
inline constexpr const char* kDailyLoginBonusOptionsPath = "Options/Meta/DailyLoginBonusOptions";
inline constexpr const char* kDailyDealsSettingsPath = "DailyDeals/Settings/DealyDealsSettings";

std::vector<std::string> DailyDataFiles();
// Loads and checks the three records; nullopt with every fault in `errors`.
std::optional<DailyData> LoadDailyData(const engine::AssetProvider& assets, DataErrors& errors);

// A season road level, read inside the season options.
bool ReadValue(const JsonNode& node, SeasonRoadItem& out);

}  // namespace qb
