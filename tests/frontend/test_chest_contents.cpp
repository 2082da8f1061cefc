// What a chest's popup and shop card say it can give: every chance comes from the chest table by
// the opening's own rule, so changing the table changes the numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/meta/chest_contents.h"
#include "meta/chests/lootboxes_manager.h"
#include "meta/collection/hero_collection_manager.h"

namespace {

using frontend::ChanceText;
using frontend::DescribeChestContents;

qb::LootboxSettings Common() {
    qb::LootboxSettings c;
    c.id = 1;
    c.name = "Wooden Chest";
    c.drops.heroes.chance = 20;
    c.drops.heroes.rarities = {{qb::Rarity::Common, 75}, {qb::Rarity::Rare, 25}};
    c.drops.currenciesCards.chance = 80;
    c.drops.currenciesCards.currency.type = qb::CurrencyType::currency_soft_core;
    c.drops.currenciesCards.currency.dropSettings = {{10, 20, 60}, {21, 50, 40}};
    c.drops.currenciesCards.dropCardsItems.heroesCount = 2;
    c.drops.currenciesCards.dropCardsItems.dropSettings = {{1, 3, 100}};
    return c;
}

// "text chance" for each line, as the popup lists them.
std::vector<std::string> Lines(const frontend::ChestContents& c) {
    std::vector<std::string> out;
    for (const auto& l : c.lines) out.push_back(l.text + " " + ChanceText(l.percent));
    return out;
}

struct ChestContentsTest : ::testing::Test {
    qb::MetaLootboxesOptions table;
    qb::MetaResourcesOptions views;
    qb::LootboxesManager chests;
    qb::HeroCollectionManager collection;
    void SetUp() override {
        table.lootboxesList = {Common()};
        views.heroesCardsViewList.resize(3);
        chests.Init(&table, &views);
    }
};

TEST_F(ChestContentsTest, TheChancesAreTheTablesAndFollowItsChanges) {
    EXPECT_EQ(
        Lines(DescribeChestContents(chests, &collection, 1)),
        (std::vector<std::string>{"New hero 20%", "Common hero 75%", "Rare hero 25%", "Gold and cards 80%",
                                  "10-20 Gold 60%", "21-50 Gold 40%", "Each of 2 stacks: 1-3 cards 100%"}));
    EXPECT_EQ(DescribeChestContents(chests, &collection, 1).brief, "New hero 20%");
    // Another table, other numbers; chances short of 100 leave their rest as the opening takes it:
    // a kind roll matching nothing is a new hero, a rarity roll matching nothing a card stack.
    auto& d = table.lootboxesList[0].drops;
    d.heroes.chance = 5;
    d.currenciesCards.chance = 90;
    d.heroes.rarities = {{qb::Rarity::Rare, 50}};
    d.currenciesCards.currency.dropSettings = {{100, 100, 12.5f}};
    EXPECT_EQ(Lines(DescribeChestContents(chests, &collection, 1)),
              (std::vector<std::string>{"New hero 10%", "Rare hero 50%", "A card stack instead 50%",
                                        "Gold and cards 90%", "100 Gold 12.5%",
                                        "Each of 2 stacks: 1-3 cards 100%"}));
}

TEST_F(ChestContentsTest, OwningEveryHeroAHeroChestAndACompositeChestSayWhatTheyOpenAs) {
    auto big = Common();
    big.id = 3;
    big.name = "Golden Chest";
    big.isCompositeFromCommon = true;
    big.numberOfCommonBoxes = 4;
    big.drops = {};
    auto hero = Common();
    hero.id = 4;
    hero.isHeroBox = true;
    hero.droppedHero = qb::Heroes::Giant;
    table.lootboxesList.push_back(big);
    table.lootboxesList.push_back(hero);
    collection.heroesList.resize(3);  // every hero owned
    // A plain chest then gives no new hero.
    const auto plain = DescribeChestContents(chests, &collection, 1);
    ASSERT_FALSE(plain.lines.empty());
    EXPECT_EQ(plain.lines[0].text + " " + ChanceText(plain.lines[0].percent), "Gold and cards 100%");
    EXPECT_EQ(plain.brief, "10-50 Gold");
    // The composite one opens with the common table as configured.
    const auto composite = DescribeChestContents(chests, &collection, 3);
    EXPECT_EQ(composite.opensAs, "Opens as 4 Wooden Chests");
    EXPECT_EQ(Lines(composite)[0], "New hero 20%");
    EXPECT_EQ(composite.brief, "4 x New hero 20%");
    const auto fixed = DescribeChestContents(chests, &collection, 4);
    ASSERT_EQ(fixed.lines.size(), 1u);
    EXPECT_NE(fixed.lines[0].text.find("New hero: "), std::string::npos);
    EXPECT_EQ(fixed.lines[0].percent, 100);
    EXPECT_TRUE(DescribeChestContents(chests, &collection, 99).lines.empty());
}

}  // namespace
