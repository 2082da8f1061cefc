// Balances, grants and price texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "analytics/analytics.h"
#include "meta/core/session.h"

namespace qb {
namespace {

// Checks how prices are shortened to text and how the session's resources change balances,
// together with what each change sets off elsewhere. The price test stands alone; the others share
// a fixture that builds a new Session per test, records the analytics events it sends and counts
// balance notifications. A test acts on the resources directly, then reads back the balance, the
// recorded events and the statistics, season, collection or popups it should have touched. Events
// pile up over a test, so cases that look at a single change clear the list after setting the
// starting balance.
TEST(PriceText, TruncatesToTwoDecimalsWithASuffix) {
    struct Case {
        double value;
        const char* text;
    };
    // Digits past the second decimal are cut, not rounded: 12345 is 12.345 thousand and reads
    // 12.34k, and 999999 stays 999.99k instead of becoming 1m. Trailing zeros are dropped, so 1500
    // gives 1.5k.
    for (Case c :
         {Case{999, "999"}, Case{1000, "1k"}, Case{1500, "1.5k"}, Case{12345, "12.34k"},
          Case{999999, "999.99k"}, Case{1999.99, "1.99k"}, Case{2000000, "2m"}, Case{12500000, "12.5m"},
          Case{3210000000.0, "3.21b"}, Case{250, "250"}, Case{12.5, "12.5"}, Case{0, "0"}})
        EXPECT_EQ(GetPriceAsText(c.value), c.text) << c.value;
}

class Currencies : public ::testing::Test {
protected:
    void SetUp() override {
        session.analytics.AddProvider([this](const analytics::AnalyticsEvent& e) { events.push_back(e); });
        sub =
            session.resources.OnCurrencyValueChanged.Subscribe([this](CurrencyType, int64_t) { ++changes; });
    }
    Session session;
    std::vector<analytics::AnalyticsEvent> events;
    int changes = 0;
    // Declared last, so it is destroyed first, while the session it subscribed to and the counter
    // its callback changes still exist.
    engine::Subscription sub;
};

TEST_F(Currencies, GrantsAndSpendsReportIncomeAndExpense) {
    auto& r = session.resources;
    r.AddCurrency(CurrencyType::currency_soft_core, 100, "fight");
    r.AddCurrency(CurrencyType::currency_soft_core, -30, "upgrade_Tank");
    r.AddCurrency(CurrencyType::currency_soft_core, 0, "nothing");
    // 100 - 30 + 0 = 70, so the new session must have started without gold.
    EXPECT_EQ(r.Get(CurrencyType::currency_soft_core), 70);
    ASSERT_EQ(events.size(), 2u);  // an amount of 0 sends nothing...
    EXPECT_EQ(events[0].name, "income");
    EXPECT_EQ(events[0].parameters["source"], "fight");
    EXPECT_EQ(events[1].name, "expense");
    EXPECT_EQ(changes, 3);  // ...but still tells the balance views
    // Spending is counted as a positive amount, and the grant of 100 does not lower it.
    EXPECT_EQ(session.statistics.Get(InGameStat::spent_gold_n), 30);
}

TEST_F(Currencies, SeasonPointsComeOutOfTheBank) {
    auto& r = session.resources;
    // The bank caps what a grant can pay: of the 50 asked for only 30 are there, so the balance
    // and the battle's total both rise by 30 and the bank ends at 0.
    session.season.seasonPointsBank = 30;
    r.AddSeasonPoints(50, "fight");
    EXPECT_EQ(r.Get(CurrencyType::seasonPoints), 30);
    EXPECT_EQ(session.season.seasonPointsBank, 0);
    EXPECT_EQ(session.commonData.seasonPointsFromBattle, 30);
    // With the bank empty the same grant pays nothing and the balance stays at 30.
    r.AddSeasonPoints(50, "fight");
    EXPECT_EQ(r.Get(CurrencyType::seasonPoints), 30);
}

TEST_F(Currencies, CardsForAnUnfoundHeroAddTheHeroAndOffersKeepTheRest) {
    auto& r = session.resources;
    // Claimed directly, the first pack of 5 is used up by adding the hero, which leaves 0 cards;
    // the second pack finds the hero present and adds all 5.
    r.Claim(HeroCard(Heroes::Giant, 5), "trophyRoad");
    ASSERT_TRUE(session.collection.CheckHeroInCollection(Heroes::Giant));
    EXPECT_EQ(session.collection.Find(Heroes::Giant)->cardsAmount, 0);
    r.Claim(HeroCard(Heroes::Giant, 5), "trophyRoad");
    EXPECT_EQ(session.collection.Find(Heroes::Giant)->cardsAmount, 5);

    ShopOffer offer;
    offer.StoreId = 7;
    offer.ResourcesList = {std::make_shared<HeroCard>(Heroes::Bomber, 4)};
    // Through an offer a single card pays for adding the hero and the rest is kept: 4 - 1 = 3.
    r.BuyOffer(offer);
    EXPECT_EQ(session.collection.Find(Heroes::Bomber)->cardsAmount, 3);
}

TEST_F(Currencies, RefusedPurchaseShowsThePopupAndIsStillReported) {
    ShopItem item;
    item.Type = ResourceType::currency;
    item.Id = int(CurrencyType::currency_soft_core);
    item.Amount = 1000;
    item.Price = 10;
    item.PriceCurrencyType = CurrencyType::currency_hard;
    item.StoreId = 3;
    // The session holds no gems, so a price of 10 is refused. The one event is the purchase
    // itself: no income or expense goes out, because no balance moved.
    session.resources.Buy(item);
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_soft_core), 0);
    ASSERT_EQ(session.popups.requests.size(), 1u);
    EXPECT_EQ(session.popups.requests[0].title, "Not enough Gems!");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "iap_purchase");

    // Exactly the price is enough; the purchase may take the balance down to 0.
    session.resources.AddCurrency(CurrencyType::currency_hard, 10, "Cheat");
    session.resources.Buy(item);
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_soft_core), 1000);
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_hard), 0);
}

// Where a float balance lost units (2^24), an int32 event wrapped (2^31) and a double drops them
// (2^53), every unit is kept; at the end of int64 the balance stops instead of wrapping. Each
// change is reported as the balance really moved, so the events add up to the balance.
TEST_F(Currencies, BalancesKeepEveryUnitAndTheEventsAddUpToThem) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t start;
        int64_t amount;
        int64_t balance;
        int64_t reported;  // the event's amount, 0 for none
    };
    // At the top, kMax - 5 has room for 5 of the 10 units, so the balance stops at kMax and the
    // event says 5. The last case adds the lowest int64, which has no positive counterpart, to 5;
    // the sum still fits and is reported whole.
    for (const Case& c : {
             Case{16777216, 1, 16777217, 1},
             Case{16777217, -1, 16777216, -1},
             Case{2147483647, 1, 2147483648, 1},
             Case{0, 3000000000, 3000000000, 3000000000},
             Case{3000000000, -2999999999, 1, -2999999999},
             Case{9007199254740992, 1, 9007199254740993, 1},
             Case{kMax - 5, 10, kMax, 5},
             Case{kMax, 1, kMax, 0},
             Case{5, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + 5,
                  std::numeric_limits<int64_t>::min()},
         }) {
        auto& r = session.resources;
        // Sets the balance outright, so no case depends on the one before; events are cleared
        // afterwards to leave only those of AddCurrency.
        r.ChangeValue(CurrencyType::currency_soft_buildings, c.start);
        events.clear();
        r.AddCurrency(CurrencyType::currency_soft_buildings, c.amount, "offline_income");
        EXPECT_EQ(r.Get(CurrencyType::currency_soft_buildings), c.balance) << c.start << " + " << c.amount;
        if (c.reported == 0) {
            EXPECT_TRUE(events.empty()) << c.start << " + " << c.amount;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.start << " + " << c.amount;
        EXPECT_EQ(events[0].name, c.reported > 0 ? "income" : "expense");
        // Checked before reading, since get<int64_t> would also convert a floating-point number
        // and hide that the event had lost its integer type.
        ASSERT_TRUE(events[0].parameters["amount"].is_number_integer());
        EXPECT_EQ(events[0].parameters["amount"].get<int64_t>(), c.reported) << c.start << " + " << c.amount;
    }
    // Gold spent in a day counts up to the counter's end, never past it into the negative.
    session.resources.ChangeValue(CurrencyType::currency_soft_core, 6000000000);
    // The first spend of 3000000000 is already more than a 32-bit int holds; the second shows the
    // counter stays at its end. Together they also bring the gold back to 0 for the purchase
    // below.
    session.resources.AddCurrency(CurrencyType::currency_soft_core, -3000000000, "upgrade_Tank");
    session.resources.AddCurrency(CurrencyType::currency_soft_core, -3000000000, "upgrade_Tank");
    EXPECT_EQ(session.statistics.Get(InGameStat::spent_gold_n), std::numeric_limits<int>::max());
    // A shop price or pack past 2^31 is paid and reported in full.
    ShopItem pack;
    pack.Id = int(CurrencyType::currency_soft_core);
    pack.Amount = 5000000000;
    pack.Price = 3000000000;
    pack.PriceCurrencyType = CurrencyType::currency_hard;
    // One gem more than the price, so a single unit lost on the way would show in the remaining
    // balance.
    session.resources.ChangeValue(CurrencyType::currency_hard, 3000000001);
    events.clear();
    ASSERT_TRUE(session.resources.Buy(pack));
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_hard), 1);
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_soft_core), 5000000000);
    // A purchase that goes through sends three events with iap_purchase last, where the refused
    // one sent it alone.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].name, "iap_purchase");
    EXPECT_EQ(events[2].parameters["amount"].get<int64_t>(), 5000000000);
    EXPECT_EQ(events[2].parameters["price"].get<int64_t>(), 3000000000);
}

}  // namespace
}  // namespace qb
