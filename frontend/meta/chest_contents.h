// What a chest can give, with the chance of each thing, worked out from the chest table the way
// an opening draws (the collection may rule new heroes out; a chest made of common chests opens
// with the common chest's table): for the chest popup, its summary and the shop's chest cards.
#pragma once

#include <string>
#include <vector>

namespace qb {
class LootboxesManager;
class HeroCollectionManager;
}  // namespace qb

namespace frontend {

struct ChestContentLine {
    std::string sprite;  // a picture name of PaintMetaPicture ("currency:...", "portrait:...")
    std::string text;    // "New Rare hero", "100-200 Gold", "Each of 3 stacks: 5-10 cards"
    double percent = 0;  // the chance, in percent; of an opening for a heading, within it for the rest
    bool heading = false;
};

struct ChestContents {
    std::string opensAs;  // "Opens as 3 common chests", or empty
    std::vector<ChestContentLine> lines;
    std::string brief;  // one short line for a shop card: "New hero 25%"
};

ChestContents DescribeChestContents(const qb::LootboxesManager& chests,
                                    const qb::HeroCollectionManager* collection, int chestId);
// "25%", "2.5%", "<0.1%".
std::string ChanceText(double percent);

}  // namespace frontend
