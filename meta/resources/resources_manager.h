// The player's balances and the one way to change them. Every change carries a reason text,
// which the income and expense analytics events report; every reward of the meta game goes
// through Claim.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/meta_options.h"
#include "engine/event.h"
#include "meta/chests/lootboxes_manager.h"
#include "meta/core/save.h"
#include "meta/resources/resources.h"

namespace qb {

namespace analytics {
class Analytics;
}
class CommonData;
class HeroCollectionManager;
class InGameStatistics;
class PopupSystem;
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
    int64_t Amount = 0;
    int64_t Price = 0;
    CurrencyType PriceCurrencyType = CurrencyType::currency_hard;
    int StoreId = 0;
    bool withoutCurrencyPrice = false;  // granted without a currency price (a paid pack)
};

struct ShopOffer {
    int OfferId = 0;
    std::string Label;
    int64_t Price = 0;
    CurrencyType PriceCurrencyType = CurrencyType::real;
    int StoreId = 0;
    std::vector<std::shared_ptr<IResource>> ResourcesList;
};

class ResourcesManager {
public:
    engine::Event<CurrencyType, int64_t> OnCurrencyValueChanged;
    engine::Event<> OnInitiated;
    // Wiring (the session sets these).
    SeasonManager* seasonManager = nullptr;  // the bank season points are drawn from
    CommonData* common = nullptr;            // the last battle's season points, for the meta scene
    InGameStatistics* statistics = nullptr;
    PopupSystem* popups = nullptr;                // the not-enough messages
    HeroCollectionManager* collection = nullptr;  // where dropped cards go
    analytics::Analytics* analytics = nullptr;    // the income, expense and purchase events
    // The running meta scene's generator (none: the manager's own); the profile's write.
    std::function<engine::Random*()> random;
    std::function<void()> saveProfile;
    std::vector<ButtonWithRewardType> claimedButtonsRewards;
    // A one-time reward button paid out (the badge checkers look again).
    engine::Event<ButtonWithRewardType> OnButtonRewardClaimed;
    CurrencyManager currencyManager;
    const MetaResourcesOptions* metaResourcesOptions = nullptr;

    // The chest table and the chests the player holds.
    LootboxesManager lootboxesManager;

    void Init(int64_t currency_soft_core, int64_t currency_soft_buildings, int64_t currency_hard,
              int64_t seasonPoints, const std::vector<ButtonWithRewardType>& claimedButRew);

    // Grants (amount > 0) or spends (amount < 0) a currency; `source` is the reason. The balance
    // saturates at the ends of int64, and the event reports the change the balance really made.
    void AddCurrency(CurrencyType currency, int64_t amount, const std::string& source);
    void ChangeValue(CurrencyType type, int64_t value);
    // Grants season points from the season bank, never more than the bank holds.
    void AddSeasonPoints(int64_t amount, const std::string& source);
    void Claim(const IResource& item, const std::string& source);
    // The one way a chest reaches the player: it is held (and stored with the profile) until
    // OpenLootbox opens it. A chest id the table does not have is refused with a log line.
    void GetLootbox(int id);
    // Opens the oldest held chest: draws its drop, grants all of it with the chest's name as the
    // source, drops the chest from the held ones and saves the profile, then raises
    // OnLootboxOpened for the chest popup. Returns the drop, or nothing when no chest is held.
    std::optional<Drop> OpenLootbox();
    void AddResourcesToProfile(const std::vector<std::shared_ptr<IResource>>& drop,
                               const std::string& source);
    void GetDroppedCurrency(CurrencyType type, int64_t value, const std::string& source);
    void GetDroppedCards(Heroes hero, int64_t value, CardType cardType, const std::string& source);
    // True when the item was paid and granted; a refused one shows the not-enough popup of its
    // price currency. Either way the purchase analytics record is sent.
    bool Buy(const ShopItem& item);
    // Takes an offer's price; false (with the not-enough popup and the purchase record) when the
    // balance is short.
    bool PayOffer(const ShopOffer& offer);
    // Grants an offer's contents and returns what the offer popup shows.
    Drop BuyOffer(const ShopOffer& offer);
    static std::shared_ptr<IResource> InitResource(qb::ResourceType type, int id, int64_t amount);

    int64_t Get(CurrencyType type) const;
    const std::map<CurrencyType, int64_t>& currencies() const { return balances_; }

private:
    engine::Random& Random();
    engine::Random fallbackRandom_;
    std::map<CurrencyType, int64_t> balances_{{CurrencyType::currency_hard, 0},
                                              {CurrencyType::currency_soft_core, 0},
                                              {CurrencyType::currency_soft_buildings, 0},
                                              {CurrencyType::seasonPoints, 0}};
};

}  // namespace qb
