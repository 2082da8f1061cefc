#include "meta/resources/resources_manager.h"

#include <cmath>
#include <stdexcept>

#include "analytics/analytics.h"
#include "meta/core/common_data.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/daily/season_manager.h"

namespace qb {

thread_local ResourcesManager* ResourcesManager::resources = nullptr;

namespace {
const char* CurrencyName(CurrencyType t) {
    switch (t) {
        case CurrencyType::currency_hard: return "currency_hard";
        case CurrencyType::currency_soft_core: return "currency_soft_core";
        case CurrencyType::currency_soft_buildings: return "currency_soft_buildings";
        case CurrencyType::real: return "real";
        case CurrencyType::notCurrency: return "notCurrency";
        case CurrencyType::seasonPoints: return "seasonPoints";
    }
    return "?";
}
}  // namespace

void ResourcesManager::AddCurrency(CurrencyType currency, float amount, const std::string& source) {
    if (!balances_.contains(currency))
        throw std::logic_error(std::string("not a balance: ") + CurrencyName(currency));
    if (amount > 0) analytics::Income(CurrencyName(currency), amount, source);
    if (amount < 0) analytics::Expense(CurrencyName(currency), amount, source);
    ChangeValue(currency, balances_[currency] + amount);
}

void ResourcesManager::ChangeValue(CurrencyType type, float value) {
    float old = balances_[type];
    if (auto* stats = InGameStatistics::Instance) {
        if (type == CurrencyType::currency_soft_core && value < old)
            stats->IncrementParameter(InGameStat::spent_gold_n, int(std::trunc(old - value)));
        if (type == CurrencyType::seasonPoints && value > old)
            stats->IncrementParameter(InGameStat::collect_season_points_n, int(std::trunc(value - old)));
    }
    balances_[type] = value;
    OnCurrencyValueChanged.Invoke(type, value);
}

void ResourcesManager::AddSeasonPoints(float amount, const std::string& source) {
    if (!seasonManager || seasonManager->seasonPointsBank <= 0) return;
    amount = std::min(amount, seasonManager->seasonPointsBank);
    AddCurrency(CurrencyType::seasonPoints, amount, source);
    if (CommonData::Instance) CommonData::Instance->seasonPointsFromBattle = int(std::trunc(amount));
    seasonManager->seasonPointsBank -= amount;
}

float ResourcesManager::Get(CurrencyType type) const {
    auto it = balances_.find(type);
    return it == balances_.end() ? 0 : it->second;
}

}  // namespace qb
