// The heroes the player has found, their card levels and cards, and the five-hero battle deck.
// `heroesForCore` of the meta controller is rebuilt from the deck after every change, so the
// next battle always draws the deck the player sees.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/battle_data.h"
#include "config/meta_options.h"
#include "engine/event.h"
#include "meta/core/save.h"

namespace qb {

namespace analytics {
class Analytics;
}
class InGameStatistics;
class MetaGameManager;
class PopupSystem;
class ResourcesManager;

enum class HeroMainParameters { Health = 0, Damage = 1, CritDamage = 2, AttackSpeed = 3, MovementSpeed = 4 };

class HeroCollectionManager {
public:
    static constexpr int kDeckSlots = 5;
    static constexpr int kMaxLevel = 15;

    // Wiring: the card costs, the battle's hero catalogue and growth tables, the meta options.
    const CardsUpgradeOptions* cardsUpgradeOptions = nullptr;
    const BattleData* battleData = nullptr;
    const MetaGameOptions* metaGameOptions = nullptr;
    // The session's: the next battle's deck and the village's bonuses live with the meta
    // controller, which also writes the profile; the gold an upgrade costs, its count and the
    // not-enough messages.
    MetaGameManager* meta = nullptr;
    ResourcesManager* resources = nullptr;
    InGameStatistics* statistics = nullptr;
    PopupSystem* popups = nullptr;
    analytics::Analytics* analytics = nullptr;

    // Every found hero in the order found; the deck as hero kinds in deck order (a deck never
    // holds a hero twice, so the kind names the collection entry).
    std::vector<HeroesCollectionData> heroesList;
    std::vector<Heroes> heroesInDeck;
    std::optional<Heroes> selectedToDeckCard;
    // Heroes the game has that the player has not found, shown greyed out.
    std::vector<HeroesCollectionData> notFoundCards;
    bool cardsButtonRedNotification = false;

    engine::Event<Heroes, int> OnCardAmountChange;
    engine::Event<const HeroesCollectionData&> OnUpgradeHero;
    engine::Event<> OnCollectionReady;
    // A hero joined the collection (the cards screen rebuilds its grid).
    engine::Event<> OnCollectionChanged;

    void InitBaseCollection();
    void LoadHeroesListFromSave(const std::vector<HeroesCollectionData>& heroes);
    bool CheckHeroInCollection(Heroes hero) const;
    HeroesCollectionData* Find(Heroes hero);
    const HeroesCollectionData* Find(Heroes hero) const;
    void AddNewHero(Heroes hero);
    void AddCardParts(Heroes hero, int amount);
    bool IsThisHeroNew(Heroes hero) const;
    bool HasNewCards() const;
    void UpdateRedNotification() { cardsButtonRedNotification = HasNewCards(); }
    void SelectHeroToDeck(Heroes hero) { selectedToDeckCard = hero; }
    // Swaps the selected card into the deck slot of `deckHero`; true when swapped.
    bool RemoveHeroFromDeck(Heroes deckHero);
    void SetHeroInDeck(HeroesCollectionData& entry);
    void UpdateHeroesForCore();
    CardsLevel GetNextUpgradeCost(Heroes hero) const;
    std::pair<int, int> GetRequiredResourcesCountForLevelUp(const HeroesCollectionData& entry) const;
    bool RequestUpgradeAvaliability(Heroes hero) const;
    void RequestUpgrade(Heroes hero);
    void HeroUpgrade(HeroesCollectionData& entry);
    float GetCurrentHeroParameterValueOnLevel(Heroes hero, HeroMainParameters parameter, int level) const;
    static float GetParameterDelta(const std::vector<ParametersByLevel>& paramList,
                                   HeroMainParameters parameter, int level);

    // The deck's entries in deck order.
    std::vector<const HeroesCollectionData*> DeckEntries() const;

    // The player tapped the hero's card: it is new no more, and the cards tab's dot follows.
    void CardSeen(Heroes hero);
    // Whether "use" can put the hero into the deck: found, a real card, not in the deck already.
    bool CanUseInDeck(Heroes hero) const;
    // The empty cards that fill the collection grid of `realCards` up to a multiple of three.
    static int FakeCardsFor(int realCards) { return (3 - realCards % 3) % 3; }
    // The card the guide shows after the first chest: the hero that chest gave (`droppedHero`)
    // while it is out of the deck, else the newest found hero out of the deck; none when every
    // found hero is in the deck.
    std::optional<Heroes> GetNewCardInCollection() const;
    std::optional<Heroes> droppedHero;
    // How strong a hero of a card level is in a fight (the battle's own measure).
    float HeroPower(Heroes hero, int level) const;

    static std::string NotEnoughCardsText(int missing);

private:
    void AddNotFoundCards();
    // Deck changes, upgrades and seen cards reach the profile at once.
    void SaveProfile() const;
    const CardsUpgrade* CostsOf(Heroes hero) const;
};

}  // namespace qb
