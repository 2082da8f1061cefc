// The hero collection: the starting deck, upgrades and their popups, and the deck swap, with
// `heroesForCore` following the deck.
#include <algorithm>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "meta/core/session.h"

namespace qb {
namespace {

// Each test gets a session whose collection was just built from a five-hero base deck. Two tests
// also call SetUp again for each row of their tables, so they rely on InitBaseCollection replacing
// the entries of the previous row: an upgraded Tank must be back at level 1.
class Collection : public ::testing::Test {
protected:
    void SetUp() override {
        s.meta.metaGameOptions.baseDeck = {Heroes::Tank, Heroes::Ranger, Heroes::Spearman, Heroes::Pyroman,
                                           Heroes::Healer};
        // Each price row reads target level, cards, gold: going from level 1 to 2 costs 10 cards
        // and 100 gold. Only Tank has prices here.
        costs.cardsUpgrade = {{Heroes::Tank, {{2, 10, 100}, {3, 20, 200}}}};
        // The collection is given an address, so the prices live in a fixture member and not in a
        // local of SetUp.
        s.collection.cardsUpgradeOptions = &costs;
        s.collection.InitBaseCollection();
    }
    // Keeps the order of heroesForCore and does not sort, so comparing two results also checks the
    // order in which the battle gets its heroes.
    std::vector<Heroes> Core() const {
        std::vector<Heroes> out;
        for (const auto& h : s.meta.heroesForCore) out.push_back(h.hero);
        return out;
    }
    Session s;
    CardsUpgradeOptions costs;
};

TEST_F(Collection, BaseDeckFillsSlotsInItsOwnOrder) {
    const auto& deck = s.meta.metaGameOptions.baseDeck;
    ASSERT_EQ(s.collection.heroesList.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto* e = s.collection.Find(deck[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->slotNumberInDeck, i);
        EXPECT_EQ(e->level, 1);
        EXPECT_EQ(e->cardsAmount, 0);
        EXPECT_TRUE(e->inDeck);
        EXPECT_FALSE(e->newFlag);
    }
    EXPECT_EQ(s.collection.heroesList.front().hero, Heroes::Healer);  // taken from the last
    // The battle takes the deck by its slots, as it does from a loaded profile.
    EXPECT_EQ(Core(), deck);
    // heroesList begins with Healer, the last of the base deck, so this passes only if DeckEntries
    // goes by slot and not by list order.
    std::vector<Heroes> entries;
    for (const auto* e : s.collection.DeckEntries()) entries.push_back(e->hero);
    EXPECT_EQ(entries, deck);
}

TEST_F(Collection, UpgradeNeedsCardsAndGold) {
    // The rows are the exact price, one gold short, and three cards short. The last row also has
    // no gold yet expects the cards popup, which pins that cards are checked before gold; its text
    // counts 10 - 7 = 3 missing cards.
    struct Case {
        int cards;
        float gold;
        int level;
        int cardsLeft;
        const char* popupTitle;
        const char* popupText;
    };
    for (Case c :
         {Case{10, 100, 2, 0, nullptr, nullptr},
          Case{10, 99, 1, 10, "Not enough gold!", "You're out of gold. You can buy some gold in the Shop!"},
          Case{7, 0, 1, 7, "Not enough cards!",
               "It`s not enough 3 more cards for upgrade. \n\nYou can get it from Chests in the Shop!"}}) {
        SetUp();
        // SetUp does not empty the popup requests, and each failing row expects exactly one.
        s.popups.requests.clear();
        s.resources.ChangeValue(CurrencyType::currency_soft_core, c.gold);
        s.collection.Find(Heroes::Tank)->cardsAmount = c.cards;
        s.collection.RequestUpgrade(Heroes::Tank);
        EXPECT_EQ(s.collection.Find(Heroes::Tank)->level, c.level) << c.cards << " " << c.gold;
        EXPECT_EQ(s.collection.Find(Heroes::Tank)->cardsAmount, c.cardsLeft);
        // A null title marks the row in which the upgrade goes through: no popup, and the 100 gold
        // is spent down to 0.
        if (c.popupTitle) {
            ASSERT_EQ(s.popups.requests.size(), 1u);
            EXPECT_EQ(s.popups.requests[0].title, c.popupTitle);
            EXPECT_EQ(s.popups.requests[0].text, c.popupText);
        } else {
            EXPECT_TRUE(s.popups.requests.empty());
            EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 0);
            // The battle's list has a level of its own, so the upgrade has to reach it as well as
            // the collection entry.
            for (const auto& h : s.meta.heroesForCore) {
                if (h.hero == Heroes::Tank) {
                    EXPECT_EQ(h.level, 2);
                }
            }
        }
    }
}

// Cards and gold are far above the dearest price row (20 cards, 200 gold), so a shortage of either
// cannot explain the refusal.
TEST_F(Collection, TopLevelCannotBeUpgraded) {
    auto* tank = s.collection.Find(Heroes::Tank);
    tank->level = 15;
    tank->cardsAmount = 1000;
    s.resources.ChangeValue(CurrencyType::currency_soft_core, 1e6f);
    EXPECT_FALSE(s.collection.RequestUpgradeAvaliability(Heroes::Tank));
    s.collection.RequestUpgrade(Heroes::Tank);
    EXPECT_EQ(tank->level, 15);
}

TEST_F(Collection, SwapPutsTheNewHeroInTheOldOnesSlotAndPlace) {
    s.collection.AddNewHero(Heroes::Giant);
    EXPECT_TRUE(s.collection.HasNewCards());
    auto before = Core();
    // A swap takes two calls: this one picks the hero coming in, and RemoveHeroFromDeck names the
    // one going out and completes the exchange. Spearman is third in the base deck, so Giant
    // inherits slot 2.
    s.collection.SelectHeroToDeck(Heroes::Giant);
    ASSERT_TRUE(s.collection.RemoveHeroFromDeck(Heroes::Spearman));
    EXPECT_FALSE(s.collection.Find(Heroes::Spearman)->inDeck);
    EXPECT_TRUE(s.collection.Find(Heroes::Giant)->inDeck);
    EXPECT_EQ(s.collection.Find(Heroes::Giant)->slotNumberInDeck, 2);
    auto after = Core();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] == Heroes::Spearman ? Heroes::Giant : before[i]);
    EXPECT_FALSE(s.collection.RemoveHeroFromDeck(Heroes::Tank));  // nothing selected any more
}

TEST_F(Collection, ANewHeroStaysNewUntilItsCardIsSeen) {
    EXPECT_FALSE(s.collection.cardsButtonRedNotification);
    EXPECT_EQ(s.collection.GetNewCardInCollection(), std::nullopt);  // every hero is in the deck
    s.collection.AddNewHero(Heroes::Giant);
    s.collection.AddNewHero(Heroes::Bomber);
    EXPECT_TRUE(s.collection.cardsButtonRedNotification);
    EXPECT_EQ(s.collection.GetNewCardInCollection(), Heroes::Bomber);  // the newest
    // A dropped hero takes precedence over the newest one, so the answer changes from Bomber to
    // Giant although Bomber was added later.
    s.collection.droppedHero = Heroes::Giant;
    EXPECT_EQ(s.collection.GetNewCardInCollection(), Heroes::Giant);  // the chest's, while out of the deck
    s.collection.CardSeen(Heroes::Giant);
    EXPECT_FALSE(s.collection.IsThisHeroNew(Heroes::Giant));
    EXPECT_TRUE(s.collection.cardsButtonRedNotification);  // the bomber is still new
    s.collection.CardSeen(Heroes::Bomber);
    EXPECT_FALSE(s.collection.cardsButtonRedNotification);
    EXPECT_FALSE(s.collection.CanUseInDeck(Heroes::Tank));     // in the deck already
    EXPECT_FALSE(s.collection.CanUseInDeck(Heroes::Freezer));  // not found
    EXPECT_TRUE(s.collection.CanUseInDeck(Heroes::Giant));
}

TEST_F(Collection, ALoadedDeckIsAlwaysFiveFoundHeroesEachOnce) {
    using H = HeroesCollectionData;
    struct Case {
        const char* name;
        // In each stored entry the second value is the level, the fourth says whether the hero is
        // in the deck, the fifth is the slot and the last says whether the hero was found.
        std::vector<H> stored;
        std::vector<Heroes> deck;  // the deck after the load, in slot order
        const char* log;
    };
    // In the last row Bomber leaves slot 2 because it was not found. The heroes stored in slots 0,
    // 1, 3, 4 and 5 close up to 0 to 4, and Spearman from slot 6 drops out of the deck but stays
    // in the collection.
    const Case cases[] = {
        {"no collection at all",
         {},
         {Heroes::Tank, Heroes::Ranger, Heroes::Spearman, Heroes::Pyroman, Heroes::Healer},
         "rebuilding them from the base deck"},
        {"four in the deck, a found hero to spare",
         {{Heroes::Giant, 3, 0, true, 0, false, true},
          {Heroes::Tank, 2, 0, true, 1, false, true},
          {Heroes::Bomber, 2, 0, false, 0, false, true},
          {Heroes::Ranger, 2, 0, true, 2, false, true},
          {Heroes::Healer, 2, 0, true, 3, false, true}},
         {Heroes::Giant, Heroes::Tank, Heroes::Ranger, Heroes::Healer, Heroes::Bomber},
         "added 6"},
        {"four in the deck, none to spare: the base deck fills it",
         {{Heroes::Giant, 3, 0, true, 3, false, true},
          {Heroes::Bomber, 2, 0, true, 2, false, true},
          {Heroes::Freezer, 2, 0, true, 1, false, true},
          {Heroes::Berserker, 2, 0, true, 0, false, true}},
         {Heroes::Berserker, Heroes::Freezer, Heroes::Bomber, Heroes::Giant, Heroes::Tank},
         "added 0"},
        {"six in the deck and a hero not found",
         {{Heroes::Giant, 3, 0, true, 0, false, true},
          {Heroes::Tank, 2, 0, true, 1, false, true},
          {Heroes::Bomber, 0, 0, true, 2, false, false},
          {Heroes::Ranger, 2, 0, true, 3, false, true},
          {Heroes::Healer, 2, 0, true, 4, false, true},
          {Heroes::Pyroman, 2, 0, true, 5, false, true},
          {Heroes::Spearman, 2, 0, true, 6, false, true}},
         {Heroes::Giant, Heroes::Tank, Heroes::Ranger, Heroes::Healer, Heroes::Pyroman},
         "cannot be in the deck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Created anew for each row, so a message logged for an earlier row cannot satisfy this
        // one's check.
        engine::log::Capture log;
        s.collection.LoadHeroesListFromSave(c.stored);
        std::vector<Heroes> bySlot = Core();
        // The expected decks are written in slot order, so the heroes are sorted by slot before
        // comparing. The lookup is used without a null check: each hero in the battle's list must
        // have a collection entry.
        std::stable_sort(bySlot.begin(), bySlot.end(), [&](Heroes a, Heroes b) {
            return s.collection.Find(a)->slotNumberInDeck < s.collection.Find(b)->slotNumberInDeck;
        });
        EXPECT_EQ(bySlot, c.deck);
        // Sorting alone would not reveal two heroes sharing a slot. The set does: slots 0, 1, 2,
        // 2, 4 would collapse to four values and fail.
        std::set<int> slots;
        for (Heroes h : bySlot) slots.insert(s.collection.Find(h)->slotNumberInDeck);
        EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3, 4})) << "one hero per slot";
        // The first row expects the same deck that SetUp already built, so there the log line is
        // what shows that the load did the rebuilding.
        EXPECT_TRUE(log.Contains(c.log)) << ::testing::PrintToString(log.lines());
        // Nothing the player had is gone.
        for (const auto& h : c.stored) EXPECT_NE(s.collection.Find(h.hero), nullptr);
    }
}

TEST_F(Collection, ALevelAboveTheTopIsBroughtDownWithAWarning) {
    engine::log::Capture log;
    // The entry is kept with its level lowered to the maximum, not thrown away, and the warning
    // quotes the level as it was stored.
    s.collection.LoadHeroesListFromSave({{Heroes::Tank, 1000000, 0, true, 0, false, true}});
    EXPECT_EQ(s.collection.Find(Heroes::Tank)->level, HeroCollectionManager::kMaxLevel);
    EXPECT_TRUE(log.Contains("level 1000000 is above"));
}

}  // namespace
}  // namespace qb
