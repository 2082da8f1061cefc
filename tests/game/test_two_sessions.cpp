// Two games side by side on one thread, each with its own profile folder: what one does (a
// purchase, a refused purchase and its message, the events, the writes) never reaches the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chests/chests_fixture.h"
#include "game/game_app.h"

namespace qb {
namespace {

using test::Options;
using test::StoredProfile;
using test::StoreProfile;
using test::TempDir;

struct Player {
    TempDir dir;
    std::unique_ptr<GameApp> app;
    std::vector<analytics::AnalyticsEvent> events;

    Player(const std::string& name, int64_t gems, int64_t gold) {
        Save s = test::VeteranProfile();
        s.Name = name;
        s.currency_hard = gems;
        s.currency_soft_core = gold;
        StoreProfile(dir.path(), s);
        app = std::make_unique<GameApp>(Options(dir));
        app->session().analytics.AddProvider(
            [this](const analytics::AnalyticsEvent& e) { events.push_back(e); });
    }
    Session& session() { return app->session(); }
    bool InMeta() { return app->CurrentSceneName() == "Meta" && session().meta.loadFinished; }
    int64_t Balance(CurrencyType t) { return session().resources.Get(t); }
    std::vector<std::string> Named(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e.parameters.dump());
        return out;
    }
};

TEST(TwoSessions, RunSideBySideOnOneThreadWithoutTouchingEachOther) {
    Player a("Player A 00001", 100000, 1000);
    Player b("Player B 00002", 0, 2000);
    ASSERT_TRUE(a.app->Start());
    ASSERT_TRUE(b.app->Start());
    // One frame of each in turn, as a loop running both would step them.
    for (int i = 0; i < 60 * 60 && !(a.InMeta() && b.InMeta()); ++i) {
        a.app->Step();
        b.app->Step();
    }
    ASSERT_TRUE(a.InMeta() && b.InMeta());
    EXPECT_EQ(a.session().saveManager.save->Name, "Player A 00001");
    EXPECT_EQ(b.session().saveManager.save->Name, "Player B 00002");

    // A buys the gems chest: A pays and holds it, B keeps what it had.
    const int kGemsChest = 4;
    const ShopItemView* chest = a.session().shop.FindItem(kGemsChest);
    ASSERT_NE(chest, nullptr);
    ASSERT_EQ(chest->options.priceCurrencyType, CurrencyType::currency_hard);
    a.events.clear();
    b.events.clear();
    a.session().popups.requests.clear();
    b.session().popups.requests.clear();
    const auto bBefore = b.session().resources.currencies();
    ASSERT_TRUE(a.session().shop.BuyItem(kGemsChest));
    EXPECT_EQ(a.Balance(CurrencyType::currency_hard), 100000 - chest->options.price);
    EXPECT_EQ(a.session().resources.lootboxesManager.unopened.size(), 1u);
    EXPECT_EQ(b.session().resources.currencies(), bBefore);
    EXPECT_TRUE(b.session().resources.lootboxesManager.unopened.empty());
    EXPECT_EQ(a.Named("iap_purchase").size(), 1u);
    EXPECT_TRUE(b.events.empty()) << "A's purchase was reported to B";

    // B cannot pay for it: the message is B's, A sees nothing.
    EXPECT_FALSE(b.session().shop.BuyItem(kGemsChest));
    ASSERT_EQ(b.session().popups.requests.size(), 1u);
    EXPECT_EQ(b.session().popups.requests[0].title, "Not enough Gems!");
    EXPECT_TRUE(a.session().popups.requests.empty()) << "B's message showed in A";
    EXPECT_EQ(b.Named("iap_purchase").size(), 1u);
    EXPECT_EQ(a.Named("iap_purchase").size(), 1u) << "B's refused purchase was reported to A";

    // Both go on stepping, and each writes its own folder.
    for (int i = 0; i < 90; ++i) {
        a.app->Step();
        b.app->Step();
    }
    ASSERT_TRUE(a.session().meta.SaveData(true));
    ASSERT_TRUE(b.session().meta.SaveData(true));
    const Save storedA = StoredProfile(a.dir.path());
    const Save storedB = StoredProfile(b.dir.path());
    EXPECT_EQ(storedA.Name, "Player A 00001");
    EXPECT_EQ(storedB.Name, "Player B 00002");
    EXPECT_EQ(storedA.currency_hard, 100000 - chest->options.price);
    EXPECT_EQ(storedB.currency_hard, 0);
    EXPECT_EQ(storedA.unopenedLootboxes.size(), 1u);
    EXPECT_TRUE(storedB.unopenedLootboxes.empty());
    EXPECT_EQ(storedB.currency_soft_core, 2000);
}

}  // namespace
}  // namespace qb
