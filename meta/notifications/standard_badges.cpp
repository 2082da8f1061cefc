#include "meta/notifications/standard_badges.h"

#include "meta/collection/hero_collection_manager.h"
#include "meta/notifications/meta_badges.h"
#include "meta/rating/rating_manager.h"
#include "meta/resources/resources_manager.h"

namespace qb {

bool TrophyRoadHasClaim(const RatingManager& rating) {
    // A road reward the rating has reached and the player has not taken yet.
    for (const auto& item : rating.ratingOptions.trophyRoad)
        if (rating.lastClaimedRaiting < item.rating && item.rating <= rating.Rating) return true;
    // Past the road's end the main slot offers the repeating reward.
    const DropItem& slot = rating.mainSlot;
    return slot.Resource && slot.isAvailable && !slot.isClaimed;
}

bool AnyCardUpgradable(const HeroCollectionManager& collection, const ResourcesManager& resources) {
    const int64_t gold = resources.Get(CurrencyType::currency_soft_core);
    for (const auto& entry : collection.heroesList) {
        if (entry.level <= 0 || !collection.RequestUpgradeAvaliability(entry.hero)) continue;
        CardsLevel cost = collection.GetNextUpgradeCost(entry.hero);
        // No cost record for the next level means there is no next level to pay for.
        if (cost.level == entry.level + 1 && gold >= cost.softRequired) return true;
    }
    return false;
}

void RegisterTrophyRoadBadge(MetaBadges& badges, const RatingManager& rating) {
    badges.Register(MetaButton::TrophyRoad, "trophyRoad", [&rating] { return TrophyRoadHasClaim(rating); });
}

void RegisterUpgradableCardsBadge(MetaBadges& badges, const HeroCollectionManager& collection,
                                  const ResourcesManager& resources) {
    badges.Register(MetaButton::UpgradableCards, "upgradableCards",
                    [&collection, &resources] { return AnyCardUpgradable(collection, resources); });
}

}  // namespace qb
