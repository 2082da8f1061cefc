// check-data on the chest and shop tables: a copy of the shipped data with one fault each.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "chests_fixture.h"
#include "config/check_data.h"
#include "meta/ui/meta_screens.h"

namespace qb {
namespace {

using Json = nlohmann::ordered_json;

// Parses a whole data file. A missing or malformed file makes the parse throw, which fails the
// test. The ordered JSON type keeps the keys in file order, so a copy written back differs in its
// edit and perhaps its layout, not in key order.
Json Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

// Replaces the file's contents. The stream is a temporary that closes at the end of the statement,
// so the text is on disk before the checker reads it.
void Write(const std::filesystem::path& file, const Json& j) {
    std::ofstream(file) << j.dump(2) << "\n";
}

// The baseline for the fault cases below: the unedited data gives 0, so a 1 there comes from the
// edit.
TEST(ChestData, TheShippedTablesPass) {
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(test::ShippedDataDir(), out, kMetaScreenNames), 0) << out.str();
}

TEST(ChestData, EachFaultIsNamedWithItsFileAndKey) {
    struct Case {
        const char* file;
        // Changes the parsed file in place. Indexing with [] creates a missing key or element
        // instead of failing, so a path must match the shipped layout.
        std::function<void(Json&)> edit;
        const char* line;  // a part of the expected fault line
    };
    // The numbers in the expected lines depend on the shipped values. In the first case the other
    // rarities add up to 40, so a chance of 50 gives 90; in the second, heroes has 15, so 80 gives
    // 95.
    const std::vector<Case> cases{
        {"Options/Meta/MetaLootboxes.json",
         [](Json& j) { j["lootboxesList"][0]["drops"]["heroes"]["rarities"][0]["chance"] = 50; },
         "MetaLootboxes.json: lootboxesList[0].drops.heroes.rarities: the rarity chances add up to 90, not "
         "100"},
        {"Options/Meta/MetaLootboxes.json",
         [](Json& j) { j["lootboxesList"][1]["drops"]["currenciesCards"]["chance"] = 80; },
         "lootboxesList[1].drops: heroes.chance and currenciesCards.chance add up to 95, not 100"},
        {"Options/Meta/MetaLootboxes.json", [](Json& j) { j["lootboxesList"][3]["droppedHero"] = "Nobody"; },
         "lootboxesList[3].droppedHero: 'Nobody' is not one of"},
        {"Options/Meta/Shop.json", [](Json& j) { j["shopList"]["shopItems"][0]["id"] = 99; },
         "Shop.json: shopList.shopItems[0].id: no chest has the id 99"},
        {"Options/Meta/Shop.json", [](Json& j) { j["shopList"]["shopItems"][1]["price"] = 0; },
         "Shop.json: shopList.shopItems[1].price: "},
        {"Options/Meta/Shop.json",
         [](Json& j) { j["shopList"]["shopItems"][4]["priceCurrencyType"] = "real"; },
         "shopItems[4].priceCurrencyType: real-money prices do not exist"},
        {"Options/Meta/Offers.json",
         [](Json& j) { j["offerList"]["offers"][0]["ResourcesList"][1]["type"] = 42; },
         "Offers.json: offerList.offers[0].ResourcesList[1].type: no collectable hero has the number 42"},
        {"Options/Meta/Offers.json", [](Json& j) { j["offerList"]["offers"][1]["StoreId"] = 10001; },
         "offers[1].StoreId: store id 10001 is used twice"},
        {"Options/Meta/ShopSlots.json", [](Json& j) { j["goldSection"] = Json::array(); },
         "ShopSlots.json: (slots): no free small slot left for 'Pile of Gold'"},
        {"Options/Meta/RatingOptions.json", [](Json& j) { j["trophyRoad"][1]["type"] = 77; },
         "RatingOptions.json: trophyRoad[1].type: no chest has the id 77"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The whole folder is copied afresh for each case: faults cannot pile up, and checks
        // across files, such as a shop item's chest id, still find their tables.
        std::filesystem::copy(test::ShippedDataDir(), dir.path(), std::filesystem::copy_options::recursive);
        Json j = Read(dir.path() / c.file);
        c.edit(j);
        Write(dir.path() / c.file, j);
        std::ostringstream out;
        EXPECT_EQ(RunCheckData(dir.path(), out, kMetaScreenNames), 1) << c.line;
        // Looks for a substring, so other output around the expected line does not matter.
        EXPECT_NE(out.str().find(c.line), std::string::npos) << "wanted: " << c.line << "\ngot:\n"
                                                             << out.str();
    }
}

}  // namespace
}  // namespace qb
