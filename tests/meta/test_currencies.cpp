// Balances, grants and price texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/analytics.h"
#include "meta/core/session.h"

namespace qb {
namespace {

// Digits past the second decimal are cut, never rounded up: 12345 is 12.345 thousand and reads
// "12.34k", and 999999 stays "999.99k" instead of turning into "1000k". Trailing zeros go too, so
// 1500 is "1.5k", and values under 1000 get no suffix.
TEST(PriceText, TruncatesToTwoDecimalsWithASuffix) {
    struct Case {
        double value;
        const char* text;
    };
    for (Case c :
         {Case{999, "999"}, Case{1000, "1k"}, Case{1500, "1.5k"}, Case{12345, "12.34k"},
          Case{999999, "999.99k"}, Case{1999.99, "1.99k"}, Case{2000000, "2m"}, Case{12500000, "12.5m"},
          Case{3210000000.0, "3.21b"}, Case{250, "250"}, Case{12.5, "12.5"}, Case{0, "0"}})
        EXPECT_EQ(GetPriceAsText(c.value), c.text) << c.value;
}

// Analytics providers are registered globally, not per session, and the one added here captures
// this fixture. TearDown clears them so that no later event reaches a destroyed fixture.
class Currencies : public ::testing::Test {
protected:
    void SetUp() override {
        analytics::AddProvider([this](const analytics::AnalyticsEvent& e) { events.push_back(e); });
        sub = session.resources.OnCurrencyValueChanged.Subscribe([this](CurrencyType, float) { ++changes; });
    }
    void TearDown() override { analytics::ClearProviders(); }
    Session session;
    std::vector<analytics::AnalyticsEvent> events;
    int changes = 0;
    engine::Subscription sub;
};

TEST_F(Currencies, GrantsAndSpendsReportIncomeAndExpense) {
    auto& r = session.resources;
    r.AddCurrency(CurrencyType::currency_soft_core, 100, "fight");
    r.AddCurrency(CurrencyType::currency_soft_core, -30, "upgrade_Tank");
    // The zero grant separates the two channels: analytics gets two events from three calls, while
    // the balance signal fires for all three.
    r.AddCurrency(CurrencyType::currency_soft_core, 0, "nothing");
    EXPECT_EQ(r.Get(CurrencyType::currency_soft_core), 70);
    ASSERT_EQ(events.size(), 2u);  // an amount of 0 sends nothing...
    EXPECT_EQ(events[0].name, "income");
    EXPECT_EQ(events[0].parameters["source"], "fight");
    EXPECT_EQ(events[1].name, "expense");
    EXPECT_EQ(changes, 3);  // ...but still tells the balance views
    // The statistic counts spending as a positive number, so the -30 above shows up as 30.
    EXPECT_EQ(session.statistics.Get(InGameStat::spent_gold_n), 30);
}

TEST_F(Currencies, SeasonPointsComeOutOfTheBank) {
    auto& r = session.resources;
    // The bank caps what a battle can give. Of the 50 asked for, 30 are paid and the bank drops to
    // 0, so the second call adds nothing.
    session.season.seasonPointsBank = 30;
    r.AddSeasonPoints(50, "fight");
    EXPECT_EQ(r.Get(CurrencyType::seasonPoints), 30);
    EXPECT_EQ(session.season.seasonPointsBank, 0);
    EXPECT_EQ(session.commonData.seasonPointsFromBattle, 30);
    r.AddSeasonPoints(50, "fight");
    EXPECT_EQ(r.Get(CurrencyType::seasonPoints), 30);
}

TEST_F(Currencies, CardsForAnUnfoundHeroAddTheHeroAndOffersKeepTheRest) {
    auto& r = session.resources;
    r.Claim(HeroCard(Heroes::Giant, 5), "trophyRoad");
    ASSERT_TRUE(session.collection.CheckHeroInCollection(Heroes::Giant));
    // The first claim only unlocks the hero: its other four cards are not kept. The second claim
    // finds the hero present and adds all 5.
    EXPECT_EQ(session.collection.Find(Heroes::Giant)->cardsAmount, 0);
    r.Claim(HeroCard(Heroes::Giant, 5), "trophyRoad");
    EXPECT_EQ(session.collection.Find(Heroes::Giant)->cardsAmount, 5);

    ShopOffer offer;
    offer.StoreId = 7;
    offer.ResourcesList = {std::make_shared<HeroCard>(Heroes::Bomber, 4)};
    r.BuyOffer(offer);
    // An offer behaves differently from a claim: one of the 4 cards unlocks Bomber and the
    // remaining 3 are kept.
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
    // The session has no gems yet, so the price of 10 cannot be paid. The purchase event goes out
    // all the same, and it is the sole event, so nothing is reported as spent.
    session.resources.Buy(item);
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_soft_core), 0);
    ASSERT_EQ(session.popups.requests.size(), 1u);
    EXPECT_EQ(session.popups.requests[0].title, "Not enough Gems!");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "iap_purchase");

    session.resources.AddCurrency(CurrencyType::currency_hard, 10, "Cheat");
    // The same item goes through once the balance equals the price exactly: 10 gems become 0 and
    // the 1000 gold arrives.
    session.resources.Buy(item);
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_soft_core), 1000);
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_hard), 0);
}

}  // namespace
}  // namespace qb
