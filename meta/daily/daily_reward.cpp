/*
 * Turns the type, id and amount of a configured reward into a resource object, reading the id as a
 * currency, chest or hero depending on the type.
 */
#include "meta/daily/daily_reward.h"

#include "meta/collection/hero_collection_manager.h"

namespace qb {

std::shared_ptr<IResource> MakeDailyReward(ResourceType type, int id, int amount,
                                           const HeroCollectionManager* collection) {
    switch (type) {
        case ResourceType::currency:
            return std::make_shared<Currency>(CurrencyType(id), amount);
        case ResourceType::lootbox:
            return std::make_shared<Lootbox>(id, amount);
        case ResourceType::cards: {
            bool owned = collection && collection->CheckHeroInCollection(Heroes(id));
            return std::make_shared<HeroCard>(Heroes(id), amount, owned ? CardType::card : CardType::newHero);
        }
    }
    // Only a type outside the cases above gets here; login and season claims answer null with
    // NoReward.
    return nullptr;
}

}  // namespace qb
