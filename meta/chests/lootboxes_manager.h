// Chests: the chest table, one opening of a chest by its drop table, and the chests the player
// holds until they are opened.
//
// Every chest of the game, whatever hands it out (shop, offers, trophy road, season road, daily
// login, daily tasks, the free daily offer), arrives through ResourcesManager::GetLootbox, which
// puts it among the held chests (`unopened`, stored in the profile). Opening one
// (ResourcesManager::OpenLootbox) draws its drop, grants all of it, removes the chest and writes
// the profile in one go, so a game stopped at any moment finds the chest either still closed or
// fully granted. The chest popup only reveals a drop that is already granted.
#pragma once

#include <memory>
#include <vector>

#include "config/chest_options.h"
#include "config/meta_options.h"
#include "engine/event.h"
#include "engine/random.h"
#include "meta/resources/resources.h"

namespace qb {

class HeroCollectionManager;

using Drop = std::vector<std::shared_ptr<IResource>>;

// What one opening drew, step by step, for the drop-table checker (`open-chests`). The game
// itself opens chests with no observer.
class ILootboxDrawObserver {
public:
    virtual ~ILootboxDrawObserver() = default;
    // The kind draw of one (common) box: a new-hero opening or a currency-and-cards one.
    virtual void OnKind(bool newHero) = 0;
    // The rarity draw of a new-hero opening: the index into `heroes.rarities`, or -1 when no
    // running sum exceeded the roll. `found` is false when no hero of that rarity could drop.
    virtual void OnRarity(int index, bool found) = 0;
    // An amount draw: over the currency's bands (`currency` true) or the card bands; the band's
    // index or -1 when none matched.
    virtual void OnBand(bool currency, int index) = 0;
};

class ILootbox {
public:
    virtual ~ILootbox() = default;
    virtual void Init(const LootboxSettings& lootboxSettings) = 0;
    // The rewards of one opening; called once per chest.
    virtual Drop Open() = 0;
    virtual const LootboxSettings& lootboxSettings() const = 0;
};

class LootboxesManager;

class CommonLootbox : public ILootbox {
public:
    CommonLootbox(const LootboxesManager& manager, const HeroCollectionManager* collection,
                  engine::Random& random, ILootboxDrawObserver* observer = nullptr);

    void Init(const LootboxSettings& settings) override;
    Drop Open() override;
    const LootboxSettings& lootboxSettings() const override { return settings_; }

    // The working state of one opening.
    Drops drops;
    int numberOfBoxes = 1;
    std::vector<Heroes> droppedHeroesInThisBox;

    // One roll from 0 to 100 over chances in list order: the first index whose running sum
    // exceeds it, or -1.
    static int DrawIndex(const std::vector<float>& chances, float roll);

private:
    bool Owns(Heroes hero) const;
    int GetRandomAmount(const std::vector<DropSettings>& bands, bool currency);
    Heroes GetRandomHeroInCollection();
    Heroes GetHeroByRarity(Rarity rarity);
    void GenerateHeroForDrop(Drop& raw);
    void GenerateCardCurrencyDrop(Drop& raw);
    Drop ComposeSameResources(const Drop& raw);

    const LootboxesManager& manager_;
    const HeroCollectionManager* collection_;
    engine::Random& random_;
    ILootboxDrawObserver* observer_;
    LootboxSettings settings_;
};

class LootboxesManager {
public:
    // The chest table and the hero views (the candidates of every hero draw, in list order).
    const MetaLootboxesOptions* lootboxesOptions = nullptr;
    const MetaResourcesOptions* resourcesOptions = nullptr;

    void Init(const MetaLootboxesOptions* options, const MetaResourcesOptions* resources) {
        lootboxesOptions = options;
        resourcesOptions = resources;
    }

    // The first entry with this id; an entry with every field empty when there is none.
    LootboxSettings GetLootboxesOptions(int id) const;
    bool Exists(int id) const;
    // A chest prepared for one opening against the collection as it is now.
    std::unique_ptr<ILootbox> GetLootbox(int id, const HeroCollectionManager* collection,
                                         engine::Random& random,
                                         ILootboxDrawObserver* observer = nullptr) const;

    // The chests the player holds, oldest first (stored in the profile as `unopenedLootboxes`).
    std::vector<int> unopened;

    // A chest arrived (the chest popup shows it closed).
    engine::Event<int> OnLootboxReceived;
    // A chest was opened and its drop granted (the chest popup reveals it).
    engine::Event<const Drop&, const LootboxSettings&> OnLootboxOpened;
};

}  // namespace qb
