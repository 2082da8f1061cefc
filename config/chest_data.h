// Loading and checking the chest and shop records. They are checked against each other and
// against the hero views (a chest that drops a hero names one the game has, a shop chest exists,
// every catalogue entry finds a slot) and read with the rest of the meta records.
#pragma once

#include <string>
#include <vector>

#include "config/chest_options.h"
#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

struct ChestData {
    MetaLootboxesOptions lootboxes;
    ShopOptions shop;
    ShopSlotsOptions slots;
    OffersOptions offers;
};

std::vector<std::string> ChestDataFiles();

// Reads and checks the four files; faults go to `errors`. `resources` (the hero views) and
// `trophyRoad` are checked for their references into the chest table.
void LoadChestData(const engine::AssetProvider& assets, DataErrors& errors,
                   const MetaResourcesOptions& resources, const std::vector<TrophyRoadItem>& trophyRoad,
                   ChestData& out);

// The effective chance of each outcome of a draw over `chances` (percent, in list order) by the
// game's rule: a roll r from 0 to 100 takes the first entry whose running sum exceeds r, and a roll
// that no sum exceeds takes `fallback` (an index into the result, or -1 for "nothing", which is
// then the last element of the result). The result has chances.size() + 1 entries, in percent.
std::vector<double> EffectiveShares(const std::vector<float>& chances, int fallback);

// Places the catalogue's items in the slot layout in catalogue order, the way the shop screen
// does: for each entry, the index of its slot in its section, or -1 when no slot takes it.
struct SlotPlacement {
    int section = -1;  // 0 chests, 1 gold, 2 silver, 3 gems; -1 none
    int slot = -1;
};
std::vector<SlotPlacement> PlaceShopItems(const ShopOptions& shop, const ShopSlotsOptions& slots);

}  // namespace qb
