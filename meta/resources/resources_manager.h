// The player's balances and the one way to change them. Every change carries a reason text,
// which the income and expense analytics events report; every reward of the meta game goes
// through Claim.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/meta_options.h"
#include "engine/event.h"
#include "meta/core/save.h"
#include "meta/resources/resources.h"

namespace qb {

class SeasonManager;

// The currency look-up of the meta screens.
class CurrencyManager {
public:
    void Init(const MetaResourcesOptions* options) { options_ = options; }
    // The first view of the currency, or an empty view.
    CurrenciesView GetCurrencyOptions(CurrencyType id) const;

private:
    const MetaResourcesOptions* options_ = nullptr;
};

// A shop item as the shop hands it over.
struct ShopItem {
    qb::ResourceType Type = qb::ResourceType::currency;
    int Id = 0;
    float Amount = 0;
    float Price = 0;
    CurrencyType PriceCurrencyType = CurrencyType::currency_hard;
    int StoreId = 0;
    bool withoutCurrencyPrice = false;  // granted without a currency price (a paid pack)
};

struct ShopOffer {
    int OfferId = 0;
    std::string Label;
    float Price = 0;
    CurrencyType PriceCurrencyType = CurrencyType::real;
    int StoreId = 0;
    std::vector<std::shared_ptr<IResource>> ResourcesList;
};

class ResourcesManager {
public:
    static thread_local ResourcesManager* resources;

    engine::Event<CurrencyType, float> OnCurrencyValueChanged;
    engine::Event<> OnInitiated;
    SeasonManager* seasonManager = nullptr;  // the bank season points are drawn from
    std::vector<ButtonWithRewardType> claimedButtonsRewards;
    CurrencyManager currencyManager;
    const MetaResourcesOptions* metaResourcesOptions = nullptr;

    // Chests open here once they exist; until then a chest grant is recorded and logged.
    std::function<std::vector<std::shared_ptr<IResource>>(int lootboxId)> openLootbox;
    std::vector<int> lootboxesRequested;

    void Init(float currency_soft_core, float currency_soft_buildings, float currency_hard,
              float seasonPoints, const std::vector<ButtonWithRewardType>& claimedButRew);

    // Grants (amount > 0) or spends (amount < 0) a currency; `source` is the reason.
    void AddCurrency(CurrencyType currency, float amount, const std::string& source);
    void ChangeValue(CurrencyType type, float value);
    // Grants season points from the season bank, never more than the bank holds.
    void AddSeasonPoints(float amount, const std::string& source);
    void Claim(const IResource& item, const std::string& source);
    void GetLootbox(int id);
    void AddResourcesToProfile(const std::vector<std::shared_ptr<IResource>>& drop,
                               const std::string& source);
    void GetDroppedCurrency(CurrencyType type, float value, const std::string& source);
    void GetDroppedCards(Heroes hero, float value, CardType cardType, const std::string& source);
    void Buy(const ShopItem& item);
    void BuyOffer(const ShopOffer& offer);
    static std::shared_ptr<IResource> InitResource(qb::ResourceType type, int id, float amount);

    float Get(CurrencyType type) const;
    const std::map<CurrencyType, float>& currencies() const { return balances_; }

private:
    std::map<CurrencyType, float> balances_{{CurrencyType::currency_hard, 0},
                                            {CurrencyType::currency_soft_core, 0},
                                            {CurrencyType::currency_soft_buildings, 0},
                                            {CurrencyType::seasonPoints, 0}};
};

}  // namespace qb
