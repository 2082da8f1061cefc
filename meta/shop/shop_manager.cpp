/*
 * Builds the shop's items and offers from the chest data, carries out purchases and keeps the
 * shop's badges. Init places each item into a free slot of its section and lists the offers not
 * bought yet. BuyItem tells offers from items by store id, and both end in the resources manager,
 * which takes the price and grants the goods. A bought offer is also recorded, removed, shown and
 * saved. Separately, badge sources raise show and hide events, and ShopOpenNotification keeps one
 * badge per text for as long as some source shows it.
 */
#include "meta/shop/shop_manager.h"

#include <algorithm>

#include "engine/log.h"
#include "meta/chests/chest_popups.h"
#include "meta/core/meta_game_manager.h"

namespace qb {

namespace {
// The order of the options is kept, because views later refer to a slot by its index.
std::vector<Slot> MakeSlots(const std::vector<ShopSlotOptions>& list) {
    std::vector<Slot> out;
    for (const auto& s : list) out.push_back({s.type, false, s.availableAmount, {}});
    return out;
}
}  // namespace

// Replaces the sections as a whole, so all places are free again and Slot pointers from before
// must not be used.
void SlotManager::Init(const ShopSlotsOptions& options) {
    lootBoxSection = MakeSlots(options.lootBoxSection);
    goldSection = MakeSlots(options.goldSection);
    silverSection = MakeSlots(options.silverSection);
    gemsSection = MakeSlots(options.gemsSection);
}

// Returns the address of a member list, which InitAllSections compares to name the section. The
// result is not null: an item without a section gets an emptied list, in which SetToSlot finds no
// slot.
std::vector<Slot>* SlotManager::GetSectionForCurrency(const ShopItemOptions& item) {
    if (item.type == ResourceType::lootbox) return &lootBoxSection;
    if (item.type == ResourceType::currency) {
        if (item.id == 0) return &gemsSection;
        if (item.id == 1) return &goldSection;
        if (item.id == 2) return &silverSection;
    }
    none_.clear();
    return &none_;
}

// Takes one place in the first slot of the item's type that is not full. With two places, the
// first item leaves 1; the second finds that 1, marks the slot full and leaves 0. Null means no
// matching slot was free.
Slot* SlotManager::SetToSlot(const ShopItemOptions& item, std::vector<Slot>& slotGroup) {
    for (auto& slot : slotGroup) {
        if (slot.isFull || slot.type != item.slotType) continue;
        if (slot.availableAmount == 1) slot.isFull = true;
        --slot.availableAmount;
        return &slot;
    }
    return nullptr;
}

// Not a plain look-up: a successful call uses up a place, so ask once per item.
Slot* SlotManager::GetItemParent(const ShopItemOptions& item) {
    return SetToSlot(item, *GetSectionForCurrency(item));
}

ShopItem ShopItemView::AsResourcesItem() const {
    ShopItem item;
    item.Type = options.type;
    item.Id = options.id;
    item.Amount = options.amount;
    item.Price = options.price;
    item.PriceCurrencyType = options.priceCurrencyType;
    item.StoreId = options.storeId;
    item.withoutCurrencyPrice = false;  // every price here is in a game currency
    return item;
}

// The list copy shares the resource objects with the view but has its own pointers, so the offer
// stays usable after the view is erased.
ShopOffer OfferView::AsResourcesOffer() const {
    ShopOffer offer;
    offer.OfferId = options.OfferId;
    offer.Label = options.Label;
    offer.Price = options.Price;
    offer.PriceCurrencyType = options.PriceCurrencyType;
    offer.StoreId = options.StoreId;
    offer.ResourcesList = ResourcesList;
    return offer;
}

// Expects the list in ascending order and picks the entry before the first one that reaches the
// amount. With values 100, 500 and 1000, an amount of 600 stops at 1000 and takes the picture of
// 500; 50 gets the first picture and 2000 the last. An amount equal to a value counts as reaching
// it.
std::string GetSpriteByAmount(const std::vector<CurrenciesDropView>& list, float amount) {
    if (list.empty()) return {};
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value >= amount) return i == 0 ? list[0].sprite_drop : list[i - 1].sprite_drop;
    return list.back().sprite_drop;
}

// Raises an event on a change of the answer, not on each call. An unset query counts as false, so
// a badge that was shown is then hidden.
void QueryShopBadge::Refresh() {
    const bool now = query_ && query_();
    if (now == shown_) return;
    shown_ = now;
    if (now)
        ShowNotification.Invoke(message_);
    else
        HideNotification.Invoke(message_);
}

// Registering a source again replaces its old subscriptions. The handlers keep raw pointers to
// this object and to the source, so both have to live as long as the subscriptions.
void ShopOpenNotification::Register(IShowHideShopOpenNotification* source) {
    if (!source) return;
    auto& subs = subscriptions_[source];
    subs.clear();
    subs.push_back(source->ShowNotification.Subscribe(
        [this, source](const std::string& m) { TrySpawnNotification(source, m); }));
    subs.push_back(source->HideNotification.Subscribe(
        [this, source](const std::string& m) { TryDestroyNotification(source, m); }));
}

void ShopOpenNotification::Unregister(IShowHideShopOpenNotification* source) {
    if (!source) return;
    subscriptions_.erase(source);
    // Whatever it showed goes with it, unless another source still shows that text.
    std::vector<std::string> shown;
    // The texts are collected first because TryDestroyNotification erases from showing_, which
    // must not happen while this loop walks over it.
    for (const auto& [message, sources] : showing_)
        if (sources.contains(source)) shown.push_back(message);
    for (const auto& message : shown) TryDestroyNotification(source, message);
}

// The first source of a text gives it a new badge number; further sources join the set and share
// that badge.
void ShopOpenNotification::TrySpawnNotification(IShowHideShopOpenNotification* source,
                                                const std::string& message) {
    showing_[message].insert(source);
    if (!badges_.contains(message)) badges_[message] = next_++;
}

// If two sources show the same text, the first hide leaves the badge up and the second removes it.
// A text that is not showing is ignored.
void ShopOpenNotification::TryDestroyNotification(IShowHideShopOpenNotification* source,
                                                  const std::string& message) {
    auto it = showing_.find(message);
    if (it == showing_.end()) return;
    it->second.erase(source);
    if (!it->second.empty()) return;
    showing_.erase(it);
    badges_.erase(message);
}

// Needs resourcesOptions to be set before the shop is built; without it, packs get an empty
// picture name.
std::string ShopManager::PackPicture(const ShopItemOptions& item) const {
    if (!resourcesOptions) return {};
    for (const auto& v : resourcesOptions->currenciesViewList)
        if (int(v.type) == item.id) return GetSpriteByAmount(v.sprite_drop, float(item.amount));
    return {};
}

void ShopManager::InitAllSections(const ChestData& data) {
    slotManager.Init(data.slots);
    shopItems.clear();
    for (const auto& entry : data.shop.shopItems) {
        ShopItemView view;
        view.options = entry;
        if (entry.type == ResourceType::lootbox) {
            view.CurrencySubType = CurrencyType::notCurrency;
            for (const auto& box : data.lootboxes.lootboxesList)
                if (box.id == entry.id) {
                    view.picture = box.itemTemplate;
                    break;
                }
        } else if (entry.type == ResourceType::currency) {
            // Keeps the value within the three currencies. An id such as 7 becomes 2 here, but the
            // section look-up uses the raw id, finds no section and the item is dropped below.
            view.CurrencySubType = CurrencyType(std::clamp(entry.id, 0, 2));
            view.picture = PackPicture(entry);
        } else {
            continue;  // no item for any other kind
        }
        auto* section = slotManager.GetSectionForCurrency(entry);
        Slot* slot = slotManager.SetToSlot(entry, *section);
        if (!slot) {
            engine::log::Warn("Shop: no free slot for '" + entry.label + "'");
            continue;
        }
        // An item without a section has already been skipped for lack of a slot, so the last case
        // can only be the gems section.
        view.section = section == &slotManager.lootBoxSection  ? 0
                       : section == &slotManager.goldSection   ? 1
                       : section == &slotManager.silverSection ? 2
                                                               : 3;
        view.slot = int(slot - section->data());
        // Must come before the push_back: the current size is the index the view is about to get.
        slot->items.push_back(int(shopItems.size()));
        shopItems.push_back(std::move(view));
    }
}

// Bought offers are matched by store id, so boughtedOffersId must be filled before the shop is
// built. Cards are listed as plain cards here; BuyOffer works out whether the hero is new.
void ShopManager::InitOffers(const ChestData& data) {
    offers.clear();
    for (const auto& entry : data.offers.offers) {
        if (std::find(boughtedOffersId.begin(), boughtedOffersId.end(), entry.StoreId) !=
            boughtedOffersId.end())
            continue;
        OfferView view;
        view.options = entry;
        for (const auto& r : entry.ResourcesList) {
            switch (r.resourceType) {
                case ResourceType::lootbox:
                    view.ResourcesList.push_back(std::make_shared<Lootbox>(r.type, r.amount));
                    break;
                case ResourceType::cards:
                    view.ResourcesList.push_back(
                        std::make_shared<HeroCard>(Heroes(r.type), r.amount, CardType::card));
                    break;
                case ResourceType::currency:
                    view.ResourcesList.push_back(std::make_shared<Currency>(CurrencyType(r.type), r.amount));
                    break;
            }
        }
        offers.push_back(std::move(view));
    }
    offersRowVisible = !offers.empty();
}

void ShopManager::Init(const ChestData& data) {
    InitAllSections(data);
    InitOffers(data);
    ++builds;
}

// The pointer leads into shopItems and is good until the next build clears that list.
const ShopItemView* ShopManager::FindItem(int storeId) const {
    for (const auto& item : shopItems)
        if (item.options.storeId == storeId) return &item;
    return nullptr;
}

// As with FindItem, the pointer ends with the next build, and also when an offer is bought, since
// that erases from the list.
const OfferView* ShopManager::FindOffer(int storeId) const {
    for (const auto& offer : offers)
        if (offer.options.StoreId == storeId) return &offer;
    return nullptr;
}

bool ShopManager::BuyItem(int storeId) {
    if (storeId >= kFirstOfferStoreId) return BuyProduct(storeId);
    const auto* item = FindItem(storeId);
    if (!item || !resources) return false;
    // This is the currency the item gives, not the one it costs; a chest has notCurrency here and
    // goes on to the direct purchase.
    if (item->CurrencySubType == CurrencyType::currency_hard) return BuyProduct(storeId);
    bool ok = resources->Buy(item->AsResourcesItem());
    if (ok) OnPurchased.Invoke(storeId);
    return ok;
}

bool ShopManager::BuyProduct(int id) {
    return OnPurchaseSuccess(id);
}

bool ShopManager::OnPurchaseSuccess(int storeId) {
    if (!resources) return false;
    if (storeId < kFirstOfferStoreId) {
        const auto* item = FindItem(storeId);
        if (!item) return false;
        bool ok = resources->Buy(item->AsResourcesItem());
        if (ok) OnPurchased.Invoke(storeId);
        return ok;
    }
    // Searches here instead of calling FindOffer because the erase below needs an iterator.
    auto it = std::find_if(offers.begin(), offers.end(),
                           [storeId](const OfferView& o) { return o.options.StoreId == storeId; });
    if (it == offers.end()) return false;
    // A copy, taken before the erase destroys the view it comes from.
    ShopOffer offer = it->AsResourcesOffer();
    // Offers cost a game currency like everything else: paid first, refused like an item.
    if (!resources->PayOffer(offer)) return false;
    Drop shown = resources->BuyOffer(offer);
    // The id is recorded and the offer removed before the save below, so the written profile can
    // already include the purchase.
    boughtedOffersId.push_back(storeId);
    offers.erase(it);
    offersRowVisible = !offers.empty();
    if (popups) popups->ShowOffer(std::move(shown));
    // A bought offer must not come back: the profile is written now, not a second later.
    if (saveProfile) saveProfile();
    // Raised last, so listeners find the offer gone and the contents granted. A refused payment
    // returns earlier and raises nothing.
    OnPurchased.Invoke(storeId);
    return true;
}

}  // namespace qb
