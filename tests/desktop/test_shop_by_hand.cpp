// The shop by hand in a paced window: a profile past the tutorial goes to the shop by its tab,
// buys a chest with real clicks, opens it in the chest popup and taps through its rewards; the
// saved profile holds the purchase and the opened chest.
#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

class ShopByHand : public DesktopGame {
protected:
    // Shown and inside the window (the other screens' pages lie beside it).
    bool OnScreen(const std::string& name) const {
        auto e = Element(name);
        if (!e) return false;
        Box b = BoxOf(*e);
        return b.w > 0 && b.cx() > 0 && b.cx() < 540;
    }
};

TEST_F(ShopByHand, BuysAChestAndOpensItInThePopup) {
    MakeProfilePastTheTutorial();
    const int goldBefore = int(Profile().value("currency_soft_core", 0.0));
    ASSERT_GE(goldBefore, 250) << "a new profile's gold buys the Wooden Chest";
    StartGame();
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("Fight"); }, 90)) << Log();
    Click("TabShop");
    ASSERT_TRUE(WaitFor([&] { return OnScreen("Buy1"); }, 20)) << "the shop did not come into view\n"
                                                               << Log();
    EXPECT_EQ(TextOf("ShopItem1/Label"), "Wooden Chest");
    EXPECT_TRUE(OnScreen("ShopItem2"));  // the gems chests beside it
    Click("Buy1");
    ASSERT_TRUE(WaitFor([&] { return OnScreen("ChestPopup"); }, 20)) << "no chest popup\n" << Log();
    EXPECT_EQ(TextOf("ChestName"), "Wooden Chest");
    EXPECT_EQ(TextOf("ChestHint"), "Tap to open");
    // Paid, and held until opened.
    ASSERT_TRUE(WaitFor([&] { return Profile()["unopenedLootboxes"] == json::array({1}); }, 10))
        << Profile().dump();
    // Tap through: open, every reward, the summary, close. Each tap waits for the popup to show
    // its answer, so no tap falls through to the shop once it closed; a tap that only skips a new
    // hero's moment changes nothing on screen and is followed by the next after a while.
    auto state = [&] {
        return TextOf("ChestHint") + "|" + TextOf("RewardText") + "|" + TextOf("ChestRemaining") + "|" +
               (OnScreen("ChestSummary") ? "summary" : "");
    };
    bool sawSummary = false;
    for (int taps = 0; taps < 30 && OnScreen("ChestPopup"); ++taps) {
        const std::string before = state();
        Click("ChestPopup");
        WaitFor([&] { return !OnScreen("ChestPopup") || state() != before; }, 4);
        sawSummary = sawSummary || OnScreen("ChestSummary");
    }
    EXPECT_TRUE(sawSummary);
    ASSERT_TRUE(WaitFor([&] { return !OnScreen("ChestPopup"); }, 10)) << "the popup did not close";
    ASSERT_TRUE(WaitFor([&] { return Profile()["unopenedLootboxes"] == json::array(); }, 10));
    const json p = Profile();
    // 250 paid, and a Wooden Chest gives gold or a new hero.
    const int gold = int(p.value("currency_soft_core", 0.0));
    const bool newHero = p["heroesCollection"].size() > 5;
    EXPECT_TRUE(newHero || gold > goldBefore - 250) << p.dump();
    EXPECT_LE(gold, goldBefore - 250 + 150);
    CloseWindow();
    EXPECT_TRUE(game->Wait(30).has_value());
}

}  // namespace
}  // namespace qb::desktop
