// The drop-table checker behind `quillbarrow open-chests`: opens a chest many times with the
// game's own chest code against one collection (never granting, so every opening sees the same
// collection) and sets the shares it observed beside the shares the table configures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meta/chests/lootboxes_manager.h"

namespace qb {

struct DropShareRow {
    std::string reward;                // "newHero", "currencyAndCards", a currency name, "cards"
    std::string rarity;                // the rarity, the amount band or the fixed hero
    std::optional<double> configured;  // percent; none for rows that are only observed
    double observed = 0;               // percent
};

struct DropCheck {
    LootboxSettings chest;
    long count = 0;
    int boxesPerChest = 1;
    std::vector<DropShareRow> shares;
    std::vector<std::pair<std::string, double>> means;  // mean amount per chest, by reward
    double maxDeviation = 0;                            // the largest |observed - configured|, in points
};

DropCheck RunDropCheck(const LootboxesManager& chests, const HeroCollectionManager& collection, int chestId,
                       long count, uint64_t seed);

}  // namespace qb
