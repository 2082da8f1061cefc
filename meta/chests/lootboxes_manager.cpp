/*
 * Draws the contents of a chest from its drop table. Init copies the settings and settles which
 * table is in force; Open then rolls a kind for each common box, gathers raw items and merges them
 * into the final drop. The rolls come from one generator passed in by the caller, so adding,
 * removing or reordering a roll changes what the same seed gives. The collection is only read
 * here, to tell which heroes can still come as new and which can take cards. The observer hears of
 * the kind, rarity and band draws and has no say in them.
 */
#include "meta/chests/lootboxes_manager.h"

#include <cmath>
#include <map>

#include "meta/collection/hero_collection_manager.h"

namespace qb {

// Keeps references to the manager and the generator and a pointer to the collection, so these must
// outlive the box.
CommonLootbox::CommonLootbox(const LootboxesManager& manager, const HeroCollectionManager* collection,
                             engine::Random& random, ILootboxDrawObserver* observer)
    : manager_(manager), collection_(collection), random_(random), observer_(observer) {}

// Without a collection no hero counts as owned: new-hero draws then see every hero as missing, and
// card stacks find no owner.
bool CommonLootbox::Owns(Heroes hero) const {
    return collection_ && collection_->CheckHeroInCollection(hero);
}

// With chances 20, 30 and 50 a roll of 19.9 gives index 0, a roll of 20 gives 1 and a roll of 60
// gives 2. With only 20 and 30 a roll of 70 gives -1. The strict comparison keeps an entry with
// chance 0 from being chosen, even by a roll of 0.
int CommonLootbox::DrawIndex(const std::vector<float>& chances, float roll) {
    float sum = 0;
    for (size_t i = 0; i < chances.size(); ++i) {
        sum += chances[i];
        if (roll < sum) return int(i);
    }
    return -1;
}

void CommonLootbox::Init(const LootboxSettings& settings) {
    settings_ = settings;
    drops = settings.drops;
    const auto* views = manager_.resourcesOptions;
    // Owning every collectable hero: no opening can be a new-hero one.
    if (views && collection_ && collection_->heroesList.size() == views->heroesCardsViewList.size()) {
        // With 0 and 100, DrawIndex passes over the new-hero kind and takes index 1 for a roll
        // below 100.
        drops.heroes.chance = 0;
        drops.currenciesCards.chance = 100;
    }
    // Composite chests open as common chests with the common chest's table as configured, after
    // the step above on purpose.
    if (settings.isCompositeFromCommon) {
        numberOfBoxes = settings.numberOfCommonBoxes;
        // This replaces the 0 and 100 set above, so a full collection can still roll new-hero
        // openings here; ComposeSameResources turns those into card stacks.
        drops = manager_.GetLootboxesOptions(1).drops;
    }
    // Cleared once per chest and not per common box, so one composite chest cannot give the same
    // new hero twice.
    droppedHeroesInThisBox.clear();
}

// Takes two rolls, one for the band and one for the amount within it. When no band matches, the
// amount is 0 and the second roll is not made.
int CommonLootbox::GetRandomAmount(const std::vector<DropSettings>& bands, bool currency) {
    std::vector<float> chances;
    chances.reserve(bands.size());
    for (const auto& b : bands) chances.push_back(b.chance);
    int index = DrawIndex(chances, random_.Range(0.0f, 100.0f));
    if (observer_) observer_->OnBand(currency, index);
    if (index < 0) return 0;
    const auto& band = bands[size_t(index)];
    // The upper bound is exclusive, so a band of 10 to 20 asks for 10 to 21 and can give 20.
    return random_.Range(band.amountMin, band.amountMax + 1);
}

Heroes CommonLootbox::GetRandomHeroInCollection() {
    std::vector<Heroes> candidates;
    if (const auto* views = manager_.resourcesOptions)
        for (const auto& v : views->heroesCardsViewList)
            if (v.condition != DropFromLootboxCondition::dontDrop && Owns(v.hero))
                candidates.push_back(v.hero);
    // With no droppable owned hero the stack goes to the first hero kind, which the grant then
    // treats like any card stack (the data checker keeps the shipped views droppable).
    if (candidates.empty()) return Heroes::Tank;
    return candidates[size_t(random_.Range(0, int(candidates.size())))];
}

// Picks evenly among the heroes of this rarity that are neither owned nor already drawn from this
// chest. The second check is needed because heroes drawn by earlier boxes are not in the
// collection until the whole drop is granted.
Heroes CommonLootbox::GetHeroByRarity(Rarity rarity) {
    std::vector<Heroes> candidates;
    if (const auto* views = manager_.resourcesOptions)
        for (const auto& v : views->heroesCardsViewList) {
            if (v.condition != DropFromLootboxCondition::all || v.rarity != rarity || Owns(v.hero)) continue;
            bool dropped = false;
            for (Heroes h : droppedHeroesInThisBox) dropped = dropped || h == v.hero;
            if (!dropped) candidates.push_back(v.hero);
        }
    // Tank here means that no new hero was found.
    if (candidates.empty()) return Heroes::Tank;
    return candidates[size_t(random_.Range(0, int(candidates.size())))];
}

// Leaves one of three items: a card stack of amount 0 when no rarity matched, a new hero, or a
// new-hero card of Tank, which marks that the rarity had no hero left and is replaced in
// ComposeSameResources.
void CommonLootbox::GenerateHeroForDrop(Drop& raw) {
    std::vector<float> chances;
    for (const auto& r : drops.heroes.rarities) chances.push_back(r.chance);
    int index = DrawIndex(chances, random_.Range(0.0f, 100.0f));
    if (index < 0) {
        if (observer_) observer_->OnRarity(-1, false);
        raw.push_back(std::make_shared<HeroCard>(Heroes::Tank, 0, CardType::card));
        return;
    }
    Heroes hero = GetHeroByRarity(drops.heroes.rarities[size_t(index)].heroRarity);
    if (observer_) observer_->OnRarity(index, hero != Heroes::Tank);
    if (hero != Heroes::Tank) droppedHeroesInThisBox.push_back(hero);
    raw.push_back(std::make_shared<HeroCard>(hero, 1, CardType::newHero));
}

// The hero is drawn anew for each stack, so two stacks can go to the same hero; they are summed
// later.
void CommonLootbox::GenerateCardCurrencyDrop(Drop& raw) {
    const auto& cc = drops.currenciesCards;
    raw.push_back(
        std::make_shared<Currency>(cc.currency.type, GetRandomAmount(cc.currency.dropSettings, true)));
    for (int i = 0; i < cc.dropCardsItems.heroesCount; ++i) {
        Heroes hero = GetRandomHeroInCollection();
        raw.push_back(std::make_shared<HeroCard>(hero, GetRandomAmount(cc.dropCardsItems.dropSettings, false),
                                                 CardType::card));
    }
}

// A hero box makes no roll: its hero and amount come straight from the settings.
Drop CommonLootbox::Open() {
    Drop raw;
    if (settings_.isHeroBox) {
        raw.push_back(std::make_shared<HeroCard>(settings_.droppedHero, settings_.droppedHeroCardsAmount,
                                                 CardType::newHero));
    } else {
        for (int box = 0; box < numberOfBoxes; ++box) {
            float roll = random_.Range(0.0f, 100.0f);
            int kind = DrawIndex({drops.heroes.chance, drops.currenciesCards.chance}, roll);
            bool newHero = kind != 1;  // a roll that matches nothing is a new-hero opening
            if (observer_) observer_->OnKind(newHero);
            if (newHero)
                GenerateHeroForDrop(raw);
            else
                GenerateCardCurrencyDrop(raw);
        }
    }
    return ComposeSameResources(raw);
}

// More than a merge: a new-hero card of Tank is replaced here with fresh rolls for a hero and an
// amount, made after the boxes have rolled. The observer hears of that band draw too.
Drop CommonLootbox::ComposeSameResources(const Drop& raw) {
    // Currencies summed per type and card stacks summed per hero, each in first-appearance
    // order; new heroes kept one by one after them.
    std::vector<CurrencyType> currencyOrder;
    std::map<CurrencyType, int64_t> currencyAmounts;
    std::vector<Heroes> cardOrder;
    std::map<Heroes, int> cardAmounts;
    Drop newHeroes;
    auto addCards = [&](Heroes hero, int amount) {
        // The map is ordered by hero, so first appearance has to be noted separately. Stacks of 5
        // and 3 for one hero become a single stack of 8 in the first one's place.
        if (!cardAmounts.contains(hero)) cardOrder.push_back(hero);
        cardAmounts[hero] += amount;
    };
    for (const auto& item : raw) {
        if (item->ResourceType() == ResourceType::currency) {
            auto type = CurrencyType(item->Type());
            if (!currencyAmounts.contains(type)) currencyOrder.push_back(type);
            currencyAmounts[type] = CurrencyAdd(currencyAmounts[type], item->Amount());
            continue;
        }
        const auto* card = static_cast<const HeroCard*>(item.get());
        if (card->cardType == CardType::card) {
            addCards(card->hero, int(card->amount));
        } else if (card->hero != Heroes::Tank) {
            newHeroes.push_back(item);
        } else {
            // No new hero was found: a card stack of an owned hero instead.
            Heroes hero = GetRandomHeroInCollection();
            addCards(hero, GetRandomAmount(drops.currenciesCards.dropCardsItems.dropSettings, false));
        }
    }
    Drop out;
    for (auto type : currencyOrder) out.push_back(std::make_shared<Currency>(type, currencyAmounts[type]));
    for (auto hero : cardOrder)
        out.push_back(std::make_shared<HeroCard>(hero, cardAmounts[hero], CardType::card));
    for (auto& h : newHeroes) out.push_back(h);
    return out;
}

LootboxSettings LootboxesManager::GetLootboxesOptions(int id) const {
    if (lootboxesOptions)
        for (const auto& box : lootboxesOptions->lootboxesList)
            if (box.id == id) return box;
    return {};
}

// Tells a missing chest from a configured one, which the empty entry of GetLootboxesOptions cannot
// do.
bool LootboxesManager::Exists(int id) const {
    if (lootboxesOptions)
        for (const auto& box : lootboxesOptions->lootboxesList)
            if (box.id == id) return true;
    return false;
}

// An unknown id is not refused: the box is then prepared from the empty entry, so callers that
// need a real chest ask Exists first.
std::unique_ptr<ILootbox> LootboxesManager::GetLootbox(int id, const HeroCollectionManager* collection,
                                                       engine::Random& random,
                                                       ILootboxDrawObserver* observer) const {
    auto box = std::make_unique<CommonLootbox>(*this, collection, random, observer);
    box->Init(GetLootboxesOptions(id));
    return box;
}

}  // namespace qb
