/*
 * Keeps the player's heroes with their levels and cards, and the deck that goes to battle. The
 * entries live in heroesList and the deck's order in heroesInDeck, so a deck change has to touch
 * both and then call UpdateHeroesForCore, which copies heroes and levels to the list kept for the
 * battle. Loading mends a faulty profile instead of rejecting it. Upgrades, deck swaps and seen
 * cards save the profile themselves, while new heroes and card parts leave saving to the caller.
 * The lookups return pointers into heroesList, which hold only until that list grows.
 */
#include "meta/collection/hero_collection_manager.h"

#include <algorithm>

#include "analytics/analytics.h"
#include "battle/unit_power.h"
#include "engine/log.h"
#include "meta/core/meta_game_manager.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/resources/resources_manager.h"
#include "meta/ui/popup_system.h"
#include "meta/village/factions.h"

namespace qb {

// Starts a collection from the base deck at level 1. Without options both lists stay empty and no
// event is sent.
void HeroCollectionManager::InitBaseCollection() {
    heroesList.clear();
    heroesInDeck.clear();
    if (!metaGameOptions) return;
    const auto& deck = metaGameOptions->baseDeck;
    // Taken from the last to the first, so the list holds them in reverse (as profiles store it)
    // while every hero sits in the slot of its own position; the deck itself goes by its slots,
    // as a loaded profile's does, so the battle and its result panel show it in the same order.
    for (int i = int(deck.size()) - 1; i >= 0; --i) {
        // With a deck of five the first entry stored is the hero at index 4, with slot 4.
        HeroesCollectionData entry;
        entry.hero = deck[i];
        entry.level = 1;
        entry.inDeck = true;
        entry.newFlag = false;
        entry.isFound = true;
        entry.slotNumberInDeck = i;
        heroesList.push_back(entry);
    }
    for (Heroes h : deck) heroesInDeck.push_back(h);
    UpdateHeroesForCore();
    AddNotFoundCards();
    // Sent last, so listeners find the deck, the battle's list and the missing heroes filled in.
    OnCollectionReady.Invoke();
}

// Copies the entries, picks the deck, fills it up if it is short, renumbers the slots and then
// rebuilds what is derived from them. Problems are mended and logged, so a faulty entry does not
// stop the load.
void HeroCollectionManager::LoadHeroesListFromSave(const std::vector<HeroesCollectionData>& heroes) {
    if (heroes.empty()) {
        // A profile always holds its heroes; without them it could never fight again.
        engine::log::Warn("heroesCollection: the profile has no heroes; rebuilding them from the base deck");
        InitBaseCollection();
        UpdateRedNotification();
        return;
    }
    heroesList.clear();
    // Room for the base deck too, so the deck's pointers below stay valid while it is added.
    heroesList.reserve(heroes.size() + (metaGameOptions ? metaGameOptions->baseDeck.size() : 0));
    for (const auto& h : heroes) {
        // Looks among the entries accepted so far, so the first of two entries for a hero wins.
        if (Find(h.hero)) {
            engine::log::Warn("heroesCollection: a second entry of hero " + std::to_string(int(h.hero)) +
                              " dropped");
            continue;
        }
        heroesList.push_back(h);
        auto& e = heroesList.back();
        // Only the upper limit is enforced here. A level below 1 stays as it is and keeps the hero
        // out of the deck below.
        if (e.level > kMaxLevel) {
            engine::log::Warn("heroesCollection: hero " + std::to_string(int(e.hero)) + " level " +
                              std::to_string(e.level) + " is above " + std::to_string(kMaxLevel) +
                              ", set to " + std::to_string(kMaxLevel));
            e.level = kMaxLevel;
        }
    }
    // The deck: found heroes only, each once, at most five, in their slots' order.
    std::vector<HeroesCollectionData*> deck;
    for (auto& e : heroesList) {
        if (!e.inDeck) continue;
        // The limit is applied in list order, before the sort: of six heroes marked for the deck
        // the last one in the list goes, whatever its slot.
        if (!e.isFound || e.level < 1 || int(deck.size()) >= kDeckSlots) {
            engine::log::Warn("heroesCollection: hero " + std::to_string(int(e.hero)) +
                              " cannot be in the deck; taken out");
            e.inDeck = false;
            continue;
        }
        deck.push_back(&e);
    }
    // Heroes that claim the same slot keep their list order.
    std::stable_sort(deck.begin(), deck.end(),
                     [](const auto* a, const auto* b) { return a->slotNumberInDeck < b->slotNumberInDeck; });
    if (int(deck.size()) < kDeckSlots) {
        // Refill from the heroes the player has, then from the base deck.
        std::string added;
        // Added heroes go behind the sorted ones and get their slot numbers further down.
        auto add = [&](HeroesCollectionData& e) {
            e.inDeck = true;
            deck.push_back(&e);
            added += (added.empty() ? "" : ", ") + std::to_string(int(e.hero));
        };
        for (auto& e : heroesList)
            if (int(deck.size()) < kDeckSlots && !e.inDeck && e.isFound && e.level >= 1) add(e);
        if (metaGameOptions)
            for (Heroes h : metaGameOptions->baseDeck) {
                if (int(deck.size()) >= kDeckSlots) break;
                auto* e = Find(h);
                if (e && e->inDeck) continue;
                if (!e) {
                    // The room reserved above keeps this push from moving the list, which would
                    // leave the pointers in deck dangling.
                    heroesList.push_back({h, 1, 0, false, 0, false, true});
                    e = &heroesList.back();
                } else if (!e->isFound || e->level < 1) {
                    // A hero of the base deck that was stored as not found becomes usable: level 0
                    // rises to 1, while level 4 would stay 4.
                    e->isFound = true;
                    e->level = std::max(e->level, 1);
                }
                add(*e);
            }
        if (!added.empty())
            engine::log::Warn("heroesCollection: the deck was short of " + std::to_string(kDeckSlots) +
                              " heroes; added " + added);
    }
    // Closes gaps and settles ties, so slots 0, 2, 2, 3 and 7 become 0 to 4.
    for (size_t i = 0; i < deck.size(); ++i) deck[i]->slotNumberInDeck = int(i);
    heroesInDeck.clear();
    for (auto* d : deck) heroesInDeck.push_back(d->hero);
    // Needs heroesInDeck complete, since the battle's list is read through it.
    UpdateHeroesForCore();
    AddNotFoundCards();
    UpdateRedNotification();
    OnCollectionReady.Invoke();
}

// Mere presence in heroesList counts; isFound and the level are not looked at. CanUseInDeck is the
// stricter test.
bool HeroCollectionManager::CheckHeroInCollection(Heroes hero) const {
    return Find(hero) != nullptr;
}

// The pointer goes into the vector itself, so it must not be kept across a call that adds a hero.
HeroesCollectionData* HeroCollectionManager::Find(Heroes hero) {
    for (auto& e : heroesList)
        if (e.hero == hero) return &e;
    return nullptr;
}

const HeroesCollectionData* HeroCollectionManager::Find(Heroes hero) const {
    for (const auto& e : heroesList)
        if (e.hero == hero) return &e;
    return nullptr;
}

// The hero must not be in the list yet, because the entry is appended without a lookup. Appending
// matters too: GetNewCardInCollection reads the list from its end to find the latest hero.
void HeroCollectionManager::AddNewHero(Heroes hero) {
    HeroesCollectionData entry;
    entry.hero = hero;
    entry.level = 1;
    entry.cardsAmount = 0;
    entry.inDeck = false;
    entry.newFlag = true;
    entry.isFound = true;
    heroesList.push_back(entry);
    // Runs after the push, so the new hero drops out of the list of missing ones.
    AddNotFoundCards();
    UpdateRedNotification();
    OnCollectionChanged.Invoke();
}

// Cards for a hero without an entry are discarded. The event carries the new total, not the amount
// added.
void HeroCollectionManager::AddCardParts(Heroes hero, int amount) {
    auto* entry = Find(hero);
    if (!entry) return;
    entry->cardsAmount += amount;
    OnCardAmountChange.Invoke(hero, entry->cardsAmount);
}

bool HeroCollectionManager::IsThisHeroNew(Heroes hero) const {
    auto* e = Find(hero);
    return e && e->newFlag;
}

bool HeroCollectionManager::HasNewCards() const {
    return std::any_of(heroesList.begin(), heroesList.end(), [](const auto& e) { return e.newFlag; });
}

// Swaps the hero chosen in selectedToDeckCard for deckHero. It returns false when nothing is
// chosen, when either hero has no entry, when the chosen one has no level, or when it is in the
// deck already, which would put it there twice.
bool HeroCollectionManager::RemoveHeroFromDeck(Heroes deckHero) {
    if (!selectedToDeckCard) return false;
    auto* selected = Find(*selectedToDeckCard);
    auto* old = Find(deckHero);
    if (!selected || selected->level <= 0 || !old || selected->inDeck) return false;
    old->inDeck = false;
    // The newcomer takes over both the slot number and the place in heroesInDeck, so the other
    // four heroes stay where they are.
    selected->slotNumberInDeck = old->slotNumberInDeck;
    auto it = std::find(heroesInDeck.begin(), heroesInDeck.end(), deckHero);
    if (it == heroesInDeck.end()) return false;
    *it = selected->hero;
    selected->inDeck = true;
    // The choice is used up, so a further tap on a deck card does nothing until a hero is chosen
    // again.
    selectedToDeckCard.reset();
    UpdateHeroesForCore();
    SaveProfile();
    return true;
}

// The caller sets inDeck first; for an entry without it this just refreshes the battle's list.
void HeroCollectionManager::SetHeroInDeck(HeroesCollectionData& entry) {
    if (entry.inDeck) heroesInDeck.push_back(entry.hero);
    UpdateHeroesForCore();
}

// Levels are copied, not referenced, so this has to run after each level change as well as after
// deck changes.
void HeroCollectionManager::UpdateHeroesForCore() {
    if (!meta) return;
    meta->heroesForCore.clear();
    for (const auto* e : DeckEntries()) meta->heroesForCore.push_back({e->hero, e->level});
}

// Follows the order of heroesInDeck, not the slot numbers, and leaves out a hero that has no
// entry.
std::vector<const HeroesCollectionData*> HeroCollectionManager::DeckEntries() const {
    std::vector<const HeroesCollectionData*> out;
    for (Heroes h : heroesInDeck)
        if (const auto* e = Find(h)) out.push_back(e);
    return out;
}

const CardsUpgrade* HeroCollectionManager::CostsOf(Heroes hero) const {
    if (!cardsUpgradeOptions) return nullptr;
    for (const auto& c : cardsUpgradeOptions->cardsUpgrade)
        if (c.hero == hero) return &c;
    return nullptr;
}

// A requirement is listed under the level it leads to, so a hero at level 3 gets the row for level
// 4. An empty cost comes back when the hero, its table or that row is missing.
CardsLevel HeroCollectionManager::GetNextUpgradeCost(Heroes hero) const {
    const auto* entry = Find(hero);
    const auto* costs = CostsOf(hero);
    if (!entry || !costs) return {};
    for (const auto& l : costs->levelRequirements)
        if (l.level == entry->level + 1) return l;
    return {};
}

// Cards come first in the pair, soft currency second.
std::pair<int, int> HeroCollectionManager::GetRequiredResourcesCountForLevelUp(
    const HeroesCollectionData& entry) const {
    CardsLevel c = GetNextUpgradeCost(entry.hero);
    return {c.cardsRequired, c.softRequired};
}

// Checks the cards alone; a shortage of gold shows up only in RequestUpgrade.
bool HeroCollectionManager::RequestUpgradeAvaliability(Heroes hero) const {
    const auto* entry = Find(hero);
    if (!entry || entry->level > kMaxLevel - 1) return false;
    return entry->cardsAmount >= GetNextUpgradeCost(hero).cardsRequired;
}

std::string HeroCollectionManager::NotEnoughCardsText(int missing) {
    return "It`s not enough " + std::to_string(missing) +
           " more cards for upgrade. \n\nYou can get it from Chests in the Shop!";
}

// Pays for one level and raises it, or tells the player what is short. With 12 cards and 800 gold
// against a cost of 10 and 500, 2 cards and 300 gold remain. When both are short, the popup speaks
// of the cards.
void HeroCollectionManager::RequestUpgrade(Heroes hero) {
    auto* entry = Find(hero);
    if (!entry || entry->level > kMaxLevel - 1) return;
    // Read before the level rises, because afterwards the same call would return the following
    // level's cost.
    CardsLevel cost = GetNextUpgradeCost(hero);
    // Without resources the gold counts as 0, so only an upgrade that costs no gold goes through.
    const int64_t gold = resources ? resources->Get(CurrencyType::currency_soft_core) : 0;
    if (entry->cardsAmount >= cost.cardsRequired && gold >= cost.softRequired) {
        entry->cardsAmount -= cost.cardsRequired;
        if (resources)
            resources->AddCurrency(CurrencyType::currency_soft_core, -int64_t{cost.softRequired},
                                   "upgrade_" + std::string(EnumName(hero)));
        HeroUpgrade(*entry);
        OnCardAmountChange.Invoke(hero, entry->cardsAmount);
        // Saved after the cards, the gold and the level have changed, so this save holds the
        // payment together with what it bought.
        SaveProfile();
    } else if (entry->cardsAmount < cost.cardsRequired) {
        ShowPopup(popups, NotEnoughCardsText(cost.cardsRequired - entry->cardsAmount), "Not enough cards!",
                  PopupButton::ChestShop);
    } else {
        ShowPopup(popups, "You're out of gold. You can buy some gold in the Shop!", "Not enough gold!",
                  PopupButton::GoldShop);
    }
}

// Neither charges nor checks the maximum level; RequestUpgrade does both beforehand.
void HeroCollectionManager::HeroUpgrade(HeroesCollectionData& entry) {
    entry.level += 1;
    // Listeners run before UpdateHeroesForCore, so at this point the entry has the new level while
    // the battle's list still has the old one.
    OnUpgradeHero.Invoke(entry);
    analytics::AnalyticsEvent e{"upgrade", {}};
    e.parameters["type"] = std::string(EnumName(entry.hero));
    // The level was raised above, so going from 3 to 4 is reported as 4 - 1 and 4.
    e.parameters["level_from"] = entry.level - 1;
    e.parameters["level_to"] = entry.level;
    if (analytics) analytics->Send(std::move(e));
    UpdateHeroesForCore();
    if (statistics) statistics->IncrementParameter(InGameStat::upgrade_hero_card_n);
}

// Adds up the steps from level 0 through the given level, in whatever order they are listed.
// Damage steps of 0, 5 and 7 at levels 1, 2 and 3 make 12 at level 3. Parameters other than damage
// and health get 0.
float HeroCollectionManager::GetParameterDelta(const std::vector<ParametersByLevel>& paramList,
                                               HeroMainParameters parameter, int level) {
    float sum = 0;
    for (const auto& p : paramList) {
        if (p.level < 0 || p.level > level) continue;
        if (parameter == HeroMainParameters::Damage) sum += p.damageDelta;
        if (parameter == HeroMainParameters::Health) sum += p.hpDelta;
    }
    return sum;
}

// Goes from the hero to its transforms and on to its unit options, and returns 0 if a link is
// missing. Since GetParameterDelta knows damage and health alone, the level has no effect on the
// other values.
float HeroCollectionManager::GetCurrentHeroParameterValueOnLevel(Heroes hero, HeroMainParameters parameter,
                                                                 int level) const {
    if (!battleData) return 0;
    const HeroesTransforms* t = battleData->FindHero(hero);
    const UnitsOptions* o = t ? battleData->FindUnitsOptions(t->unitOptions) : nullptr;
    if (!o) return 0;
    float base = 0;
    switch (parameter) {
        case HeroMainParameters::Health:
            base = o->hp;
            break;
        case HeroMainParameters::Damage:
            base = o->dmg;
            break;
        case HeroMainParameters::CritDamage: {
            // The bonus for the hero's faction comes from the meta game and is left out when there
            // is none.
            base = o->critDamage +
                   (meta ? GetParameterFromMetaToCore(meta->metaGameOptions, t->faction, meta->paramsValues)
                         : 0);
            break;
        }
        case HeroMainParameters::AttackSpeed:
            base = o->attackSpeed;
            break;
        case HeroMainParameters::MovementSpeed:
            base = o->movementSpeed;
            break;
    }
    for (const auto& u : battleData->heroParametersByUpgradeOptions.heroUpgrades)
        if (u.hero == hero) return base + GetParameterDelta(u.parameters, parameter, level);
    return base;
}

void HeroCollectionManager::SaveProfile() const {
    if (meta) meta->SaveData();
}

// Returns early for a card already seen, which spares a save when nothing changed.
void HeroCollectionManager::CardSeen(Heroes hero) {
    auto* e = Find(hero);
    if (!e || !e->newFlag) return;
    e->newFlag = false;
    UpdateRedNotification();
    SaveProfile();
}

bool HeroCollectionManager::CanUseInDeck(Heroes hero) const {
    const auto* e = Find(hero);
    return e && e->isFound && e->level > 0 && !e->inDeck;
}

// Prefers the hero of the last chest, then the latest entry outside the deck. The newFlag plays no
// part, so a card that was already looked at still qualifies.
std::optional<Heroes> HeroCollectionManager::GetNewCardInCollection() const {
    if (droppedHero && CanUseInDeck(*droppedHero)) return droppedHero;
    for (auto it = heroesList.rbegin(); it != heroesList.rend(); ++it)
        if (CanUseInDeck(it->hero)) return it->hero;
    return std::nullopt;
}

float HeroCollectionManager::HeroPower(Heroes hero, int level) const {
    return battleData ? Tools::GetUnitPowerByMetaLevel(*battleData, hero, level) : 0;
}

// Rebuilds the list of missing heroes from the battle data, so it has to run after each change to
// which heroes heroesList holds. Without battle data the list is left empty.
void HeroCollectionManager::AddNotFoundCards() {
    notFoundCards.clear();
    if (!battleData) return;
    for (const auto& t : battleData->gameOptions.allHeroesTransforms) {
        if (CheckHeroInCollection(t.hero)) continue;
        // The battle data may name a hero more than once; it is listed here a single time.
        bool listed = std::any_of(notFoundCards.begin(), notFoundCards.end(),
                                  [&](const auto& e) { return e.hero == t.hero; });
        if (listed) continue;
        HeroesCollectionData e;
        e.hero = t.hero;
        e.isFound = false;
        e.newFlag = false;
        notFoundCards.push_back(e);
    }
}

}  // namespace qb
