// A new player's first start in the window, by hand: the loading bar, the guided first battles
// (tap the guide to go on, press the button it lights up, drag as it shows), their result
// panels, and the meta screen, until the saved profile says the tutorial is done.
#include <signal.h>

#include <algorithm>

#include "config/battle_types.h"
#include "config/tutorial_data.h"
#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

// The buttons a guide can light up; the guide itself, LEAVE and the sound switch are not among
// them, even where the lit area happens to cover them.
bool Guided(const std::string& name) {
    for (const char* b : {"ButtonBuy", "CastleUpgrade", "Fight", "Continue", "TabCards", "TabFight",
                          "CardsDeck4", "TrophyRoadReward0", "TabVillage", "BuyHouseRed", "GetReward"})
        if (name == b) return true;
    return name.rfind("UseButton_", 0) == 0 || name.rfind("CollectionCard_", 0) == 0;
}

class FirstStart : public DesktopGame {
protected:
    // What the guide asks for now, done as a player does it. False when it asks nothing.
    bool FollowTheGuide() {
        if (Element("TapToContinue") && Element("TutorialCharacter")) {
            Click("TutorialCharacter");
            return true;
        }
        // The village's finished house: carried from the citadel onto free ground.
        if (auto claim = Element("ClaimMarker"), spot = Element("FreeSpot");
            claim && spot && Screen() == "Meta") {
            Drag(BoxOf(*claim).cx(), BoxOf(*claim).cy(), BoxOf(*spot).cx(), BoxOf(*spot).cy());
            return true;
        }
        auto cut = Element("TutorialCutout");
        if (!cut || BoxOf(*cut).w <= 0) return false;
        const Box lit = BoxOf(*cut);
        // A lit button: press it.
        json l = Layout();
        for (const auto& e : l["elements"])
            if (e.contains("interactable") && e.value("interactable", false) && Guided(e.value("name", "")) &&
                Inside(lit, BoxOf(e).cx(), BoxOf(e).cy())) {
                Click(BoxOf(e));
                return true;
            }
        // The lit citadel: tap it.
        if (auto citadel = Element("Citadel");
            citadel && Inside(lit, BoxOf(*citadel).cx(), BoxOf(*citadel).cy())) {
            Click(BoxOf(*citadel));
            return true;
        }
        // A lit card or field: the guide slides its finger; merge a pair, else release a card
        // at the lit point of the field (or on our half when the board is lit).
        if (Screen() != "Battle" || Cards().empty()) return false;
        return DoWhatTheLitBoardAsks(lit);
    }

    // Plays the battle on: buys, merges and sends heroes to the field.
    void PlayOn() {
        if (Pressable("ButtonBuy") && Cards().size() < 6) {
            Click("ButtonBuy");
            return;
        }
        if (auto pair = Pair()) {
            DragOnto(pair->first, BoxOf(pair->second).cx(), BoxOf(pair->second).cy());
            return;
        }
        if (!Cards().empty()) {
            auto [x, y] = OurField();
            DragOnto(Cards().front(), x, y);
        }
    }

    // Plays on as a new player does, the guide first, until `done` holds or the game ends.
    // Counts the battles entered and whether the meta screen showed after two of them.
    int battles = 0;
    bool inBattle = false, metaAfterTheBattles = false;
    // `look` sees the game before every move.
    void PlayUntil(const std::function<bool()>& done, std::chrono::minutes limit,
                   const std::function<void()>& look = {}) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end && !done()) {
            if (look) look();
            ASSERT_TRUE(game->Running())
                << "the game ended with status " << game->Wait(0).value_or(-1) << "\n"
                << Log();
            const std::string screen = Screen();
            if (screen == "Battle" && !inBattle) ++battles;
            inBattle = screen == "Battle";
            if (screen == "Meta" && battles >= 2) metaAfterTheBattles = true;
            if (!FollowTheGuide()) {
                if (screen == "Battle" && Pressable("Continue")) {
                    if (firstResultDeck.empty()) {
                        firstResultDeck = ResultDeck();
                        firstSavedDeck = SavedDeck();
                    }
                    Click("Continue");
                } else if (screen == "Battle")
                    PlayOn();
                else if (screen == "Meta" && Element("ChestPopup"))
                    Click("ChestPopup");  // the first win's chest: open it and tap through its rewards
                else if (screen == "Meta" && Pressable("Fight"))
                    Click("Fight");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    // The player's deck on the result panel, as hero names, and the saved deck in its slots.
    std::vector<std::string> firstResultDeck, firstSavedDeck;
    std::vector<std::string> ResultDeck() const {
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i)
            if (auto e = Element("MyTeam" + std::to_string(i))) {
                std::string sprite = e->value("sprite", "");
                out.push_back(sprite.rfind("hero:", 0) == 0 ? sprite.substr(5) : sprite);
            }
        return out;
    }
    std::vector<std::string> SavedDeck() const {
        std::vector<std::pair<int, std::string>> slots;
        for (const auto& h : Profile().value("heroesCollection", json::array()))
            if (h.value("inDeck", false))
                slots.emplace_back(h.value("slotNumberInDeck", 0),
                                   std::string(qb::EnumName(qb::Heroes(h.value("hero", 0)))));
        std::sort(slots.begin(), slots.end());
        std::vector<std::string> out;
        for (auto& [slot, hero] : slots) out.push_back(hero);
        return out;
    }
    bool TutorialCompleted() const { return Profile().value("isTutorialCompleted", false); }
    // Whether the guide's cut-out lights that element.
    bool Lit(const std::string& name) const {
        auto cut = Element("TutorialCutout"), e = Element(name);
        return cut && e && BoxOf(*cut).w > 0 && Inside(BoxOf(*cut), BoxOf(*e).cx(), BoxOf(*e).cy());
    }
};

TEST_F(FirstStart, ANewPlayerIsGuidedThroughTheFirstBattlesToTheMetaScreen) {
    StartGame();
    // The loading bar first.
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Loading" || Screen() == "Battle"; }, 30)) << Log();

    PlayUntil([&] { return TutorialCompleted(); }, std::chrono::minutes(8));
    ASSERT_TRUE(TutorialCompleted()) << "the tutorial did not finish; battles " << battles << ", screen "
                                     << Screen() << "\n"
                                     << Log();
    EXPECT_GE(battles, 2) << "both guided battles are played";
    // The first result panel shows the deck by its slots, as the fight and cards screens do.
    EXPECT_EQ(firstResultDeck.size(), 5u);
    EXPECT_EQ(firstResultDeck, firstSavedDeck) << "the first result panel's deck";
    EXPECT_TRUE(metaAfterTheBattles) << "the meta screen showed after the guided battles";
    EXPECT_GE(Profile().value("fightCount", 0), 2);
    // The game ends cleanly afterwards.
    game->Signal(SIGTERM);
    EXPECT_EQ(game->Wait(5).value_or(-1), 0);
}

// The player quits while the first win's chest waits to be tapped open, and starts again: the
// guide starts over at the Cards tab, and the chest, still held, waits until the tab is open
// instead of covering the screen and taking the tap meant for the tab. The rest of the guide
// follows by tapping where it points.
TEST_F(FirstStart, QuittingWhileTheFirstChestIsShownLeavesAGuideThatCanBeFollowed) {
    StartGame();
    const auto closedChest = [&] { return Element("ChestPopup") && TextOf("ChestHint") == "Tap to open"; };
    PlayUntil(closedChest, std::chrono::minutes(6));
    ASSERT_TRUE(closedChest()) << "the first win's chest did not show; screen " << Screen() << "\n" << Log();
    ASSERT_FALSE(Profile().value("unopenedLootboxes", json::array()).empty()) << "the chest is held";

    CloseWindow();
    ASSERT_EQ(game->Wait(20).value_or(-1), 0) << Log();
    StartGame();
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Lit("TabCards"); }, 60))
        << "the guide does not point at the Cards tab; screen " << Screen() << "\n"
        << Log();
    // A moment for a popup that would open on the first frames of the meta screen.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(Element("ChestPopup")) << "the chest covers the tab the guide points at";
    Click("TabCards");
    ASSERT_TRUE(WaitFor(closedChest, 20)) << "the held chest did not show, closed, after the tab opened";
    EXPECT_TRUE(WaitFor(
        [&] {
            auto cards = Element("ScreenCards");
            return cards && BoxOf(*cards).x == 0;
        },
        20))
        << "the tap did not open the Cards screen";

    PlayUntil([&] { return TutorialCompleted(); }, std::chrono::minutes(6));
    ASSERT_TRUE(TutorialCompleted()) << "the tutorial did not finish after the restart; screen " << Screen()
                                     << "\n"
                                     << Log();
    const auto heroes = Profile().value("heroesCollection", json::array());
    EXPECT_EQ(heroes.size(), 6u) << "the chest's hero was given once";
}

// The player quits during the village's steps and starts again: the game opens on the village,
// where the guide resumes, and the guide never covers the citadel or the level label under it.
TEST_F(FirstStart, AfterARestartInTheVillageStepsTheGuideResumesOnTheVillageClearOfTheCitadel) {
    MakeProfilePastTheTutorial();
    {
        engine::PreferencesStore store(profile / "preferences.json");
        ASSERT_TRUE(store.Load());
        json save = json::parse(store.GetString("Save", "{}"));
        save["isTutorialCompleted"] = false;
        save["currentStepId"] = int(qb::StepId::townIntro);
        save["fightCount"] = 2;
        store.SetString("Save", save.dump());
        ASSERT_TRUE(store.Save());
    }
    StartGame({"--services", "none"});
    const auto villageShown = [&] {
        auto page = Element("ScreenVillage");
        return Screen() == "Meta" && page && BoxOf(*page).x == 0;
    };
    ASSERT_TRUE(WaitFor([&] { return villageShown() && Element("TutorialCharacter"); }, 60))
        << "the guide's village step did not open on the village; screen " << Screen() << "\n"
        << Log();
    int looks = 0;
    std::vector<std::string> covered;
    PlayUntil([&] { return TutorialCompleted(); }, std::chrono::minutes(4),
              [&] {
                  auto guide = Element("TutorialCharacter"), citadel = Element("Citadel");
                  if (!guide || !citadel || !villageShown() || Element("CitadelPopup")) return;
                  ++looks;
                  // The citadel with its level label just under it.
                  Box c = BoxOf(*citadel);
                  c.h += 32;
                  const Box g = BoxOf(*guide);
                  if (g.x < c.x + c.w && c.x < g.x + g.w && g.y < c.y + c.h && c.y < g.y + g.h)
                      covered.push_back(TextOf("Line0"));
              });
    ASSERT_TRUE(TutorialCompleted()) << "the village's guide could not be followed; screen " << Screen()
                                     << "\n"
                                     << Log();
    EXPECT_GT(looks, 2);
    EXPECT_TRUE(covered.empty()) << "the guide covered the citadel saying: " << covered.front();
}

}  // namespace
}  // namespace qb::desktop
