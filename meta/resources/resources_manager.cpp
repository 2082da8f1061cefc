/*
 * Holds the player's balances and turns rewards, chests and shop purchases into changes of the
 * profile. Claim, AddResourcesToProfile, Buy and BuyOffer sort what they are given by resource
 * type: currency ends in AddCurrency, cards in GetDroppedCards, chests in GetLootbox. AddCurrency
 * reports the change to analytics and hands the new balance to ChangeValue, which counts
 * statistics, stores it and tells the listeners. A received chest waits in the held list until
 * OpenLootbox draws and grants its drop. An offer takes two calls in order, PayOffer for the price
 * and then BuyOffer for the contents. The number helpers at the end saturate instead of
 * overflowing and shorten prices for display.
 */
#include "meta/resources/resources_manager.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "analytics/analytics.h"
#include "engine/log.h"
#include "meta/collection/hero_collection_manager.h"
#include "meta/core/common_data.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/daily/season_manager.h"
#include "meta/ui/popup_system.h"

namespace qb {

namespace {

std::string Name(CurrencyType t) {
    return std::string(EnumName(t));
}

// Items and offers share this record: an item sends its own id, amount and resource type, an offer
// sends its offer id, an amount of 1 and its label as the type.
void SendPurchase(analytics::Analytics* analytics, int id, int64_t amount, const std::string& type,
                  int64_t price, CurrencyType priceType) {
    analytics::AnalyticsEvent e{"iap_purchase", {}};
    e.parameters["myId"] = id;
    e.parameters["amount"] = amount;
    e.parameters["type"] = type;
    e.parameters["price"] = price;
    e.parameters["price_type"] = Name(priceType);
    if (analytics) analytics->Send(std::move(e));
}

// A daily counter's step: counters are 32-bit, a balance change need not be.
int CounterStep(int64_t change) {
    // The cap comes before the cast, so a change of 3,000,000,000 counts as 2,147,483,647 instead
    // of wrapping. The lower end is not capped, so pass the size of a change, not a signed one.
    return int(std::min<int64_t>(change, std::numeric_limits<int>::max()));
}

// The message of a purchase refused for lack of its price currency: the gems message for gems
// (and anything else), the gold and silver messages for those prices.
void ShowNotEnough(PopupSystem* popups, CurrencyType price) {
    switch (price) {
        case CurrencyType::currency_soft_core:
            ShowPopup(popups, "You're out of gold. You can buy some gold in the Shop!", "Not enough gold!",
                      PopupButton::GoldShop);
            break;
        case CurrencyType::currency_soft_buildings:
            ShowPopup(popups, "You're out of silver. You can buy some silver in the Shop!",
                      "Not enough silver!", PopupButton::SilverShop);
            break;
        default:
            ShowPopup(popups, "You're out of gems. You can buy some Gems in the Shop!", "Not enough Gems!",
                      PopupButton::GemsShop);
    }
}

}  // namespace

// Until Init has supplied a table the pointer is null and the caller gets a default-built view.
// The view is returned by value, so it does not depend on the table staying alive.
CurrenciesView CurrencyManager::GetCurrencyOptions(CurrencyType id) const {
    if (options_)
        for (const auto& v : options_->currenciesViewList)
            if (v.type == id) return v;
    return {};
}

// Loaded balances go through ChangeValue and not AddCurrency, so loading a profile sends no income
// events, while the listeners still hear of all four values.
void ResourcesManager::Init(int64_t currency_soft_core, int64_t currency_soft_buildings,
                            int64_t currency_hard, int64_t seasonPoints,
                            const std::vector<ButtonWithRewardType>& claimedButRew) {
    ChangeValue(CurrencyType::currency_soft_core, currency_soft_core);
    ChangeValue(CurrencyType::currency_soft_buildings, currency_soft_buildings);
    ChangeValue(CurrencyType::currency_hard, currency_hard);
    ChangeValue(CurrencyType::seasonPoints, seasonPoints);
    claimedButtonsRewards = claimedButRew;
    // The pointer is copied here, so metaResourcesOptions has to be set before Init runs.
    currencyManager.Init(metaResourcesOptions);
    // Raised last, so listeners find the balances, the claimed buttons and the currency look-up in
    // place.
    OnInitiated.Invoke();
}

void ResourcesManager::AddCurrency(CurrencyType currency, int64_t amount, const std::string& source) {
    // This check must precede balances_[currency], which would insert a missing currency with 0
    // and so turn it into a balance.
    if (!balances_.contains(currency)) throw std::logic_error("not a balance: " + Name(currency));
    const int64_t old = balances_[currency];
    const int64_t value = CurrencyAdd(old, amount);
    // The event carries what the balance really moved by, so the events of a profile always
    // add up to its balance, also where the sum saturated.
    const int64_t change = CurrencySub(value, old);
    // With a balance 10 below the int64 maximum, a grant of 50 is reported as 10. An expense is
    // passed on with its minus sign, and a change of 0 sends neither event.
    if (analytics && change > 0) analytics->Income(Name(currency), change, source);
    if (analytics && change < 0) analytics->Expense(Name(currency), change, source);
    ChangeValue(currency, value);
}

// Takes the new balance, not a difference, and works out the statistics from the old one: gold
// going from 500 to 380 adds 120 to the spent counter. Gold gained and season points lost are not
// counted. The type is not checked here, so callers pass one that is meant to be a balance.
void ResourcesManager::ChangeValue(CurrencyType type, int64_t value) {
    const int64_t old = balances_[type];
    if (auto* stats = statistics) {
        if (type == CurrencyType::currency_soft_core && value < old)
            stats->IncrementParameter(InGameStat::spent_gold_n, CounterStep(CurrencySub(old, value)));
        if (type == CurrencyType::seasonPoints && value > old)
            stats->IncrementParameter(InGameStat::collect_season_points_n,
                                      CounterStep(CurrencySub(value, old)));
    }
    balances_[type] = value;
    // Raised after the write, so a listener that calls Get reads the new value. It also fires when
    // the value is unchanged.
    OnCurrencyValueChanged.Invoke(type, value);
}

void ResourcesManager::AddSeasonPoints(int64_t amount, const std::string& source) {
    // Cleared before the early returns, so a battle that yields nothing shows 0 and not the points
    // of the battle before.
    if (common) common->seasonPointsFromBattle = 0;
    if (!seasonManager || seasonManager->seasonPointsBank <= 0) return;
    // From here on the amount is what the bank gave, not what was asked for; the balance and the
    // battle's figure both use it.
    amount = seasonManager->TakeFromBank(amount);
    if (amount <= 0) return;
    AddCurrency(CurrencyType::seasonPoints, amount, source);
    if (common) common->seasonPointsFromBattle = CounterStep(amount);
}

// Currency goes straight to AddCurrency, so a reward in something that is not a balance throws
// here, while AddResourcesToProfile passes over it.
void ResourcesManager::Claim(const IResource& item, const std::string& source) {
    switch (item.ResourceType()) {
        case qb::ResourceType::currency:
            AddCurrency(CurrencyType(item.Type()), item.Amount(), source);
            break;
        case qb::ResourceType::cards: {
            // The card type exists on HeroCard alone; another resource that reports itself as
            // cards is treated as plain cards.
            auto* card = dynamic_cast<const HeroCard*>(&item);
            GetDroppedCards(Heroes(item.Type()), item.Amount(), card ? card->cardType : CardType::card,
                            source);
            break;
        }
        case qb::ResourceType::lootbox:
            GetLootbox(item.Type());
            break;
    }
}

// The callback is asked on each call, so the generator follows the running scene. An unset
// callback or a null answer falls back to the manager's own.
engine::Random& ResourcesManager::Random() {
    engine::Random* scene = random ? random() : nullptr;
    return scene ? *scene : fallbackRandom_;
}

void ResourcesManager::GetLootbox(int id) {
    if (!lootboxesManager.Exists(id)) {
        engine::log::Error("Lootbox " + std::to_string(id) + " is not in the chest table; nothing was given");
        return;
    }
    // Added at the back while OpenLootbox takes from the front, so chests open in the order they
    // came. The event follows, so listeners already find the chest in the list.
    lootboxesManager.unopened.push_back(id);
    engine::log::Info("Lootbox " + std::to_string(id) + " received");
    lootboxesManager.OnLootboxReceived.Invoke(id);
}

std::optional<Drop> ResourcesManager::OpenLootbox() {
    auto& held = lootboxesManager.unopened;
    if (held.empty()) return std::nullopt;
    const int id = held.front();
    // Kept as a local value, because the name and settings are still needed after the chest has
    // left the held list.
    LootboxSettings settings = lootboxesManager.GetLootboxesOptions(id);
    auto box = lootboxesManager.GetLootbox(id, collection, Random());
    Drop drop = box->Open();
    // The grant, the chest leaving the held ones and the write happen together: a game stopped
    // after this finds everything granted, one stopped before finds the chest closed.
    AddResourcesToProfile(drop, settings.name);
    // The front is still the chest just drawn, even if a chest arrived during the grant, since
    // GetLootbox adds at the back.
    held.erase(held.begin());
    if (statistics) statistics->IncrementParameter(InGameStat::open_n_chests);
    if (saveProfile) saveProfile();
    engine::log::Info("Lootbox " + std::to_string(id) + " opened: " + std::to_string(drop.size()) +
                      " rewards");
    // Comes after the write, so listeners see the chest gone and its contents granted.
    lootboxesManager.OnLootboxOpened.Invoke(drop, settings);
    return drop;
}

void ResourcesManager::AddResourcesToProfile(const std::vector<std::shared_ptr<IResource>>& drop,
                                             const std::string& source) {
    for (const auto& item : drop) {
        if (!item) continue;
        if (item->ResourceType() == qb::ResourceType::currency) {
            GetDroppedCurrency(CurrencyType(item->Type()), item->Amount(), source);
        } else if (item->ResourceType() == qb::ResourceType::cards) {
            auto* card = dynamic_cast<const HeroCard*>(item.get());
            GetDroppedCards(Heroes(item->Type()), item->Amount(), card ? card->cardType : CardType::card,
                            source);
        }
        // A chest inside a chest's drop is not granted.
    }
}

// A type that is not a balance is skipped without an event, where AddCurrency would throw; one
// such entry does not stop the rest of a drop.
void ResourcesManager::GetDroppedCurrency(CurrencyType type, int64_t value, const std::string& source) {
    if (balances_.contains(type)) AddCurrency(type, value, source);
}

// The card type is ignored: whether the collection has the hero decides between adding cards and
// adding the hero.
void ResourcesManager::GetDroppedCards(Heroes hero, int64_t value, CardType /*cardType*/,
                                       const std::string& source) {
    if (collection) {
        // A hero already found gets the cards, also from an entry written as a new hero (a hero
        // chest of a hero the player has, a reward list's cards): the collection never holds a
        // hero twice and no card is lost.
        if (collection->CheckHeroInCollection(hero))
            collection->AddCardParts(hero, CounterStep(value));
        else
            collection->AddNewHero(hero);
    }
    // Reports the full 64-bit value under the hero's name, whichever branch ran above.
    if (analytics) analytics->Income(std::string(EnumName(hero)), value, source);
}

bool ResourcesManager::Buy(const ShopItem& item) {
    const std::string source = "ShopItem_" + std::to_string(item.StoreId);
    bool granted = true;
    if (!item.withoutCurrencyPrice) {
        // The IsBalance test turns an unsupported price currency into a refusal before AddCurrency
        // could throw on it. A balance equal to the price is enough: 100 against 100 passes and
        // leaves 0.
        if (!IsBalance(item.PriceCurrencyType) || Get(item.PriceCurrencyType) < item.Price) {
            ShowNotEnough(popups, item.PriceCurrencyType);
            granted = false;
        } else {
            // Charged before anything is granted, as a negative amount, so it is reported as an
            // expense under the same source as the goods.
            AddCurrency(item.PriceCurrencyType, -item.Price, source);
        }
    }
    if (granted) {
        if (item.Type == qb::ResourceType::lootbox)
            GetLootbox(item.Id);
        else
            AddCurrency(CurrencyType(item.Id), item.Amount, source);
    }
    // Reported whether or not the purchase went through.
    SendPurchase(analytics, item.Id, item.Amount, std::string(EnumName(item.Type)), item.Price,
                 item.PriceCurrencyType);
    return granted;
}

// Takes the price and grants nothing; on true the caller goes on to BuyOffer. The purchase record
// is sent here on refusal and by BuyOffer on success, so an attempt that runs through both leaves
// one record.
bool ResourcesManager::PayOffer(const ShopOffer& offer) {
    if (!IsBalance(offer.PriceCurrencyType) || Get(offer.PriceCurrencyType) < offer.Price) {
        ShowNotEnough(popups, offer.PriceCurrencyType);
        SendPurchase(analytics, offer.OfferId, 1, offer.Label, offer.Price, offer.PriceCurrencyType);
        return false;
    }
    AddCurrency(offer.PriceCurrencyType, -offer.Price, "ShopItem_" + std::to_string(offer.StoreId));
    return true;
}

// Does not look at the balance, so it must follow a successful PayOffer. The returned list is
// built from new objects, because what is shown can differ from the offer's own list.
Drop ResourcesManager::BuyOffer(const ShopOffer& offer) {
    const std::string source = "ShopItem_" + std::to_string(offer.StoreId);
    Drop shown;
    for (const auto& r : offer.ResourcesList) {
        if (!r) continue;
        switch (r->ResourceType()) {
            case qb::ResourceType::currency:
                AddCurrency(CurrencyType(r->Type()), r->Amount(), source);
                shown.push_back(std::make_shared<Currency>(CurrencyType(r->Type()), r->Amount()));
                break;
            case qb::ResourceType::cards: {
                Heroes hero = Heroes(r->Type());
                if (collection && collection->CheckHeroInCollection(hero)) {
                    GetDroppedCards(hero, r->Amount(), CardType::card, source);
                    shown.push_back(std::make_shared<HeroCard>(hero, r->Amount(), CardType::card));
                } else {
                    // The hero first, then the rest of the cards, so no card of the offer is lost.
                    GetDroppedCards(hero, 1, CardType::newHero, source);
                    shown.push_back(std::make_shared<HeroCard>(hero, 1, CardType::newHero));
                    // For 5 cards of a hero not yet in the collection, the first call adds the
                    // hero and this one passes on the other 4, so the popup gets two entries, 1
                    // and 4. With a single card there is no second entry.
                    if (r->Amount() - 1 > 0) {
                        GetDroppedCards(hero, r->Amount() - 1, CardType::card, source);
                        shown.push_back(std::make_shared<HeroCard>(hero, r->Amount() - 1, CardType::card));
                    }
                }
                break;
            }
            case qb::ResourceType::lootbox:
                GetLootbox(r->Type());
                shown.push_back(std::make_shared<Lootbox>(r->Type(), r->Amount()));
                break;
        }
    }
    SendPurchase(analytics, offer.OfferId, 1, offer.Label, offer.Price, offer.PriceCurrencyType);
    engine::log::Info("OfferBought");
    return shown;
}

// Cards are built as a new hero without asking the collection. That does not affect a later grant,
// since GetDroppedCards decides for itself. A type outside the three cases gives null.
std::shared_ptr<IResource> ResourcesManager::InitResource(qb::ResourceType type, int id, int64_t amount) {
    switch (type) {
        case qb::ResourceType::currency:
            return std::make_shared<Currency>(CurrencyType(id), amount);
        case qb::ResourceType::cards:
            return std::make_shared<HeroCard>(Heroes(id), amount, CardType::newHero);
        case qb::ResourceType::lootbox:
            return std::make_shared<Lootbox>(id, amount);
    }
    return nullptr;
}

// Uses find, so asking for a currency without a balance gives 0 and adds no entry.
int64_t ResourcesManager::Get(CurrencyType type) const {
    auto it = balances_.find(type);
    return it == balances_.end() ? 0 : it->second;
}

// A sum can overflow only when both numbers have the same sign, so the sign of b tells which end
// was passed: maximum + 1 stays at the maximum, minimum + (-1) at the minimum.
int64_t CurrencyAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Taking away a negative number moves upwards, so the ends are swapped compared with CurrencyAdd:
// 0 minus the int64 minimum gives the maximum.
int64_t CurrencySub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Different signs mean the true product lies below the range, equal signs above it. A factor of 0
// cannot overflow, so its sign does not matter.
int64_t CurrencyMul(int64_t a, int64_t b) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// Rounds down, not towards zero: -2.5 becomes -3. The range is checked before the cast because
// converting a double outside int64's range is undefined, and NaN goes first since it would fail
// both comparisons and reach the cast.
int64_t CurrencyFloor(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is the first double above int64's range; everything below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    const double whole = std::floor(value);
    if (whole >= kLimit) return std::numeric_limits<int64_t>::max();
    // Strictly below, unlike the upper test, because -2^63 itself fits into int64.
    if (whole < -kLimit) return std::numeric_limits<int64_t>::min();
    return int64_t(whole);
}

std::string CurrencyDisplayName(CurrencyType type) {
    switch (type) {
        case CurrencyType::currency_hard:
            return "Gems";
        case CurrencyType::currency_soft_core:
            return "Gold";
        case CurrencyType::currency_soft_buildings:
            return "Silver";
        default:
            return "-";
    }
}

namespace {
// The shortest general form of a number, as prices below 1000 show.
std::string General(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}
}  // namespace

std::string GetPriceAsText(double value) {
    // Zero, negative and non-finite values leave here, as log10 gives no usable exponent for them.
    if (value <= 0 || !std::isfinite(value)) return General(value);
    // The exponent picks the unit: 3 to 5 is k, 6 to 8 is m, 9 and above is b. For 12,345,678 it
    // is 7, the hundredths are 1234 and the text is "12.34m"; 999,999 stays "999.99k" because the
    // rest is cut off, not rounded.
    int e = int(std::floor(std::log10(value)));
    if (e < 3) return General(value);
    const char* suffix = e <= 5 ? "k" : e <= 8 ? "m" : "b";
    double divisor = e <= 5 ? 1e3 : e <= 8 ? 1e6 : 1e9;
    // Truncate to hundredths; the small nudge keeps 12.34 from reading as 12.339999.
    long long hundredths = (long long)std::floor(value / divisor * 100 + 1e-6);
    long long whole = hundredths / 100, frac = hundredths % 100;
    std::string text = std::to_string(whole);
    if (frac != 0) {
        char buf[8];
        // Two digits keep the leading zero: 1,050,000 has a remainder of 5, which must read
        // "1.05m" and not "1.5m". A closing zero is then dropped, so 1,500 reads "1.5k".
        std::snprintf(buf, sizeof buf, "%02lld", frac);
        std::string f = buf;
        if (f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return text + suffix;
}

}  // namespace qb
