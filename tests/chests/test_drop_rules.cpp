// One opening of a chest by its drop table, against small hand-made tables and collections.
#include <gtest/gtest.h>

#include <set>

#include "config/meta_data.h"
#include "engine/assets.h"
#include "meta/chests/drop_checker.h"
#include "meta/chests/lootboxes_manager.h"
#include "meta/collection/hero_collection_manager.h"
#include "meta/core/session.h"

namespace qb {
namespace {

// Currency and cards get whatever heroChance leaves, so the two branches add up to 100: 50 gives
// 50 and 50, while 100 leaves nothing for currency. The tests rely on the card range of 3 to 5 set
// here.
Drops Table(float heroChance, std::vector<HeroRarityChances> rarities, int stacks = 2) {
    Drops d;
    d.heroes.chance = heroChance;
    d.heroes.rarities = std::move(rarities);
    d.currenciesCards.chance = 100 - heroChance;
    d.currenciesCards.currency.type = CurrencyType::currency_soft_core;
    d.currenciesCards.currency.dropSettings = {{10, 20, 100}};
    d.currenciesCards.dropCardsItems.heroesCount = stacks;
    d.currenciesCards.dropCardsItems.dropSettings = {{3, 5, 100}};
    return d;
}

// Tests share one set of tables but choose their own collection through Own. GoogleTest builds a
// new fixture for each test, so the random sequence restarts from seed 7 and a result doesn't
// depend on which tests ran before.
class DropRules : public ::testing::Test {
protected:
    void SetUp() override {
        // Two heroes of every rarity but Legendary (three), one that only drops as cards and one
        // that never drops.
        views.heroesCardsViewList = {
            {Heroes::Tank, Rarity::Common, "", DropFromLootboxCondition::all},
            {Heroes::Ranger, Rarity::Common, "", DropFromLootboxCondition::all},
            {Heroes::Pyroman, Rarity::Rare, "", DropFromLootboxCondition::all},
            {Heroes::Freezer, Rarity::Rare, "", DropFromLootboxCondition::all},
            {Heroes::Giant, Rarity::Legendary, "", DropFromLootboxCondition::all},
            {Heroes::OrbMaster, Rarity::Legendary, "", DropFromLootboxCondition::all},
            {Heroes::Bomber, Rarity::Legendary, "", DropFromLootboxCondition::onlyCardsIfFound},
            {Heroes::Peasant, Rarity::Common, "", DropFromLootboxCondition::dontDrop},
        };
        // This is the chest the composite one is made of. Only Common and Rare can be drawn from
        // it, so a Legendary hero is never the rarity it asks for.
        LootboxSettings common;
        common.name = "Common";
        common.id = 1;
        common.drops = Table(50, {{Rarity::Common, 50}, {Rarity::Rare, 50}});
        LootboxSettings legendary;
        legendary.name = "Legendary";
        legendary.id = 2;
        legendary.drops = Table(100, {{Rarity::Legendary, 100}});
        LootboxSettings composite;
        composite.name = "Big";
        composite.id = 3;
        // No drops are set here: the chest takes its chances from the common chest and opens that
        // six times.
        composite.isCompositeFromCommon = true;
        composite.numberOfCommonBoxes = 6;
        LootboxSettings hero;
        hero.name = "Hero";
        hero.id = 4;
        hero.isHeroBox = true;
        hero.droppedHero = Heroes::Freezer;
        hero.droppedHeroCardsAmount = 3;
        table.lootboxesList = {common, legendary, composite, hero};
        chests.Init(&table, &views);
        // Both Common heroes that can drop are owned by default, so a Common draw finds nobody
        // new, while a Rare draw can still find Pyroman or Freezer.
        Own({Heroes::Tank, Heroes::Ranger});
    }
    // Replaces the collection instead of adding to it, so a test can call it again to start over.
    void Own(std::vector<Heroes> heroes, int level = 1) {
        collection.heroesList.clear();
        for (Heroes h : heroes) {
            HeroesCollectionData e;
            e.hero = h;
            e.level = level;
            e.isFound = true;
            collection.heroesList.push_back(e);
        }
    }
    // Builds the chest anew for every opening, so it is made from the collection as it stands now.
    // The drop is returned without being claimed, which keeps ownership unchanged across repeated
    // openings, while the shared random generator moves on.
    Drop Open(int id) { return chests.GetLootbox(id, &collection, random)->Open(); }

    MetaResourcesOptions views;
    MetaLootboxesOptions table;
    LootboxesManager chests;
    HeroCollectionManager collection;
    engine::Random random{7};
};

TEST_F(DropRules, EveryHeroOfTheDrawnRarityOwnedGivesCardsOfAnOwnedHeroInstead) {
    // The Legendary chest always draws Legendary; both Legendary heroes that can drop as new are
    // owned (the third only ever drops as cards).
    Own({Heroes::Tank, Heroes::Giant, Heroes::OrbMaster});
    // One opening proves little about a random draw, so the rule is checked over many.
    for (int i = 0; i < 200; ++i) {
        Drop drop = Open(2);
        ASSERT_EQ(drop.size(), 1u);
        const auto& card = static_cast<const HeroCard&>(*drop[0]);
        EXPECT_EQ(card.cardType, CardType::card);
        EXPECT_TRUE(collection.CheckHeroInCollection(card.hero)) << EnumName(card.hero);
        EXPECT_GE(card.amount, 3);
        EXPECT_LE(card.amount, 5);
    }
}

// Unlike the previous test, nobody at all is left to find, so the chest itself shifts its chances
// from 100 and 0 to 0 and 100 before any draw is made.
TEST_F(DropRules, OwningEveryHeroMakesEveryPlainOpeningCurrencyAndCards) {
    std::vector<Heroes> all;
    for (const auto& v : views.heroesCardsViewList) all.push_back(v.hero);
    Own(all);
    auto box = chests.GetLootbox(2, &collection, random);
    auto* common = dynamic_cast<CommonLootbox*>(box.get());
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->drops.heroes.chance, 0);
    EXPECT_EQ(common->drops.currenciesCards.chance, 100);
    for (int i = 0; i < 100; ++i) {
        Drop drop = Open(2);
        // Currency comes first and at least one card stack follows. The loop below starts at 1 to
        // skip the currency, which must not be cast to HeroCard.
        ASSERT_GE(drop.size(), 2u);
        EXPECT_EQ(drop[0]->ResourceType(), ResourceType::currency);
        for (size_t k = 1; k < drop.size(); ++k) {
            const auto& card = static_cast<const HeroCard&>(*drop[k]);
            EXPECT_EQ(card.cardType, CardType::card);
            EXPECT_NE(card.hero, Heroes::Peasant);  // never drops at all
        }
    }
    // A composite chest keeps the common chest's hero chance as configured; its new-hero
    // openings find nobody and turn into card stacks.
    auto big = chests.GetLootbox(3, &collection, random);
    EXPECT_EQ(dynamic_cast<CommonLootbox*>(big.get())->drops.heroes.chance, 50);
    for (int i = 0; i < 50; ++i)
        for (const auto& item : Open(3)) {
            // The type check has to come before the static_cast, since a composite drop can also
            // hold a currency.
            if (item->ResourceType() == ResourceType::cards) {
                EXPECT_EQ(static_cast<const HeroCard&>(*item).cardType, CardType::card);
            }
        }
}

TEST_F(DropRules, ACompositeChestYieldsEachNewHeroAtMostOnceAndMergesTheRest) {
    std::set<size_t> sizes;
    for (int i = 0; i < 300; ++i) {
        Drop drop = Open(3);
        // These sets are per opening: a hero may come up again in a later opening because nothing
        // is claimed in between.
        std::set<Heroes> newHeroes, stacks;
        int currencies = 0;
        int phase = 0;  // currencies, then card stacks, then new heroes
        for (const auto& item : drop) {
            // The cast runs only for items that aren't currency. Phases may repeat but not go
            // back: 0, 1, 1, 2 passes, while 1, 0 fails at the second item.
            int p = item->ResourceType() == ResourceType::currency                   ? 0
                    : static_cast<const HeroCard&>(*item).cardType == CardType::card ? 1
                                                                                     : 2;
            EXPECT_GE(p, phase) << "out of order in opening " << i;
            phase = p;
            if (p == 0) ++currencies;
            if (p == 1) {
                EXPECT_TRUE(stacks.insert(Heroes(item->Type())).second) << "two stacks of one hero";
            }
            if (p == 2) {
                EXPECT_TRUE(newHeroes.insert(Heroes(item->Type())).second) << "a new hero twice";
                EXPECT_FALSE(collection.CheckHeroInCollection(Heroes(item->Type())));
                EXPECT_NE(Heroes(item->Type()), Heroes::Bomber);  // only cards if found
            }
        }
        // Up to six inner openings can each give currency, yet they merge into one entry. There is
        // none when no inner opening gave any.
        EXPECT_LE(currencies, 1);
        sizes.insert(drop.size());
    }
    // Guards against a generator that is stuck: 300 identical openings could satisfy every check
    // above.
    EXPECT_GT(sizes.size(), 1u);
}

// The second pass owns Freezer already and still expects a newHero card. Turning that into plain
// cards is left to the claim, not to the chest.
TEST_F(DropRules, AHeroChestGivesItsHeroWhateverTheCollectionHolds) {
    for (bool owned : {false, true}) {
        Own(owned ? std::vector<Heroes>{Heroes::Tank, Heroes::Freezer} : std::vector<Heroes>{Heroes::Tank});
        Drop drop = Open(4);
        ASSERT_EQ(drop.size(), 1u);
        const auto& card = static_cast<const HeroCard&>(*drop[0]);
        EXPECT_EQ(card.hero, Heroes::Freezer);
        EXPECT_EQ(card.cardType, CardType::newHero);
        EXPECT_EQ(card.amount, 3);
    }
}

TEST(DrawIndex, TakesTheFirstRunningSumAboveTheRollAndNothingAtOrPastTheEnd) {
    struct Case {
        std::vector<float> chances;
        float roll;
        int index;
    };
    // With chances 30 and 70 the running sums are 30 and 100. A roll of 29.99 is below 30 and
    // gives 0; a roll of exactly 30 is not, so it moves on to 1; 100 is below neither and gives
    // -1. Chances of 30 and 20 stop at 50, so 60 also finds nothing. A leading zero chance can't
    // win even on a roll of 0.
    for (const Case& c :
         {Case{{30, 70}, 0, 0}, Case{{30, 70}, 29.99f, 0}, Case{{30, 70}, 30, 1}, Case{{30, 70}, 99.9f, 1},
          Case{{30, 70}, 100, -1}, Case{{30, 20}, 60, -1}, Case{{0, 100}, 0, 1}, Case{{}, 5, -1}})
        EXPECT_EQ(CommonLootbox::DrawIndex(c.chances, c.roll), c.index) << c.roll;
}

// The shipped chests, opened 100,000 times each by the checker: every observed share within one
// point of the configured one.
TEST(DropChecker, SharesOfTheShippedChestsFollowTheirTables) {
    Session session;
    DataErrors errors;
    engine::AssetProvider assets(std::filesystem::path(QB_TEST_SOURCE_DIR) / "data");
    auto meta = LoadMetaData(assets, errors);
    ASSERT_TRUE(meta) << (errors.empty() ? "" : errors.all()[0].ToString());
    session.meta.metaGameOptions = meta->metaGameOptions;
    // Points at the session's own copy of the options, so the copy above must be made first, and
    // both must precede InitBaseCollection.
    session.collection.metaGameOptions = &session.meta.metaGameOptions;
    session.collection.InitBaseCollection();
    session.resources.lootboxesManager.Init(&meta->chests.lootboxes, &meta->metaResourcesOptions);
    for (const auto& box : meta->chests.lootboxes.lootboxesList) {
        // With 100,000 independent openings the standard deviation of a share is at most about
        // 0.16 points, reached at 50 percent. A tolerance of one point is therefore some six
        // deviations wide; far fewer openings would make the test fail by chance.
        DropCheck check =
            RunDropCheck(session.resources.lootboxesManager, session.collection, box.id, 100000, 1);
        EXPECT_LE(check.maxDeviation, 1.0) << box.name;
        // Without this check an empty result would pass, because the loop below would have no rows
        // to compare.
        EXPECT_FALSE(check.shares.empty()) << box.name;
        for (const auto& row : check.shares) {
            // The configured share is optional, and a row without one has nothing to be compared
            // with here.
            if (row.configured) {
                EXPECT_NEAR(row.observed, *row.configured, 1.0)
                    << box.name << " " << row.reward << " " << row.rarity;
            }
        }
    }
}

}  // namespace
}  // namespace qb
