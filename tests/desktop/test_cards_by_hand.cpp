// The cards screen played by hand in its window: the cards tab, a found hero put into the deck
// with "use" and a tap on the deck card it replaces, and a deck hero upgraded from its info
// popup, each reaching the saved profile.
#include <gtest/gtest.h>

#include "config/battle_types.h"
#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

class CardsByHand : public DesktopGame {
protected:
    // A profile past the tutorial whose collection holds a hero out of the deck, and a deck hero
    // with the cards and the gold for its next level.
    void PrepareProfile() {
        MakeProfilePastTheTutorial();
        engine::PreferencesStore store(profile / "preferences.json");
        ASSERT_TRUE(store.Load());
        json save = json::parse(store.GetString("Save", "{}"));
        bool upgradable = false;
        for (auto& h : save["heroesCollection"])
            if (h["hero"] == int(qb::Heroes::Ranger)) {
                h["cardsAmount"] = 40;
                upgradable = true;
            }
        ASSERT_TRUE(upgradable);
        save["heroesCollection"].push_back(json{{"hero", int(qb::Heroes::Giant)},
                                                {"level", 1},
                                                {"cardsAmount", 0},
                                                {"inDeck", false},
                                                {"slotNumberInDeck", 0},
                                                {"newFlag", true},
                                                {"isFound", true}});
        save["currency_soft_core"] = 5000;
        store.SetString("Save", save.dump());
        ASSERT_TRUE(store.Save());
    }
    json Hero(qb::Heroes hero) {
        const json saved = Profile();
        if (saved.contains("heroesCollection"))
            for (const auto& h : saved["heroesCollection"])
                if (h.value("hero", -1) == int(hero)) return h;
        return json::object();
    }
    int SlotOf(qb::Heroes hero) { return Hero(hero).value("slotNumberInDeck", -1); }
};

TEST_F(CardsByHand, AFoundHeroJoinsTheDeckAndADeckHeroIsUpgradedByClicks) {
    PrepareProfile();
    const int healerSlot = SlotOf(qb::Heroes::Healer), rangerSlot = SlotOf(qb::Heroes::Ranger);
    ASSERT_GE(healerSlot, 0);
    ASSERT_GE(rangerSlot, 0);
    StartGame();
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("TabCards"); }, 90)) << Log();
    // The cards tab's dot: a new hero waits.
    Click("TabCards");
    // The screen slides in; its cards are tapped once it has come to rest.
    ASSERT_TRUE(WaitFor(
        [&] {
            auto e = Element("CollectionCard_Giant");
            return e && BoxOf(*e).x >= 0 && BoxOf(*e).x + BoxOf(*e).w <= 540 && Element("CardsDeck0") &&
                   BoxOf(*Element("CardsDeck0")).x >= 0;
        },
        20))
        << Log();

    Click("CollectionCard_Giant");
    ASSERT_TRUE(WaitFor([&] { return Pressable("UseButton_Giant"); }, 10)) << "the card's menu did not open";
    Click("UseButton_Giant");
    ASSERT_TRUE(WaitFor([&] { return Element("SelectionBlock").has_value(); }, 10));
    Click("CardsDeck" + std::to_string(healerSlot));
    ASSERT_TRUE(WaitFor([&] { return Hero(qb::Heroes::Giant).value("inDeck", false); }, 10))
        << "the swap did not reach the profile\n"
        << Log();
    EXPECT_EQ(SlotOf(qb::Heroes::Giant), healerSlot);
    EXPECT_FALSE(Hero(qb::Heroes::Healer).value("inDeck", true));
    EXPECT_FALSE(Hero(qb::Heroes::Giant).value("newFlag", true)) << "its card was tapped";

    // The ranger's deck card opens its info popup; its upgrade button raises the level.
    const float gold = Profile().value("currency_soft_core", 0.0f);
    ASSERT_TRUE(WaitFor([&] { return Pressable("CardsDeck" + std::to_string(rangerSlot)); }, 10));
    Click("CardsDeck" + std::to_string(rangerSlot));
    ASSERT_TRUE(WaitFor([&] { return Pressable("HeroUpgradeButton"); }, 10)) << "no info popup\n" << Log();
    Click("HeroUpgradeButton");
    ASSERT_TRUE(WaitFor([&] { return Hero(qb::Heroes::Ranger).value("level", 1) >= 2; }, 10))
        << "the upgrade did not reach the profile\n"
        << Log();
    EXPECT_LT(Profile().value("currency_soft_core", 0.0f), gold);
    EXPECT_LT(Hero(qb::Heroes::Ranger).value("cardsAmount", 40), 40);
    // The upgrade popup shows the gains; two taps put it away.
    ASSERT_TRUE(WaitFor([&] { return Element("HeroUpgradePopup").has_value(); }, 10));
    Click("HeroUpgradePopup");
    Click("HeroUpgradePopup");
    EXPECT_TRUE(WaitFor([&] { return !Element("HeroUpgradePopup"); }, 10));
    game->Signal(SIGTERM);
    EXPECT_EQ(game->Wait(10).value_or(-1), 0);
}

}  // namespace
}  // namespace qb::desktop
