// The game played by hand in its window: one battle of a profile past the tutorial (buy, merge,
// release, castle upgrade, a clock that runs in real time, SIGTERM that saves the battle as
// lost), the window's close button in the middle of a battle, and the game with its services
// out of reach (the profile on this device plays on, the no-connection popup, LEAVE).
#include <signal.h>

#include <algorithm>

#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

int CardLevel(const json& card) {
    std::string key = CardKey(card);
    return std::atoi(key.substr(key.rfind(':') + 1).c_str());
}

class PlayByHand : public DesktopGame {
protected:
    // Waits for the meta screen with its FIGHT button live.
    void ReachMeta() {
        ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("Fight"); }, 90))
            << "screen " << Screen() << "\n"
            << Log();
    }
    void StartBattle() {
        Click("Fight");
        ASSERT_TRUE(WaitForScreen("Battle", 60)) << Log();
        // The names panel at the start fades on its own.
        ASSERT_TRUE(WaitFor([&] { return !Element("StartScreen"); }, 30));
    }
    // In a player's first battles a hint stops the clock when nothing was bought or released for
    // a while, until it is answered; a slow test (a busy machine) meets it. A player busy with
    // something else taps it away, and so does this. True when there was one.
    bool TapHintsAway() const {
        for (const char* hint : {"ReleaseHint", "BuyHint"})
            if (auto e = Element(hint); e && BoxOf(*e).w > 0) {
                Click(BoxOf(*e));
                return true;
            }
        return false;
    }
    // Buys a hero when the mana allows; true when one more card lies on the board.
    void Buy() {
        const size_t cards = Cards().size();
        ASSERT_TRUE(WaitFor(
            [&] {
                TapHintsAway();
                return Pressable("ButtonBuy");
            },
            90))
            << "the mana never allows a hero: screen " << Screen() << ", mana "
            << TextOf("HUD/Board/Buttons/Mana/ManaCounter") << ", timer " << TextOf("EndsInTimer") << ", "
            << cards << " cards\n"
            << Log();
        Click("ButtonBuy");
        ASSERT_TRUE(WaitFor([&] { return Cards().size() > cards; }, 15))
            << "the bought hero is not on the board";
    }
    // LEAVE, and its confirmation when the battle asks for one.
    void Leave() {
        Click("Restart");
        WaitFor([&] { return Screen() != "Battle" || Pressable("LeaveConfirmLeave"); }, 5);
        if (Screen() == "Battle" && Pressable("LeaveConfirmLeave")) Click("LeaveConfirmLeave");
    }
};

TEST_F(PlayByHand, OneBattleBuyMergeReleaseUpgradeInRealTimeAndSigtermSavesItAsLost) {
    MakeProfilePastTheTutorial();
    const json before = Profile();
    StartGame();
    ReachMeta();
    EXPECT_EQ(TextOf("FightCount"), "Fights: " + std::to_string(before.value("fightCount", -1)));
    StartBattle();

    // The battle clock runs on its own, in real time, and the screen shows it.
    ASSERT_TRUE(Element("EndsInTimer"));
    const Box timer = BoxOf(*Element("EndsInTimer"));
    const std::string shownFirst = TextOf("EndsInTimer");
    const Picture first = Shot();
    ASSERT_TRUE(WaitFor([&] { return TextOf("EndsInTimer") != shownFirst; }, 20))
        << "the battle clock stands still at " << shownFirst;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames drawn since
    const Picture later = Shot();
    ASSERT_EQ(later.w, 540);
    EXPECT_GT(later.Differences(first, timer), 0) << "the timer on screen did not change";
    EXPECT_GT(later.Colours({0, 60, 540, 500}), 40u) << "the field";

    // Buy until two cards of one kind and level lie on the board, then merge them by hand.
    std::optional<std::pair<json, json>> pair;
    for (int buys = 0; buys < 12 && !pair; ++buys) {
        Buy();
        if (HasFatalFailure()) return;
        auto cards = Cards();
        for (size_t i = 0; i < cards.size() && !pair; ++i)
            for (size_t j = i + 1; j < cards.size() && !pair; ++j)
                if (CardKey(cards[i]) == CardKey(cards[j])) pair = std::make_pair(cards[i], cards[j]);
    }
    ASSERT_TRUE(pair) << "twelve heroes and no two alike";
    const size_t beforeMerge = Cards().size();
    const int level = CardLevel(pair->first);
    Drag(BoxOf(pair->first).cx(), BoxOf(pair->first).cy(), BoxOf(pair->second).cx(),
         BoxOf(pair->second).cy());
    ASSERT_TRUE(WaitFor(
        [&] {
            auto cards = Cards();
            return cards.size() == beforeMerge - 1 &&
                   std::any_of(cards.begin(), cards.end(),
                               [&](const json& c) { return CardLevel(c) == level + 1; });
        },
        10))
        << "the two cards did not merge";

    // Release a card onto our half of the field: it leaves the board.
    const Box field = BoxOf(*Element("Field"));
    const Box board = BoxOf(*Element("Board"));
    const size_t beforeRelease = Cards().size();
    const Box card = BoxOf(Cards().front());
    const int fieldTop = field.y, fieldBottom = std::min(field.y + field.h, board.y);
    Drag(card.cx(), card.cy(), field.cx(), fieldTop + (fieldBottom - fieldTop) * 2 / 3);
    ASSERT_TRUE(WaitFor([&] { return Cards().size() == beforeRelease - 1; }, 10))
        << "the card was not released";

    // The castle upgrade, once the mana allows it.
    const std::string castle = "HUD/Board/Buttons/CastleUpgrade/Level";
    const std::string castleBefore = TextOf(castle);
    ASSERT_FALSE(castleBefore.empty());
    ASSERT_TRUE(WaitFor(
        [&] {
            TapHintsAway();
            return Pressable("CastleUpgrade");
        },
        120))
        << "the mana never allows an upgrade";
    Click("CastleUpgrade");
    ASSERT_TRUE(WaitFor([&] { return TextOf(castle) != castleBefore; }, 10))
        << "the castle level stayed " << castleBefore;
    ASSERT_EQ(Screen(), "Battle") << "the battle ended before the test could stop it";

    // A player's keyboard wins nothing and shows nothing hidden: W and U are development keys,
    // and the opponent's board has no button.
    EXPECT_FALSE(Element("AIToggle"));
    Xdo("key w u");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Screen(), "Battle");
    EXPECT_FALSE(Element("Continue")) << "W ended the battle";
    EXPECT_FALSE(Element("AIField")) << "U showed the opponent's board";

    // SIGTERM in the middle of the battle: the game ends at once and the battle counts as lost.
    game->Signal(SIGTERM);
    // It ends within a fraction of a second on an idle machine; the bound is loose so that a busy
    // test machine does not fail it (how fast it ends is measured by hand, not here).
    auto status = game->Wait(10.0);
    ASSERT_TRUE(status) << "the game did not end after SIGTERM";
    EXPECT_EQ(*status, 0) << Log();
    const json after = Profile();
    EXPECT_EQ(after.value("fightCount", -1), before.value("fightCount", -1) + 1);
    EXPECT_EQ(after.value("loseStreak", -1), before.value("loseStreak", -1) + 1);
    EXPECT_FALSE(after.value("lastGameIsWin", true));
}

TEST_F(PlayByHand, TheWindowsCloseButtonEndsTheGameAndLosesTheRunningBattle) {
    MakeProfilePastTheTutorial();
    const json before = Profile();
    StartGame();
    ReachMeta();
    StartBattle();
    CloseWindow();
    auto status = game->Wait(10.0);
    ASSERT_TRUE(status) << "the game did not end after the close";
    EXPECT_EQ(*status, 0) << Log();
    const json after = Profile();
    EXPECT_EQ(after.value("fightCount", -1), before.value("fightCount", -1) + 1);
    EXPECT_EQ(after.value("loseStreak", -1), before.value("loseStreak", -1) + 1);

    // On the meta screen nothing is at stake: the close just ends the game, and saves. (With
    // --dev the same keyboard reaches the development keys: G adds a million gold.)
    StartGame({"--dev"});
    ReachMeta();
    const std::string gold = "Balances/BalanceGold/Amount";
    const int goldBefore = std::atoi(TextOf(gold).c_str());
    Xdo("key --delay 100 g");
    EXPECT_TRUE(WaitFor([&] { return std::atoi(TextOf(gold).c_str()) == goldBefore + 1000000; }, 10))
        << "gold " << TextOf(gold);
    CloseWindow();
    status = game->Wait(10.0);
    ASSERT_TRUE(status) << "the game did not end after the close";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(Profile().value("fightCount", -1), after.value("fightCount", -1));
    EXPECT_EQ(int(Profile().value("currency_soft_core", 0.0)), goldBefore + 1000000) << "saved at the close";
}

TEST_F(PlayByHand, WithTheServicesOutOfReachTheProfileOnThisDevicePlaysOn) {
    MakeProfilePastTheTutorial();
    const json before = Profile();
    StartGame({"--services", "http://127.0.0.1:1"});
    ReachMeta();
    // The figures are the profile's, not a blank record's.
    EXPECT_EQ(TextOf("Balances/BalanceGold/Amount"),
              std::to_string(int(before.value("currency_soft_core", 0.0) + 0.5)));
    EXPECT_NE(TextOf("Profile/Rating").find("Rating " + std::to_string(before.value("rating", -1))),
              std::string::npos);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(TextOf("Deck/DeckCard" + std::to_string(i) + "/HeroName").empty()) << "deck card " << i;

    // The watchdog tells the player, and offers a retry when a network is there.
    ASSERT_TRUE(WaitFor([&] { return Element("NoConnection").has_value(); }, 30)) << "no popup";
    EXPECT_EQ(TextOf("NoConnectionTitle"), "No connection");
    if (Pressable("Retry")) {
        // Retrying signs in again and restarts the game from its loading bar; still offline, the
        // popup comes back.
        Click("Retry");
        ASSERT_TRUE(WaitFor([&] { return Screen() == "Loading"; }, 30))
            << "the retry did not restart the game";
        ReachMeta();
        ASSERT_TRUE(WaitFor([&] { return Element("NoConnection").has_value(); }, 30));
    }
    Click("PlayOffline");
    ASSERT_TRUE(WaitFor([&] { return !Element("NoConnection"); }, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(Element("NoConnection")) << "the dismissed popup came back on the same screen";

    // FIGHT is live; LEAVE gives the battle up and counts it as lost.
    StartBattle();
    Leave();
    ReachMeta();
    EXPECT_EQ(TextOf("FightCount"), "Fights: " + std::to_string(before.value("fightCount", -1) + 1));
    ASSERT_TRUE(
        WaitFor([&] { return Profile().value("fightCount", -1) == before.value("fightCount", -1) + 1; }, 5));
    EXPECT_EQ(Profile().value("loseStreak", -1), before.value("loseStreak", -1) + 1);
    game->Signal(SIGTERM);
    EXPECT_EQ(game->Wait(5).value_or(-1), 0);
}

}  // namespace
}  // namespace qb::desktop
