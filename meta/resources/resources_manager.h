// The player's balances and the one way to change them. Every change carries a reason text,
// which the income and expense analytics events report.
#pragma once

#include <map>
#include <string>

#include "engine/event.h"

namespace qb {

enum class CurrencyType {
    currency_hard = 0,            // gems
    currency_soft_core = 1,       // gold
    currency_soft_buildings = 2,  // silver
    real = 3,
    notCurrency = 4,
    seasonPoints = 5,
};

class SeasonManager;

class ResourcesManager {
public:
    static thread_local ResourcesManager* resources;

    engine::Event<CurrencyType, float> OnCurrencyValueChanged;
    SeasonManager* seasonManager = nullptr;  // the bank season points are drawn from

    // Grants (amount > 0) or spends (amount < 0) a currency; `source` is the reason.
    void AddCurrency(CurrencyType currency, float amount, const std::string& source);
    void ChangeValue(CurrencyType type, float value);
    // Grants season points from the season bank, never more than the bank holds.
    void AddSeasonPoints(float amount, const std::string& source);
    float Get(CurrencyType type) const;

private:
    std::map<CurrencyType, float> balances_{{CurrencyType::currency_hard, 0},
                                            {CurrencyType::currency_soft_core, 0},
                                            {CurrencyType::currency_soft_buildings, 0},
                                            {CurrencyType::seasonPoints, 0}};
};

}  // namespace qb
