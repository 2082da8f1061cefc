// The dots the meta game's own state can answer: a trophy road reward reached and not yet
// claimed, a hero whose next card level the player can pay for now, and the days' rewards (the
// login track, the daily tasks, the season road and the free daily offer).
#pragma once

namespace qb {

class HeroCollectionManager;
class MetaBadges;
class RatingManager;
class ResourcesManager;

bool TrophyRoadHasClaim(const RatingManager& rating);
bool AnyCardUpgradable(const HeroCollectionManager& collection, const ResourcesManager& resources);

void RegisterTrophyRoadBadge(MetaBadges& badges, const RatingManager& rating);
void RegisterUpgradableCardsBadge(MetaBadges& badges, const HeroCollectionManager& collection,
                                  const ResourcesManager& resources);

}  // namespace qb
