#include "meta/shop/shop_autoplay.h"

#include "meta/core/session.h"

namespace qb {

bool ChestsAutoplay::Step(Session& s, float deltaTime) {
    s.chestPopups.Update(deltaTime);
    if (s.chestPopups.current() || !s.resources.lootboxesManager.unopened.empty()) {
        s.chestPopups.Tap();
        return true;
    }
    if (!IsTutorialFinished() || boughtThisVisit_) return false;
    boughtThisVisit_ = true;
    // The dearest chest the gems pay for; gold and silver stay for upgrades, houses and the
    // citadel.
    const ShopItemView* best = nullptr;
    for (const auto& item : s.shop.shopItems) {
        if (item.options.type != ResourceType::lootbox) continue;
        if (item.options.priceCurrencyType != CurrencyType::currency_hard) continue;
        if (s.resources.Get(item.options.priceCurrencyType) < float(item.options.price)) continue;
        if (!best || item.options.price > best->options.price) best = &item;
    }
    if (!best) return false;
    if (s.shop.BuyItem(best->options.storeId)) ++chestsBought;
    return true;
}

}  // namespace qb
