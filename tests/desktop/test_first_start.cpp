// A new player's first start in the window, by hand: the loading bar, the guided first battles
// (tap the guide to go on, press the button it lights up, drag as it shows), their result
// panels, and the meta screen, until the saved profile says the tutorial is done.
#include <signal.h>

#include <algorithm>

#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

bool Inside(const Box& outer, int x, int y) {
    return x >= outer.x && x < outer.x + outer.w && y >= outer.y && y < outer.y + outer.h;
}

std::string CardKey(const json& card) {
    std::string s = card.value("sprite", "");
    if (auto grey = s.find(":grey"); grey != std::string::npos) s.erase(grey);
    return s;
}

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
    std::vector<json> Cards() const { return Elements("Card"); }

    std::optional<std::pair<json, json>> Pair() const {
        auto cards = Cards();
        for (size_t i = 0; i < cards.size(); ++i)
            for (size_t j = i + 1; j < cards.size(); ++j)
                if (CardKey(cards[i]) == CardKey(cards[j])) return std::make_pair(cards[i], cards[j]);
        return std::nullopt;
    }
    // A point on our half of the field, above the board.
    std::pair<int, int> OurField() const {
        const Box field = BoxOf(*Element("Field"));
        const Box board = BoxOf(*Element("Board"));
        const int bottom = std::min(field.y + field.h, board.y);
        return {field.cx(), field.y + (bottom - field.y) * 2 / 3};
    }
    void DragOnto(const json& card, int x, int y) const {
        const Box c = BoxOf(card);
        Drag(c.cx(), c.cy(), x, y);
    }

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
        if (auto pair = Pair(); pair && Inside(lit, BoxOf(pair->first).cx(), BoxOf(pair->first).cy())) {
            DragOnto(pair->first, BoxOf(pair->second).cx(), BoxOf(pair->second).cy());
            return true;
        }
        const Box board = BoxOf(*Element("Board"));
        auto [fx, fy] = OurField();
        if (lit.cy() < board.y) std::tie(fx, fy) = std::make_pair(lit.cx(), lit.cy());
        DragOnto(Cards().front(), fx, fy);
        return true;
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
};

TEST_F(FirstStart, ANewPlayerIsGuidedThroughTheFirstBattlesToTheMetaScreen) {
    StartGame();
    // The loading bar first.
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Loading" || Screen() == "Battle"; }, 30)) << Log();

    int battles = 0;
    bool inBattle = false, metaAfterTheBattles = false;
    const auto end = Clock::now() + std::chrono::minutes(8);
    while (Clock::now() < end && !Profile().value("isTutorialCompleted", false)) {
        ASSERT_TRUE(game->Running()) << "the game ended with status " << game->Wait(0).value_or(-1) << "\n"
                                     << Log();
        const std::string screen = Screen();
        if (screen == "Battle" && !inBattle) ++battles;
        inBattle = screen == "Battle";
        if (screen == "Meta" && battles >= 2) metaAfterTheBattles = true;
        if (!FollowTheGuide()) {
            if (screen == "Battle" && Pressable("Continue"))
                Click("Continue");
            else if (screen == "Battle")
                PlayOn();
            else if (screen == "Meta" && Element("ChestPopup"))
                Click("ChestPopup");  // the first win's chest: open it and tap through its rewards
            else if (screen == "Meta" && Pressable("Fight"))
                Click("Fight");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(Profile().value("isTutorialCompleted", false))
        << "the tutorial did not finish; battles " << battles << ", screen " << Screen() << "\n"
        << Log();
    EXPECT_GE(battles, 2) << "both guided battles are played";
    EXPECT_TRUE(metaAfterTheBattles) << "the meta screen showed after the guided battles";
    EXPECT_GE(Profile().value("fightCount", 0), 2);
    // The game ends cleanly afterwards.
    game->Signal(SIGTERM);
    EXPECT_EQ(game->Wait(5).value_or(-1), 0);
}

}  // namespace
}  // namespace qb::desktop
