// The shop: chests and packs of gems, gold and silver from the catalogue, each in a fixed slot of
// its section, and a row of one-time offers. Built once per meta scene (`Init`); buying goes
// through ResourcesManager::Buy for items and ResourcesManager::BuyOffer for offers. Every price is
// in a game currency: there is no real-money purchase, so an offer is paid from the balance
// before its contents are granted. A bought offer's store id is kept in `boughtedOffersId` (and the
// profile), so it is never built again.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/chest_data.h"
#include "engine/event.h"
#include "meta/resources/resources_manager.h"

namespace qb {

class ChestPopups;

// A place of the shop screen.
struct Slot {
    SlotType type = SlotType::small;
    bool isFull = false;
    int availableAmount = 1;
    std::vector<int> items;  // indices into ShopManager::shopItems, in the order placed
};

class SlotManager {
public:
    std::vector<Slot> lootBoxSection, goldSection, silverSection, gemsSection;
    void Init(const ShopSlotsOptions& options);
    // The section of a catalogue entry: chests, or by the currency it gives; none for others.
    std::vector<Slot>* GetSectionForCurrency(const ShopItemOptions& item);
    // The first slot of the section that is not full and has the entry's slot type.
    Slot* SetToSlot(const ShopItemOptions& item, std::vector<Slot>& slotGroup);
    Slot* GetItemParent(const ShopItemOptions& item);

private:
    std::vector<Slot> none_;
};

// One item of the shop as built from its catalogue entry.
struct ShopItemView {
    ShopItemOptions options;
    CurrencyType CurrencySubType = CurrencyType::notCurrency;
    int section = -1;  // 0 chests, 1 gold, 2 silver, 3 gems
    int slot = -1;
    std::string picture;  // the chest's template, or the pack picture by amount
    ShopItem AsResourcesItem() const;
};

struct OfferView {
    OfferItemOptions options;
    Drop ResourcesList;
    ShopOffer AsResourcesOffer() const;
};

// A source of "FREE" badges on the shop (the free daily offer).
class IShowHideShopOpenNotification {
public:
    virtual ~IShowHideShopOpenNotification() = default;
    virtual std::string NotificationMessage() const = 0;
    engine::Event<const std::string&> ShowNotification;
    engine::Event<const std::string&> HideNotification;
};

// A badge source that asks a question each time it is refreshed: its badge is up while the
// answer is yes (the session's: a free daily offer waits).
class QueryShopBadge : public IShowHideShopOpenNotification {
public:
    QueryShopBadge(std::string message, std::function<bool()> query)
        : message_(std::move(message)), query_(std::move(query)) {}
    std::string NotificationMessage() const override { return message_; }
    // Asks again and raises ShowNotification or HideNotification when the answer changed.
    void Refresh();
    bool shown() const { return shown_; }

private:
    std::string message_;
    std::function<bool()> query_;
    bool shown_ = false;
};

// The shop's badges: one per text, up while any registered source shows that text (two waiting
// free offers share one badge, and it stays until neither waits).
class ShopOpenNotification {
public:
    void Register(IShowHideShopOpenNotification* source);
    void Unregister(IShowHideShopOpenNotification* source);
    void TrySpawnNotification(IShowHideShopOpenNotification* source, const std::string& message);
    void TryDestroyNotification(IShowHideShopOpenNotification* source, const std::string& message);
    // The badges shown, by text (one per distinct text), with the order they came up in.
    const std::map<std::string, int>& badges() const { return badges_; }

private:
    std::map<std::string, int> badges_;
    std::map<std::string, std::set<IShowHideShopOpenNotification*>> showing_;
    std::map<IShowHideShopOpenNotification*, std::vector<engine::Subscription>> subscriptions_;
    int next_ = 0;
};

// Which part of the shop the jump buttons scroll to (1 top, 0 bottom).
struct ShopScroll {
    static constexpr float kChests = 1.0f, kGold = 0.8f, kSilver = 0.5f, kGems = 0.0f;
};

class ShopManager {
public:
    ShopManager() = default;
    ShopManager(const ShopManager&) = delete;
    ShopManager& operator=(const ShopManager&) = delete;

    // Wiring.
    ResourcesManager* resources = nullptr;
    ChestPopups* popups = nullptr;  // the offer popup
    const MetaResourcesOptions* resourcesOptions = nullptr;
    // The profile's write, at once after an offer (the session's meta controller).
    std::function<void()> saveProfile;

    SlotManager slotManager;
    std::vector<ShopItemView> shopItems;
    std::vector<OfferView> offers;
    std::vector<int> boughtedOffersId;
    bool offersRowVisible = false;
    ShopOpenNotification notifications;
    int builds = 0;  // how many times the shop was built (once per meta scene)

    // Builds the sections and then the offers; `boughtedOffersId` must be set before.
    void Init(const ChestData& data);
    // A tap on an item's buy button: gold, silver and chest items buy through ResourcesManager::Buy,
    // gems items and offers complete through BuyProduct. True when it went through.
    bool BuyItem(int storeId);
    bool BuyProduct(int id);

    const ShopItemView* FindItem(int storeId) const;
    const OfferView* FindOffer(int storeId) const;

    // Raised after an item or an offer went through (the screen's flying coins; the profile save).
    engine::Event<int> OnPurchased;

private:
    void InitAllSections(const ChestData& data);
    void InitOffers(const ChestData& data);
    bool OnPurchaseSuccess(int storeId);
    std::string PackPicture(const ShopItemOptions& item) const;
};

// The pack picture by amount from a currency's drop pictures: the first entry whose value is
// at least the amount, or the one before it when that is not the first; the last picture when no
// value reaches the amount.
std::string GetSpriteByAmount(const std::vector<CurrenciesDropView>& list, float amount);

}  // namespace qb
