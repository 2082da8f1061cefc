// How the autoplay spends between fights: which of its purchases come first in a meta visit and
// what it saves for. The default is the autoplay's own way; the economy lab's personas hand in
// theirs (data/Economy/Personas.json).
#pragma once

#include <string>
#include <vector>

namespace qb {

struct AutoplaySpending {
    // The purchases of one visit, in order: "chests" (the shop's chests and gold packs), "cards"
    // (the road's rewards and hero upgrades), "village" (houses and the citadel).
    std::vector<std::string> order = {"chests", "cards", "village"};
    bool buyChests = true;
    // Gems changed into gold when an upgrade lacks only gold.
    bool gemsForGold = true;
    int housesPerVisit = 1;
    // No house or chest is bought with gold that a waiting hero upgrade needs.
    bool saveGoldForCards = false;
};

}  // namespace qb
