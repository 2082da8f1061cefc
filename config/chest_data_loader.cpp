// The chest and shop records' reader. Beyond the shape of each record it checks what a designer
// can get wrong between them: chances that do not add up to 100, a chest or hero that does not
// exist, prices that are not positive, a catalogue entry without a slot, a real-money price.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "config/chest_data.h"
#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

namespace {
// Upper limit for amounts and prices. Ten million fits an int with plenty of room.
constexpr double kMaxAmount = 1e7;
// Chances are stored as float, so fractions such as 33.3 are not exact and a sum may miss 100 by a
// hair. The tolerance forgives that, but not a real gap such as 99.9.
constexpr double kChanceTolerance = 0.001;

std::string Num(double v) {
    return FormatNumber(v);
}
}  // namespace

// The ReadValue overloads below share one pattern: the read stands to the left of `&& ok`, so it
// runs even after an earlier field has failed. Turned round, `ok && r.Required(...)` would stop at
// the first bad field and the designer would see one fault per run.
static bool ReadValue(const JsonNode& node, DropSettings& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("amountMin", out.amountMin, Between(0, kMaxAmount));
    ok = r.Required("amountMax", out.amountMax, Between(0, kMaxAmount)) && ok;
    ok = r.Required("chance", out.chance, Between(0, 100)) && ok;
    // Compared only when the fields were read. With amountMin 5 and a missing amountMax, the
    // default 0 would otherwise bring a second, misleading fault. Equal bounds are allowed and
    // give a fixed amount.
    if (ok && out.amountMin > out.amountMax)
        node.Error("amountMin " + std::to_string(out.amountMin) + " is above amountMax " +
                   std::to_string(out.amountMax));
    return ok;
}

static bool ReadValue(const JsonNode& node, HeroRarityChances& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("heroRarity", out.heroRarity);
    return r.Required("chance", out.chance, Between(0, 100)) && ok;
}

// The rarities are required even when `chance` is 0; whether the list may be empty is decided
// later by CheckChestTable.
static bool ReadValue(const JsonNode& node, HeroDropItem& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("rarities", out.rarities);
    return r.Required("chance", out.chance, Between(0, 100)) && ok;
}

static bool ReadValue(const JsonNode& node, CurrencyDropItem& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("type", out.type);
    // The name may be a valid CurrencyType and still have no balance to add to. The test waits for
    // `ok` so that it judges the value from the file and not the default.
    if (ok && !IsBalance(out.type)) {
        r.Member("type").Error(std::string(EnumName(out.type)) + " is not a currency with a balance");
        ok = false;
    }
    return r.Required("dropSettings", out.dropSettings) && ok;
}

static bool ReadValue(const JsonNode& node, CardDropItem& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("heroesCount", out.heroesCount, Between(0, 100));
    return r.Required("dropSettings", out.dropSettings) && ok;
}

static bool ReadValue(const JsonNode& node, CurrenciesCardsDrops& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("currency", out.currency);
    ok = r.Required("dropCardsItems", out.dropCardsItems) && ok;
    return r.Required("chance", out.chance, Between(0, 100)) && ok;
}

static bool ReadValue(const JsonNode& node, Drops& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("heroes", out.heroes);
    return r.Required("currenciesCards", out.currenciesCards) && ok;
}

// The two kind flags must be read before `drops`, because they decide whether the drop table is
// required. The optional fields leave `ok` alone, and limits that depend on the kind of chest,
// such as at least one common box, are left to CheckChestTable.
static bool ReadValue(const JsonNode& node, LootboxSettings& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("name", out.name);
    // Ids start at 1 because 0 means "no chest" in tutorialLootboxId.
    ok = r.Required("id", out.id, Between(1, 1e6)) && ok;
    r.Optional("itemTemplate", out.itemTemplate);
    r.Optional("isCompositeFromCommon", out.isCompositeFromCommon);
    r.Optional("numberOfCommonBoxes", out.numberOfCommonBoxes, Between(0, 100));
    r.Optional("isHeroBox", out.isHeroBox);
    r.Optional("droppedHero", out.droppedHero);
    r.Optional("droppedHeroCardsAmount", out.droppedHeroCardsAmount, Between(0, kMaxAmount));
    r.Optional("openedSprite", out.openedSprite);
    r.Optional("closedSprite", out.closedSprite);
    // A hero chest and a composite chest draw nothing from their own table.
    if (out.isHeroBox || out.isCompositeFromCommon)
        r.Optional("drops", out.drops);
    else
        ok = r.Required("drops", out.drops) && ok;
    // An empty string passes Required, so it needs its own test; a missing name has been reported
    // by then.
    if (ok && out.name.empty())
        r.Member("name").Error("a chest needs a name (it is the source of its grants)");
    return ok;
}

// Checks what holds for an item of any type. What `id` and `amount` mean depends on `type`, so
// those rules are in CheckShop, which also has the chest table at hand.
static bool ReadValue(const JsonNode& node, ShopItemOptions& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("type", out.type);
    ok = r.Required("label", out.label) && ok;
    ok = r.Required("id", out.id, AtLeast(0)) && ok;
    ok = r.Required("price", out.price, Between(1, kMaxAmount)) && ok;
    ok = r.Required("slotType", out.slotType) && ok;
    ok = r.Required("priceCurrencyType", out.priceCurrencyType) && ok;
    // Store ids here end at 9999 and those of offers begin at 10000. The ranges cannot meet, so
    // CheckShop and CheckOffers need to look for duplicates only within their own list.
    ok = r.Required("storeId", out.storeId, Between(0, kFirstOfferStoreId - 1)) && ok;
    // Optional because a chest item has no use for it; CheckShop demands at least 1 from a
    // currency pack.
    r.Optional("amount", out.amount, Between(0, kMaxAmount));
    return ok;
}

static bool ReadValue(const JsonNode& node, ShopSlotOptions& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("type", out.type);
    // How many catalogue entries the slot can take. PlaceShopItems counts it down, and a slot of 0
    // could never be filled.
    return r.Required("availableAmount", out.availableAmount, Between(1, 100)) && ok;
}

static bool ReadValue(const JsonNode& node, OfferReward& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("resourceType", out.resourceType);
    // Negative numbers are refused here; for a currency reward CheckOffers tests only the upper
    // end before it casts to CurrencyType.
    ok = r.Required("type", out.type, AtLeast(0)) && ok;
    return r.Required("amount", out.amount, Between(1, kMaxAmount)) && ok;
}

static bool ReadValue(const JsonNode& node, OfferItemOptions& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("OfferId", out.OfferId, AtLeast(0));
    ok = r.Required("ResourcesList", out.ResourcesList) && ok;
    ok = r.Required("Label", out.Label) && ok;
    ok = r.Required("Price", out.Price, Between(1, kMaxAmount)) && ok;
    ok = r.Required("PriceCurrencyType", out.PriceCurrencyType) && ok;
    // The lower bound is the other half of the split with the shop's store ids.
    ok = r.Required("StoreId", out.StoreId, Between(kFirstOfferStoreId, 1e9)) && ok;
    r.Optional("offerTemplate", out.offerTemplate);
    return ok;
}

namespace {

// A price must be paid in a currency the player holds: no real money exists in this game.
void CheckPriceCurrency(const JsonNode& node, CurrencyType type) {
    if (type == CurrencyType::currency_hard || type == CurrencyType::currency_soft_core ||
        type == CurrencyType::currency_soft_buildings)
        return;
    // Real money gets its own message, since the remedy is to choose another currency and not to
    // correct a misspelt one.
    if (type == CurrencyType::real)
        node.Error("real-money prices do not exist in this game: price it in gems, gold or silver");
    else
        node.Error(std::string(EnumName(type)) + " cannot pay for anything: use gems, gold or silver");
}

// Adds up in double, so that a long list gathers no further float rounding on top of that in the
// stored values.
double Sum(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += x;
    return s;
}

void CheckSumIs100(const JsonNode& node, double sum, const std::string& what) {
    if (std::fabs(sum - 100) > kChanceTolerance) node.Error(what + " add up to " + Num(sum) + ", not 100");
}

void CheckBands(const JsonNode& node, const std::vector<DropSettings>& bands) {
    // Returns at once, since the sum of an empty list is 0 and would add a second fault for the
    // same cause.
    if (bands.empty()) {
        node.Error("no amount bands");
        return;
    }
    std::vector<float> chances;
    for (const auto& b : bands) chances.push_back(b.chance);
    CheckSumIs100(node, Sum(chances), "the band chances");
}

// Checks the table as a whole once its entries have been read. `list.Element(i)` and
// `lootboxesList[i]` are the same chest, so a fault found in the struct is reported at its place
// in the JSON. A chest is checked as a hero chest, a composite chest or an ordinary one, in that
// order; with both flags set the hero rules apply and the composite ones are skipped.
void CheckChestTable(const JsonNode& root, const MetaLootboxesOptions& o,
                     const MetaResourcesOptions& resources) {
    JsonNode list = root.Member("lootboxesList");
    if (o.lootboxesList.empty()) list.Error("no chests");
    std::set<int> ids;
    bool hasCommon = false;
    // Looked up before the main loop because a composite chest may stand above the common chest in
    // the list.
    for (const auto& box : o.lootboxesList) hasCommon = hasCommon || box.id == 1;
    for (size_t i = 0; i < o.lootboxesList.size(); ++i) {
        const auto& box = o.lootboxesList[i];
        JsonNode node = list.Element(i);
        // insert() gives false for an id already in the set, so the fault lands on the later entry
        // and the first one keeps the id.
        if (!ids.insert(box.id).second)
            node.Member("id").Error("chest id " + std::to_string(box.id) + " is used twice");
        if (box.isHeroBox) {
            bool known = false;
            // The hero views stand for the heroes the game can show and collect; a value that is
            // merely a valid Heroes name is not enough.
            for (const auto& v : resources.heroesCardsViewList) known = known || v.hero == box.droppedHero;
            if (!known)
                node.Member("droppedHero")
                    .Error(std::string(EnumName(box.droppedHero)) + " has no entry in the hero views");
            if (box.droppedHeroCardsAmount < 1)
                node.Member("droppedHeroCardsAmount").Error("must be at least 1");
            // A hero chest gives a fixed hero and amount, so its drop table, which may be absent,
            // is not looked at.
            continue;
        }
        if (box.isCompositeFromCommon) {
            if (box.numberOfCommonBoxes < 1) node.Member("numberOfCommonBoxes").Error("must be at least 1");
            // The composite chest draws from the table of the chest with id 1, so without that
            // chest there is nothing to open.
            if (!hasCommon)
                node.Member("isCompositeFromCommon").Error("there is no common chest (id 1) to open");
            continue;
        }
        const Drops& d = box.drops;
        JsonNode drops = node.Member("drops");
        // An opening is either a new-hero one or a currency-and-cards one, so the two chances have
        // to share out the full 100, for example 5 and 95. The cast makes the addition run in
        // double.
        CheckSumIs100(drops, double(d.heroes.chance) + d.currenciesCards.chance,
                      "heroes.chance and currenciesCards.chance");
        // With a hero chance of 0 the rarities are never drawn, so an empty or unbalanced list
        // does no harm there.
        if (d.heroes.chance > 0) {
            std::vector<float> chances;
            for (const auto& r : d.heroes.rarities) chances.push_back(r.chance);
            if (chances.empty())
                drops.Member("heroes").Member("rarities").Error("a chest with a hero chance needs rarities");
            else
                CheckSumIs100(drops.Member("heroes").Member("rarities"), Sum(chances), "the rarity chances");
        }
        // Skipped only when both chances are 0, a table that the sum check has already reported.
        if (d.currenciesCards.chance > 0 || d.heroes.chance > 0) {
            // A new-hero opening that finds no hero becomes a card stack from the card bands, so
            // the card bands matter even to a chest that is all heroes.
            const JsonNode cc = drops.Member("currenciesCards");
            // The currency bands are used only by a currency-and-cards opening. With heroes at 100
            // and currenciesCards at 0 they go unchecked, while the card bands below are still
            // checked.
            if (d.currenciesCards.chance > 0)
                CheckBands(cc.Member("currency").Member("dropSettings"),
                           d.currenciesCards.currency.dropSettings);
            CheckBands(cc.Member("dropCardsItems").Member("dropSettings"),
                       d.currenciesCards.dropCardsItems.dropSettings);
        }
    }
    if (o.pauseBeforeNewItem < 0) root.Member("pauseBeforeNewItem").Error("must be 0 or more");
    if (o.tutorialLootboxId != 0) {
        // The guide's chest shows the hero it gives: it must be a hero chest of the table.
        const LootboxSettings* box = nullptr;
        // `!box` keeps the first match when an id is used twice. The pointer refers into `o`,
        // which stays unchanged here.
        for (const auto& b : o.lootboxesList)
            if (b.id == o.tutorialLootboxId && !box) box = &b;
        if (!box)
            root.Member("tutorialLootboxId")
                .Error("chest " + std::to_string(o.tutorialLootboxId) + " is not in lootboxesList");
        else if (!box->isHeroBox)
            root.Member("tutorialLootboxId")
                .Error("chest " + std::to_string(o.tutorialLootboxId) +
                       " is not a hero chest (isHeroBox), so it has no hero for the guide to show");
    }
}

bool ChestExists(const MetaLootboxesOptions& o, int id) {
    for (const auto& b : o.lootboxesList)
        if (b.id == id) return true;
    return false;
}

// Checks the catalogue against the chests and the slot layout, which must both have been read
// before. Faults of an item are reported through its JSON node. A missing slot belongs to another
// file than `root`, so it goes straight to `errors` under `slotsFile`.
void CheckShop(const JsonNode& root, const ShopOptions& shop, const ShopSlotsOptions& slots,
               const MetaLootboxesOptions& chests, const std::string& slotsFile, DataErrors& errors) {
    JsonNode list = root.Member("shopList").Member("shopItems");
    std::set<int> storeIds;
    for (size_t i = 0; i < shop.shopItems.size(); ++i) {
        const auto& item = shop.shopItems[i];
        JsonNode node = list.Element(i);
        if (!storeIds.insert(item.storeId).second)
            node.Member("storeId").Error("store id " + std::to_string(item.storeId) + " is used twice");
        CheckPriceCurrency(node.Member("priceCurrencyType"), item.priceCurrencyType);
        if (item.label.empty()) node.Member("label").Error("an item needs a label");
        // The type decides what `id` refers to: a chest in the table for a chest item, a currency
        // for a pack.
        switch (item.type) {
            case ResourceType::lootbox:
                if (!ChestExists(chests, item.id))
                    node.Member("id").Error("no chest has the id " + std::to_string(item.id));
                break;
            case ResourceType::currency:
                // The range test comes first so that the cast in the next branch sees only 0, 1 or
                // 2. A pack with id 1 gives gold, so a price in gold is a fault, while gems or
                // silver are fine.
                if (item.id < 0 || item.id > 2)
                    node.Member("id").Error("a currency pack gives gems (0), gold (1) or silver (2), not " +
                                            std::to_string(item.id));
                else if (CurrencyType(item.id) == item.priceCurrencyType)
                    node.Member("priceCurrencyType").Error("a pack cannot be paid in the currency it gives");
                // A missing amount gets past the reader, so this is where a pack that would give
                // nothing is caught.
                if (item.amount < 1) node.Member("amount").Error("a currency pack must give at least 1");
                break;
            case ResourceType::cards:
                node.Member("type").Error("the shop sells chests and currency packs, not cards");
                break;
        }
    }
    // The result has one entry per item in the same order, so `placed[i]` belongs to
    // `shopItems[i]`. An item that fits no section, such as one with a currency id of 7, also has
    // slot -1 and is reported here too.
    auto placed = PlaceShopItems(shop, slots);
    for (size_t i = 0; i < placed.size(); ++i)
        if (placed[i].slot < 0)
            errors.Add(slotsFile, "(slots)",
                       "no free " + std::string(EnumName(shop.shopItems[i].slotType)) + " slot left for '" +
                           shop.shopItems[i].label + "' (storeId " +
                           std::to_string(shop.shopItems[i].storeId) + ")");
}

// Checks the offers in the same way as the shop, but an offer gives a list of rewards, and each is
// checked by its own kind. Offers take no slot, so the layout is not needed.
void CheckOffers(const JsonNode& root, const OffersOptions& offers, const MetaLootboxesOptions& chests,
                 const MetaResourcesOptions& resources) {
    JsonNode list = root.Member("offerList").Member("offers");
    std::set<int> storeIds;
    for (size_t i = 0; i < offers.offers.size(); ++i) {
        const auto& offer = offers.offers[i];
        JsonNode node = list.Element(i);
        if (!storeIds.insert(offer.StoreId).second)
            node.Member("StoreId").Error("store id " + std::to_string(offer.StoreId) + " is used twice");
        CheckPriceCurrency(node.Member("PriceCurrencyType"), offer.PriceCurrencyType);
        if (offer.ResourcesList.empty()) node.Member("ResourcesList").Error("an offer must give something");
        for (size_t k = 0; k < offer.ResourcesList.size(); ++k) {
            const auto& r = offer.ResourcesList[k];
            // The faults below concern the number in `type`, so they are reported at that key of
            // the single reward and not at the offer.
            JsonNode type = node.Member("ResourcesList").Element(k).Member("type");
            switch (r.resourceType) {
                case ResourceType::currency:
                    // The bound is tested before the cast, so IsBalance is asked only about
                    // numbers below the count of currencies.
                    if (r.type >= EnumNames<CurrencyType>::count || !IsBalance(CurrencyType(r.type)))
                        type.Error(std::to_string(r.type) + " is not a currency with a balance");
                    break;
                case ResourceType::cards: {
                    bool known = false;
                    for (const auto& v : resources.heroesCardsViewList)
                        known = known || int(v.hero) == r.type;
                    if (!known) type.Error("no collectable hero has the number " + std::to_string(r.type));
                    break;
                }
                case ResourceType::lootbox:
                    if (!ChestExists(chests, r.type))
                        type.Error("no chest has the id " + std::to_string(r.type));
                    break;
            }
        }
    }
}

}  // namespace

// Must name the same paths that LoadChestData reads: RunCheckData reports a JSON file that no
// validator claims.
std::vector<std::string> ChestDataFiles() {
    return {kMetaLootboxesPath, kShopOptionsPath, kShopSlotsPath, kOffersOptionsPath};
}

// Lays the chances end to end on a line from 0 to 100 and measures how much of it each one covers.
// Chances 60, 30 and 30 cover 0 to 60, 60 to 90 and 90 to 120; the last is cut at 100, so the
// shares are 60, 30, 10 and 0 for the extra element.
std::vector<double> EffectiveShares(const std::vector<float>& chances, int fallback) {
    std::vector<double> shares(chances.size() + 1, 0.0);
    double sum = 0;
    for (size_t i = 0; i < chances.size(); ++i) {
        double lo = std::clamp(sum, 0.0, 100.0);
        sum += chances[i];
        double hi = std::clamp(sum, 0.0, 100.0);
        shares[i] = std::max(0.0, hi - lo);
    }
    // The part of the line that no entry covers. Chances 20 and 30 leave 50: with fallback 0 the
    // result is 70, 30, 0, and with -1 it is 20, 30, 50.
    double rest = 100 - std::clamp(sum, 0.0, 100.0);
    // A fallback outside the list is treated like -1 and goes to the extra last element, so the
    // index stays in range.
    size_t target = fallback >= 0 && size_t(fallback) < chances.size() ? size_t(fallback) : chances.size();
    shares[target] += rest;
    return shares;
}

// Takes the first slot of the right size that still has room, so the order of the catalogue
// matters. With a gold section of one big and one small slot, each for one item, the first small
// gold pack gets slot 1 and a second small one gets -1.
std::vector<SlotPlacement> PlaceShopItems(const ShopOptions& shop, const ShopSlotsOptions& slots) {
    // These are copies: the counts are used up while placing, and the caller's layout must stay as
    // it was read. Their order gives the section numbers of SlotPlacement.
    std::vector<std::vector<ShopSlotOptions>> sections{slots.lootBoxSection, slots.goldSection,
                                                       slots.silverSection, slots.gemsSection};
    std::vector<SlotPlacement> out;
    for (const auto& item : shop.shopItems) {
        SlotPlacement p;
        if (item.type == ResourceType::lootbox)
            p.section = 0;
        else if (item.type == ResourceType::currency && item.id == 0)
            p.section = 3;
        else if (item.type == ResourceType::currency && item.id == 1)
            p.section = 1;
        else if (item.type == ResourceType::currency && item.id == 2)
            p.section = 2;
        // An item without a section keeps slot -1 but is still added to the result, so that
        // indexes match the catalogue.
        if (p.section >= 0) {
            auto& section = sections[size_t(p.section)];
            for (size_t s = 0; s < section.size(); ++s) {
                if (section[s].availableAmount <= 0 || section[s].type != item.slotType) continue;
                --section[s].availableAmount;
                p.slot = int(s);
                break;
            }
        }
        out.push_back(p);
    }
    return out;
}

// The order matters: chests and slots come first because the shop, the offers and the trophy road
// refer to them. A fault in one file does not stop the next from being read, so one run reports as
// much as it can.
void LoadChestData(const engine::AssetProvider& assets, DataErrors& errors,
                   const MetaResourcesOptions& resources, const std::vector<TrophyRoadItem>& trophyRoad,
                   ChestData& out) {
    const bool chestsOk = LoadObjectFile(assets, kMetaLootboxesPath, errors, [&](ObjectReader& r) {
        // Without the list there is nothing to compare, and CheckChestTable would only add "no
        // chests" to the fault already reported.
        if (!r.Required("lootboxesList", out.lootboxes.lootboxesList)) return;
        r.Optional("pauseBeforeNewItem", out.lootboxes.pauseBeforeNewItem, Between(0, 1e5));
        r.Optional("tutorialLootboxId", out.lootboxes.tutorialLootboxId, AtLeast(0));
        CheckChestTable(r.node(), out.lootboxes, resources);
    });
    const bool slotsOk = LoadObjectFile(assets, kShopSlotsPath, errors, [&](ObjectReader& r) {
        r.Required("lootBoxSection", out.slots.lootBoxSection);
        r.Required("goldSection", out.slots.goldSection);
        r.Required("silverSection", out.slots.silverSection);
        r.Required("gemsSection", out.slots.gemsSection);
    });
    LoadObjectFile(assets, kShopOptionsPath, errors, [&](ObjectReader& r) {
        if (!r.Expect("shopList")) return;
        JsonNode listNode = r.Member("shopList");
        ObjectReader list(listNode);
        if (!list.IsObject() || !list.Required("shopItems", out.shop.shopItems)) return;
        // Compared only when both other files loaded. Against an empty chest table every chest
        // item would be reported as unknown, which would bury the real fault in the chest file.
        if (chestsOk && slotsOk)
            CheckShop(r.node(), out.shop, out.slots, out.lootboxes, DataFileName(kShopSlotsPath), errors);
    });
    LoadObjectFile(assets, kOffersOptionsPath, errors, [&](ObjectReader& r) {
        if (!r.Expect("offerList")) return;
        JsonNode listNode = r.Member("offerList");
        ObjectReader list(listNode);
        if (!list.IsObject() || !list.Required("offers", out.offers.offers)) return;
        // Offers use no slots, so they wait for the chest table alone.
        if (chestsOk) CheckOffers(r.node(), out.offers, out.lootboxes, resources);
    });
    // The trophy road check needs a loaded chest table for the same reason.
    if (!chestsOk) return;
    // Chests handed out elsewhere must exist too.
    for (size_t i = 0; i < trophyRoad.size(); ++i)
        if (trophyRoad[i].resourceType == ResourceType::lootbox &&
            !ChestExists(out.lootboxes, trophyRoad[i].type))
            errors.Add("Options/Meta/RatingOptions.json", "trophyRoad[" + std::to_string(i) + "].type",
                       "no chest has the id " + std::to_string(trophyRoad[i].type));
}

}  // namespace qb
