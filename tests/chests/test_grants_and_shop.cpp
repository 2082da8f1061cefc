// Granting chests and buying in the shop, in a running game with a stored profile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/analytics.h"
#include "chests_fixture.h"
#include "meta/shop/shop_manager.h"

namespace qb {
namespace {

using test::Options;
using test::StartToMeta;
using test::StepUntil;
using test::StoredProfile;
using test::StoreProfile;
using test::TempDir;

class Purchases : public ::testing::Test {
protected:
    // The purchase records of the game `app`, from now on.
    void Listen(GameApp& app) {
        app.session().analytics.AddProvider([this](const analytics::AnalyticsEvent& e) {
            if (e.name == "iap_purchase") purchases.push_back(e);
        });
    }
    std::vector<analytics::AnalyticsEvent> purchases;
};

TEST_F(Purchases, ARefusedPurchaseChangesNoBalanceAndIsStillReported) {
    struct Case {
        int storeId;
        const char* title;
        const char* type;  // what the record names
    };
    TempDir dir;
    Save s = test::VeteranProfile();
    s.currency_hard = 5;
    s.currency_soft_core = 100;
    s.currency_soft_buildings = 7;
    StoreProfile(dir.path(), s);
    GameApp app(Options(dir));
    Listen(app);
    ASSERT_TRUE(StartToMeta(app));
    auto& session = app.session();
    // A gems chest, a gold chest, a silver chest, a gold pack for gems, a gems pack for gold, an
    // offer for gems.
    for (const Case& c :
         {Case{4, "Not enough Gems!", "lootbox"}, Case{1, "Not enough gold!", "lootbox"},
          Case{2, "Not enough silver!", "lootbox"}, Case{101, "Not enough Gems!", "currency"},
          Case{301, "Not enough gold!", "currency"}, Case{10001, "Not enough Gems!", "Starter Pack"}}) {
        purchases.clear();
        session.popups.requests.clear();
        EXPECT_FALSE(session.shop.BuyItem(c.storeId)) << c.storeId;
        EXPECT_EQ(session.resources.Get(CurrencyType::currency_hard), 5) << c.storeId;
        EXPECT_EQ(session.resources.Get(CurrencyType::currency_soft_core), 100) << c.storeId;
        EXPECT_EQ(session.resources.Get(CurrencyType::currency_soft_buildings), 7) << c.storeId;
        EXPECT_TRUE(session.resources.lootboxesManager.unopened.empty()) << c.storeId;
        ASSERT_EQ(session.popups.requests.size(), 1u) << c.storeId;
        EXPECT_EQ(session.popups.requests[0].title, c.title);
        ASSERT_EQ(purchases.size(), 1u) << c.storeId;
        EXPECT_EQ(purchases[0].parameters["type"], c.type);
    }
    EXPECT_NE(session.shop.FindOffer(10001), nullptr);  // a refused offer stays on offer
}

TEST_F(Purchases, ABoughtOfferIsGoneAtOnceAndAfterARestart) {
    TempDir dir;
    Save s = test::VeteranProfile();
    s.currency_hard = 200;
    StoreProfile(dir.path(), s);
    {
        GameApp app(Options(dir));
        Listen(app);
        ASSERT_TRUE(StartToMeta(app));
        auto& session = app.session();
        ASSERT_NE(session.shop.FindOffer(10001), nullptr);
        const size_t offers = session.shop.offers.size();
        ASSERT_TRUE(session.shop.BuyItem(10001));
        EXPECT_EQ(session.shop.FindOffer(10001), nullptr);
        EXPECT_EQ(session.shop.offers.size(), offers - 1);
        EXPECT_EQ(session.resources.Get(CurrencyType::currency_hard), 120);
        // Shotgun was not owned: the hero, then the other nine cards.
        ASSERT_TRUE(session.collection.CheckHeroInCollection(Heroes::Shotgun));
        EXPECT_EQ(session.collection.Find(Heroes::Shotgun)->cardsAmount, 9);
        EXPECT_THAT(session.resources.lootboxesManager.unopened, ::testing::ElementsAre(2));
        ASSERT_EQ(purchases.size(), 1u);
        EXPECT_EQ(purchases[0].parameters["myId"], 1);
        EXPECT_EQ(purchases[0].parameters["amount"], 1);
        EXPECT_EQ(purchases[0].parameters["type"], "Starter Pack");
        EXPECT_EQ(purchases[0].parameters["price_type"], "currency_hard");
        // Written at once: a game stopped now keeps the purchase.
        EXPECT_THAT(StoredProfile(dir.path()).boughtedOffersId, ::testing::ElementsAre(10001));
    }
    GameApp again(Options(dir));
    ASSERT_TRUE(StartToMeta(again));
    EXPECT_EQ(again.session().shop.FindOffer(10001), nullptr);
    EXPECT_NE(again.session().shop.FindOffer(10002), nullptr);
    EXPECT_EQ(again.session().shop.builds, 1);
}

TEST_F(Purchases, ABoughtChestIsHeldUntilItsPopupOpensIt) {
    TempDir dir;
    Save s = test::VeteranProfile();
    s.currency_hard = 150;
    StoreProfile(dir.path(), s);
    GameApp app(Options(dir));
    Listen(app);
    ASSERT_TRUE(StartToMeta(app));
    auto& session = app.session();
    ASSERT_TRUE(session.shop.BuyItem(4));  // Golden Chest, 150 gems
    EXPECT_EQ(session.resources.Get(CurrencyType::currency_hard), 0);
    EXPECT_THAT(session.resources.lootboxesManager.unopened, ::testing::ElementsAre(3));
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].parameters["myId"], 3);
    EXPECT_EQ(purchases[0].parameters["type"], "lootbox");
    EXPECT_EQ(purchases[0].parameters["price"], 150);
    session.chestPopups.Update(0);
    ASSERT_NE(session.chestPopups.current(), nullptr);
    EXPECT_FALSE(session.chestPopups.current()->opened);
    EXPECT_EQ(session.chestPopups.current()->lootboxSetting.name, "Golden Chest");
}

TEST(Grants, CardsForAHeroAtItsLastLevelAreKeptAndRaiseNoLevel) {
    TempDir dir;
    Save s = test::VeteranProfile();
    s.heroesCollection[0].level = 15;  // Tank
    s.heroesCollection[0].cardsAmount = 40;
    StoreProfile(dir.path(), s);
    GameApp app(Options(dir));
    ASSERT_TRUE(StartToMeta(app));
    auto& session = app.session();
    session.resources.Claim(HeroCard(Heroes::Tank, 12, CardType::card), "Wooden Chest");
    auto* tank = session.collection.Find(Heroes::Tank);
    EXPECT_EQ(tank->level, 15);
    EXPECT_EQ(tank->cardsAmount, 52);
    EXPECT_FALSE(session.collection.RequestUpgradeAvaliability(Heroes::Tank));
    // A new-hero entry for a hero the player has (a hero chest of an owned hero) gives its cards
    // and never a second entry of the hero.
    session.resources.Claim(HeroCard(Heroes::Tank, 3, CardType::newHero), "Hero Chest");
    EXPECT_EQ(session.collection.Find(Heroes::Tank)->cardsAmount, 55);
    int tanks = 0;
    for (const auto& e : session.collection.heroesList) tanks += e.hero == Heroes::Tank;
    EXPECT_EQ(tanks, 1);
    session.meta.SaveData();
    EXPECT_EQ(StoredProfile(dir.path()).heroesCollection[0].cardsAmount, 55);
}

// A chest opened in its popup and the game stopped before the last reveal: on disk the chest is
// either still closed with nothing granted, or gone with everything granted; never between.
TEST(Grants, AChestStoppedBeforeItsLastRevealIsAllOrNothing) {
    TempDir dir;
    Save s = test::VeteranProfile();
    s.unopenedLootboxes = {3, 2};  // Golden Chest (four common ones), then Silver Chest
    StoreProfile(dir.path(), s);
    auto total = [](const Save& p) {
        double sum = p.currency_hard + p.currency_soft_core + p.currency_soft_buildings;
        for (const auto& h : p.heroesCollection) sum += h.cardsAmount + 1000 * h.isFound;
        return sum;
    };
    const double before = total(s);

    // First the game dies inside the write of the opening: the stored profile is untouched.
    {
        GameApp app(Options(dir));
        ASSERT_TRUE(StartToMeta(app));
        auto& session = app.session();
        session.chestPopups.Update(0);
        ASSERT_NE(session.chestPopups.current(), nullptr);
        session.saveManager.store()->saveHook = [](const char* stage) {
            if (std::string(stage) == "temp-written") throw std::runtime_error("killed");
        };
        EXPECT_THROW(session.chestPopups.Tap(), std::runtime_error);
        Save stored = StoredProfile(dir.path());
        EXPECT_THAT(stored.unopenedLootboxes, ::testing::ElementsAre(3, 2));
        EXPECT_EQ(total(stored), before);
        session.saveManager.store()->saveHook = nullptr;
    }
    // Then it dies after the first reveal: everything of that chest is on disk, the next one is
    // still closed, and the restarted game shows that one.
    GameApp app(Options(dir));
    ASSERT_TRUE(StartToMeta(app));
    auto& session = app.session();
    session.chestPopups.Update(0);
    ASSERT_NE(session.chestPopups.current(), nullptr);
    session.chestPopups.Tap();
    const BoxPopUp* popup = session.chestPopups.current();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->opened);
    ASSERT_GT(popup->cards, 1);
    EXPECT_EQ(popup->currentStep, 1);  // the first of several rewards on show
    double granted = 0;
    for (const auto& item : popup->boxDrop)
        granted += item->ResourceType() == ResourceType::cards &&
                           static_cast<const HeroCard&>(*item).cardType == CardType::newHero
                       ? 1000
                       : item->Amount();
    Save stored = StoredProfile(dir.path());
    EXPECT_THAT(stored.unopenedLootboxes, ::testing::ElementsAre(2));
    EXPECT_DOUBLE_EQ(total(stored), before + granted);

    GameApp restarted(Options(dir));
    ASSERT_TRUE(StartToMeta(restarted));
    restarted.session().chestPopups.Update(0);
    ASSERT_NE(restarted.session().chestPopups.current(), nullptr);
    EXPECT_EQ(restarted.session().chestPopups.current()->lootboxSetting.id, 2);
    EXPECT_DOUBLE_EQ(total(*restarted.session().saveManager.save), before + granted);
}

TEST(ChestPopup, RevealsOneByOneThenSummarisesThenClosesAndASkipOnlySkips) {
    BoxPopUp popup;
    Drop drop{std::make_shared<Currency>(CurrencyType::currency_soft_core, 50),
              std::make_shared<HeroCard>(Heroes::Tank, 4, CardType::card),
              std::make_shared<HeroCard>(Heroes::Giant, 1, CardType::newHero)};
    int swipes = 0;
    popup.swipeHandler = [&](bool on) { swipes += on ? 1 : -1; };
    popup.InitOffer(drop, 2.0f);
    EXPECT_EQ(swipes, -1);
    EXPECT_EQ(popup.shownEntry, 0);
    EXPECT_EQ(popup.currentState, BoxPopUp::kNewItem);
    popup.NewItem();
    EXPECT_EQ(popup.shownEntry, 1);
    popup.NewItem();
    EXPECT_EQ(popup.shownEntry, 2);
    EXPECT_EQ(popup.currentState, BoxPopUp::kNewItemNew);
    EXPECT_FALSE(popup.canTap);
    popup.NewItem();  // during the new hero's animation: a skip, nothing else
    EXPECT_EQ(popup.shownEntry, 2);
    EXPECT_TRUE(popup.canTap);
    popup.NewItem();
    EXPECT_TRUE(popup.showingSummary);
    EXPECT_EQ(popup.currentState, BoxPopUp::kYouGot);
    ASSERT_EQ(popup.rewardsList.size(), 3u);
    EXPECT_EQ(popup.rewardsList[0].name, "currency_soft_core");
    EXPECT_EQ(popup.rewardsList[1].amount, 4);
    EXPECT_EQ(popup.rewardsList[2].cardType, CardType::newHero);
    popup.NewItem();
    EXPECT_TRUE(popup.closed);
    EXPECT_EQ(swipes, 0);

    // Seven lines or more get the big summary; the block of a new hero ends by itself.
    BoxPopUp big;
    Drop seven;
    for (int i = 0; i < 7; ++i) seven.push_back(std::make_shared<HeroCard>(Heroes(i), 2, CardType::card));
    seven.insert(seven.begin(), std::make_shared<HeroCard>(Heroes::OrbMaster, 1, CardType::newHero));
    big.InitOffer(seven, 2.0f);
    EXPECT_FALSE(big.canTap);
    big.Update(1.0f);
    EXPECT_FALSE(big.canTap);
    big.Update(1.0f);
    EXPECT_TRUE(big.canTap);
    while (!big.showingSummary) big.NewItem();
    EXPECT_EQ(big.currentState, BoxPopUp::kYouGotBig);
}

TEST(Shop, SlotsFillInCatalogueOrderAndPacksPickTheirPictureByAmount) {
    ShopSlotsOptions slots;
    slots.goldSection = {{SlotType::small, 2}, {SlotType::big, 1}, {SlotType::small, 1}};
    ShopOptions shop;
    for (int i = 0; i < 4; ++i)
        shop.shopItems.push_back({ResourceType::currency, "g" + std::to_string(i), 1, 10, SlotType::small,
                                  CurrencyType::currency_hard, 100 + i, 50});
    shop.shopItems.push_back(
        {ResourceType::currency, "big", 1, 10, SlotType::big, CurrencyType::currency_hard, 200, 50});
    auto placed = PlaceShopItems(shop, slots);
    struct Want {
        int section, slot;
    };
    std::vector<Want> want{{1, 0}, {1, 0}, {1, 2}, {1, -1}, {1, 1}};
    ASSERT_EQ(placed.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(placed[i].section, want[i].section) << i;
        EXPECT_EQ(placed[i].slot, want[i].slot) << i;
    }

    std::vector<CurrenciesDropView> pictures{{100, "a"}, {500, "b"}, {1000, "c"}};
    struct Pick {
        float amount;
        const char* picture;
    };
    for (Pick p :
         {Pick{1, "a"}, Pick{100, "a"}, Pick{500, "a"}, Pick{501, "b"}, Pick{1000, "b"}, Pick{1001, "c"}})
        EXPECT_EQ(GetSpriteByAmount(pictures, p.amount), p.picture) << p.amount;
}

TEST(Shop, ABadgeShowsOncePerTextWhileAnySourceShowsIt) {
    struct Source : IShowHideShopOpenNotification {
        std::string NotificationMessage() const override { return "FREE"; }
    } a, b;
    ShopOpenNotification badges;
    badges.Register(&a);
    badges.Register(&b);
    a.ShowNotification.Invoke("FREE");
    b.ShowNotification.Invoke("FREE");
    EXPECT_EQ(badges.badges().size(), 1u);
    // One free offer taken while the other still waits: the badge stays.
    b.HideNotification.Invoke("FREE");
    EXPECT_EQ(badges.badges().size(), 1u);
    a.HideNotification.Invoke("FREE");
    EXPECT_TRUE(badges.badges().empty());
    // A source going away takes its badge with it, but not another source's.
    a.ShowNotification.Invoke("FREE");
    b.ShowNotification.Invoke("FREE");
    badges.Unregister(&a);
    EXPECT_EQ(badges.badges().size(), 1u);
    badges.Unregister(&b);
    EXPECT_TRUE(badges.badges().empty());
    // A hide from a source that showed nothing changes nothing.
    badges.Register(&a);
    badges.Register(&b);
    a.ShowNotification.Invoke("FREE");
    b.HideNotification.Invoke("FREE");
    EXPECT_EQ(badges.badges().size(), 1u);
}

// The autoplay opens the chests it holds and buys a chest it can pay for; the profile then owns a
// hero it did not start with.
TEST(Autoplay, OpensHeldChestsAndBuysAChest) {
    TempDir dir;
    Save s = test::VeteranProfile();
    s.currency_hard = 300;
    s.unopenedLootboxes = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    StoreProfile(dir.path(), s);
    GameApp app(Options(dir, true));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(StepUntil(
        app, [&] { return app.CurrentSceneName() == "Game"; }, 60 * 120));
    Save stored = StoredProfile(dir.path());
    EXPECT_TRUE(stored.unopenedLootboxes.empty());
    EXPECT_GT(stored.heroesCollection.size(), s.heroesCollection.size());
    // One Royal Chest bought (250 gems), opened too, and gems from the ten chests. Offline the
    // day's counts wait for the server's time to say which day they belong to.
    const auto& held = app.session().daily.heldCounts();
    const auto it = held.find(InGameStat::open_n_chests);
    EXPECT_EQ(app.session().statistics.Get(InGameStat::open_n_chests) + (it == held.end() ? 0 : it->second),
              11);
}

// With no chest in reach, the autoplay changes gems into the smallest gold pack only while it holds
// the cards for an upgrade and lacks its gold; it buys through the shop, so the purchase is reported.
TEST(Autoplay, ChangesGemsIntoGoldOnlyForAnUpgradeItCannotPay) {
    struct Case {
        float gems, gold;
        int tankCards;   // the Tank's next level takes 2 cards and 20 gold
        int boughtPack;  // 0: nothing bought
    };
    for (const Case& c : {Case{25, 13, 2, 101}, Case{25, 13, 0, 0}, Case{20, 13, 2, 0}}) {
        TempDir dir;
        Save s = test::VeteranProfile();
        s.currency_hard = c.gems;
        s.currency_soft_core = c.gold;
        s.heroesCollection[0].cardsAmount = c.tankCards;
        StoreProfile(dir.path(), s);
        std::vector<analytics::AnalyticsEvent> sent;  // purchases, and the gold they brought
        GameApp app(Options(dir, true));
        app.session().analytics.AddProvider([&](const analytics::AnalyticsEvent& e) {
            if (e.name == "iap_purchase" ||
                (e.name == "income" &&
                 e.parameters.value("source", "") == "ShopItem_" + std::to_string(c.boughtPack)))
                sent.push_back(e);
        });
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(StepUntil(
            app, [&] { return app.CurrentSceneName() == "Game"; }, 60 * 120));
        app.session().analytics.ClearProviders();
        if (c.boughtPack) {
            ASSERT_EQ(sent.size(), 2u) << c.gems << " gems, " << c.gold << " gold";
            EXPECT_EQ(sent[0].name, "income") << "the gold arrived";
            EXPECT_EQ(sent[0].parameters["amount"], 500);
            EXPECT_EQ(sent[1].name, "iap_purchase");
            EXPECT_EQ(sent[1].parameters["myId"], int(CurrencyType::currency_soft_core)) << "a gold pack";
            EXPECT_EQ(sent[1].parameters["price"], 25);
        } else {
            EXPECT_TRUE(sent.empty()) << c.gems << " gems, " << c.gold << " gold";
        }
    }
}

}  // namespace
}  // namespace qb
