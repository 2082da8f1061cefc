#include "meta/shop/shop_autoplay.h"

#include "meta/core/session.h"

namespace qb {

namespace {
// Gold also pays for hero upgrades and houses: a chest priced in gold is bought only while the
// purse holds this many times its price.
constexpr float kGoldReserveFactor = 2;
}  // namespace

bool ChestsAutoplay::Step(Session& s, float deltaTime) {
    s.chestPopups.Update(deltaTime);
    if (s.chestPopups.current() || !s.resources.lootboxesManager.unopened.empty()) {
        s.chestPopups.Tap();
        return true;
    }
    if (!IsTutorialFinished() || boughtThisVisit_) return false;
    boughtThisVisit_ = true;
    // The dearest chest the balance pays for.
    const ShopItemView* best = nullptr;
    for (const auto& item : s.shop.shopItems) {
        if (item.options.type != ResourceType::lootbox) continue;
        float need = float(item.options.price);
        if (item.options.priceCurrencyType == CurrencyType::currency_soft_core) need *= kGoldReserveFactor;
        if (s.resources.Get(item.options.priceCurrencyType) < need) continue;
        if (!best || item.options.price > best->options.price) best = &item;
    }
    if (!best) return false;
    if (s.shop.BuyItem(best->options.storeId)) ++chestsBought;
    return true;
}

}  // namespace qb
