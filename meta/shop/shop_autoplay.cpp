#include "meta/shop/shop_autoplay.h"

#include <algorithm>

#include "meta/core/session.h"

namespace qb {

namespace {
constexpr int64_t kPurseFactor = 4;

// The gold of the cheapest hero upgrade whose cards are in hand, when the player saves for cards.
int64_t GoldKeptForCards(Session& s) {
    if (!s.spending.saveGoldForCards) return 0;
    int64_t kept = 0;
    for (const auto& e : s.collection.heroesList)
        if (s.collection.RequestUpgradeAvaliability(e.hero)) {
            const int64_t cost = s.collection.GetNextUpgradeCost(e.hero).softRequired;
            if (kept == 0 || cost < kept) kept = cost;
        }
    return kept;
}
}  // namespace

bool ChestsAutoplay::Step(Session& s, float deltaTime, bool mayBuy) {
    s.chestPopups.Update(deltaTime);
    // A held chest that waits for the guide is left for later, as the window leaves it.
    if (s.chestPopups.current() ||
        (!s.resources.lootboxesManager.unopened.empty() && !s.chestPopups.ChestsWait())) {
        s.chestPopups.Tap();
        return true;
    }
    if (!mayBuy || !s.tutorial.isTutorialFinished || boughtThisVisit_) return false;
    boughtThisVisit_ = true;
    // The dearest chest the balance pays for. Gold also pays for upgrades and houses: a chest
    // priced in gold is bought only from a purse of several times its price.
    const ShopItemView* best = nullptr;
    for (const auto& item : s.shop.shopItems) {
        if (!s.spending.buyChests) break;
        if (item.options.type != ResourceType::lootbox) continue;
        int64_t need = item.options.price;
        if (item.options.priceCurrencyType != CurrencyType::currency_hard) need *= kPurseFactor;
        if (item.options.priceCurrencyType == CurrencyType::currency_soft_core) need += GoldKeptForCards(s);
        if (s.resources.Get(item.options.priceCurrencyType) < need) continue;
        if (!best || item.options.price > best->options.price) best = &item;
    }
    if (best) {
        if (s.shop.BuyItem(best->options.storeId)) ++chestsBought;
        return true;
    }
    // No chest today. A player holding the cards for an upgrade but short of its gold changes
    // gems into the smallest gold pack they pay for.
    const int64_t gold = s.resources.Get(CurrencyType::currency_soft_core);
    const auto& heroes = s.collection.heroesList;
    const bool goldShort = std::any_of(heroes.begin(), heroes.end(), [&](const HeroesCollectionData& e) {
        return s.collection.RequestUpgradeAvaliability(e.hero) &&
               gold < s.collection.GetNextUpgradeCost(e.hero).softRequired;
    });
    if (!goldShort || !s.spending.gemsForGold) return false;
    const ShopItemView* pack = nullptr;
    for (const auto& item : s.shop.shopItems) {
        if (item.options.type != ResourceType::currency ||
            item.options.id != int(CurrencyType::currency_soft_core) ||
            s.resources.Get(item.options.priceCurrencyType) < item.options.price)
            continue;
        if (!pack || item.options.price < pack->options.price) pack = &item;
    }
    if (!pack) return false;
    if (s.shop.BuyItem(pack->options.storeId)) ++packsBought;
    return true;
}

}  // namespace qb
