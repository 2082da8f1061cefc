// The reward of a road level, a login day or a daily task as a resource: a currency amount, a
// chest, or cards of a hero (a new hero when the collection lacks it, else cards towards its
// next level).
#pragma once

#include <memory>

#include "config/meta_options.h"
#include "meta/resources/resources.h"

namespace qb {

class HeroCollectionManager;

// `collection` tells a new hero from cards of a found one (none: always cards).
std::shared_ptr<IResource> MakeDailyReward(ResourceType type, int id, int amount,
                                           const HeroCollectionManager* collection);

}  // namespace qb
