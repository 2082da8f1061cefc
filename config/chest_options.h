// Tuning records of chests and the shop: the chest table with its drop tables, the shop's
// catalogue, its slot layout and its one-time offers. Files: data/Options/Meta/MetaLootboxes.json,
// Shop.json, ShopSlots.json and Offers.json (read by config/chest_data_loader.cpp).
#pragma once

#include <string>
#include <vector>

#include "config/battle_types.h"
#include "config/meta_options.h"

namespace qb {

// Chances here are percentages (0 to 100): a draw walks its list adding chances and takes the
// first entry whose running sum exceeds a roll from 0 to 100.
struct DropSettings {
    int amountMin = 0;
    int amountMax = 0;  // included
    float chance = 0;
};

struct HeroRarityChances {
    Rarity heroRarity = Rarity::Common;
    float chance = 0;
};

struct HeroDropItem {
    std::vector<HeroRarityChances> rarities;
    float chance = 0;  // chance that one opening is a new-hero opening
};

struct CurrencyDropItem {
    CurrencyType type = CurrencyType::currency_soft_core;
    std::vector<DropSettings> dropSettings;
};

struct CardDropItem {
    int heroesCount = 0;  // card stacks of one currency-and-cards opening
    std::vector<DropSettings> dropSettings;
};

struct CurrenciesCardsDrops {
    CurrencyDropItem currency;
    CardDropItem dropCardsItems;
    float chance = 0;  // chance that one opening is a currency-and-cards opening
};

struct Drops {
    HeroDropItem heroes;
    CurrenciesCardsDrops currenciesCards;
};

struct LootboxSettings {
    std::string name;
    int id = 0;  // the entry with id 1 is the common chest, whose table composite chests use
    std::string itemTemplate;
    bool isCompositeFromCommon = false;
    int numberOfCommonBoxes = 0;
    Drops drops;
    bool isHeroBox = false;
    Heroes droppedHero = Heroes::Tank;
    int droppedHeroCardsAmount = 0;
    std::string openedSprite;
    std::string closedSprite;
};

struct MetaLootboxesOptions {
    std::vector<LootboxSettings> lootboxesList;
    // Seconds a new hero's reveal holds the chest popup before the next tap counts.
    float pauseBeforeNewItem = 100;
    // The chest the guide gives for the first win (its GET button); the card it then shows is this
    // chest's `droppedHero`. 0: the guide gives none.
    int tutorialLootboxId = 0;
};

enum class SlotType { small = 0, big = 1 };
template <>
struct EnumNames<SlotType> {
    static constexpr std::string_view names[] = {"small", "big"};
    static constexpr int count = 2;
};

struct ShopItemOptions {
    ResourceType type = ResourceType::currency;
    std::string label;
    int id = 0;  // a currency pack: the CurrencyType it gives; a chest: the chest id
    int price = 0;
    SlotType slotType = SlotType::small;
    CurrencyType priceCurrencyType = CurrencyType::currency_hard;
    int storeId = 0;  // below 10000; offers have 10000 and above
    int amount = 0;   // a currency pack: the amount given
};

struct ShopOptions {
    std::vector<ShopItemOptions> shopItems;
};

// One place of the shop screen.
struct ShopSlotOptions {
    SlotType type = SlotType::small;
    int availableAmount = 1;
};

// The four sections of the shop screen, top to bottom, each an ordered list of slots.
struct ShopSlotsOptions {
    std::vector<ShopSlotOptions> lootBoxSection;
    std::vector<ShopSlotOptions> goldSection;
    std::vector<ShopSlotOptions> silverSection;
    std::vector<ShopSlotOptions> gemsSection;
};

struct OfferReward {
    ResourceType resourceType = ResourceType::currency;
    int type = 0;
    int amount = 0;
};

struct OfferItemOptions {
    int OfferId = 0;
    std::vector<OfferReward> ResourcesList;
    std::string Label;
    int Price = 0;
    CurrencyType PriceCurrencyType = CurrencyType::currency_hard;
    int StoreId = 10000;
    std::string offerTemplate;
};

struct OffersOptions {
    std::vector<OfferItemOptions> offers;
};

inline constexpr int kFirstOfferStoreId = 10000;

// Asset paths.
inline constexpr const char* kMetaLootboxesPath = "Options/Meta/MetaLootboxes";
inline constexpr const char* kShopOptionsPath = "Options/Meta/Shop";
inline constexpr const char* kShopSlotsPath = "Options/Meta/ShopSlots";
inline constexpr const char* kOffersOptionsPath = "Options/Meta/Offers";

}  // namespace qb
