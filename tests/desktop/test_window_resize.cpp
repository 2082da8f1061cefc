// A battle played by hand while the player resizes the window and makes it fullscreen: the
// whole screen scales with its aspect kept (bars where the window's shape differs), the layout
// file follows what is shown, and buys, merges and releases aimed at it keep landing, to the
// battle's end.
#include <cmath>

#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

class WindowResize : public DesktopGame {
protected:
    // Room for the larger windows beside the first one, and a window manager for the fullscreen.
    WindowResize() {
        displayWidth = 1000;
        displayHeight = 1400;
        windowManager = true;
    }

    double Scale() const {
        json l = Layout();
        return l.is_null() ? 0 : l.value("scale", 0.0);
    }
    // The window takes the size, and the layout file says so.
    void Resize(int w, int h) {
        Xdo("windowsize --sync " + std::to_string(window) + " " + std::to_string(w) + " " +
            std::to_string(h));
        const double expected = std::min(w / 540.0, h / 960.0);
        ASSERT_TRUE(WaitFor([&] { return std::abs(Scale() - expected) < 1e-3; }, 10))
            << "scale " << Scale() << " for " << w << "x" << h;
        ASSERT_TRUE(WaitFor([&] { return Shot().w == w && Shot().h == h; }, 10));
    }
    void Buy() {
        const size_t cards = Cards().size();
        ASSERT_TRUE(WaitFor([&] { return Pressable("ButtonBuy"); }, 60)) << "the mana never allows a hero\n"
                                                                         << Log();
        Click("ButtonBuy");
        ASSERT_TRUE(WaitFor([&] { return Cards().size() > cards; }, 15))
            << "the bought hero is not on the board: a click at the layout's rectangle missed it";
    }
    // The field's rectangle where it shows: what lies above the board.
    Box Field() const {
        const Box field = BoxOf(*Element("Field")), board = BoxOf(*Element("Board"));
        return {field.x, field.y, field.w, std::min(field.y + field.h, board.y) - field.y};
    }
};

TEST_F(WindowResize, ABattlePlaysOnByHandThroughResizesAndFullscreenToItsEnd) {
    // A short battle, so that its end comes within the test.
    const fs::path data = dir / "data";
    fs::copy(fs::path(QB_TEST_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    {
        std::ifstream in(data / "Scenes" / "Battle.json");
        json battle = json::parse(in);
        battle["endsInTimer"] = 40;
        std::ofstream(data / "Scenes" / "Battle.json") << battle.dump(1);
        // The mana boost of the last minute starts a little after the beginning instead.
        const fs::path options = data / "Options" / "Battle" / "UpgradeOptions.json";
        std::ifstream oin(options);
        json upgrades = json::parse(oin);
        upgrades["buffManaTime"] = 30;
        upgrades["finalCountdownTime"] = std::min(upgrades.value("finalCountdownTime", 10.0), 10.0);
        std::ofstream(options) << upgrades.dump(1);
    }
    StartGame({"--battle", "--seed", "7", "--data", data.string()});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return Element("ButtonBuy") && !Element("StartScreen"); }, 60)) << Log();
    Xdo("windowmove --sync " + std::to_string(window) + " 0 0");
    ASSERT_TRUE(WaitFor([&] { return Scale() == 1.0; }, 10)) << "scale " << Scale();
    Buy();
    if (HasFatalFailure()) return;

    // Wider than the screen's shape: bars at the sides, the screen 506 pixels wide between them.
    Resize(720, 900);
    if (HasFatalFailure()) return;
    const Box buy = BoxOf(*Element("ButtonBuy"));
    EXPECT_GT(buy.x + buy.w, 540) << "the layout file still gives the unscaled rectangle";
    // The frames drawn since the resize show black bars beside the screen.
    Picture wide;
    EXPECT_TRUE(WaitFor(
        [&] {
            wide = Shot();
            return wide.Colours({0, 0, 100, 900}) == 1 && wide.Colours({620, 0, 100, 900}) == 1 &&
                   wide.at(0, 0) == 0 && wide.at(719, 899) == 0;
        },
        10))
        << "no bars at the sides: " << wide.Colours({0, 0, 100, 900}) << " and "
        << wide.Colours({620, 0, 100, 900}) << " colours";
    EXPECT_GT(wide.Colours({110, 60, 500, 500}), 40u) << "the field";
    // Buy until two cards are alike, then merge them by hand.
    std::optional<std::pair<json, json>> pair;
    for (int buys = 0; buys < 10 && !pair; ++buys) {
        Buy();
        if (HasFatalFailure()) return;
        auto cards = Cards();
        for (size_t i = 0; i < cards.size() && !pair; ++i)
            for (size_t j = i + 1; j < cards.size() && !pair; ++j)
                if (cards[i].value("sprite", "") == cards[j].value("sprite", ""))
                    pair = std::make_pair(cards[i], cards[j]);
    }
    ASSERT_TRUE(pair) << "ten heroes and no two alike";
    const size_t beforeMerge = Cards().size();
    Drag(BoxOf(pair->first).cx(), BoxOf(pair->first).cy(), BoxOf(pair->second).cx(),
         BoxOf(pair->second).cy());
    ASSERT_TRUE(WaitFor([&] { return Cards().size() == beforeMerge - 1; }, 10))
        << "the two cards did not merge";

    // Taller than the screen's shape: bars above and below. A card released onto our half.
    Resize(400, 1000);
    if (HasFatalFailure()) return;
    Picture tall;
    EXPECT_TRUE(WaitFor(
        [&] {
            tall = Shot();
            return tall.Colours({0, 0, 400, 130}) == 1 && tall.Colours({0, 870, 400, 130}) == 1 &&
                   tall.at(0, 0) == 0 && tall.at(399, 999) == 0;
        },
        10))
        << "no bars above and below: " << tall.Colours({0, 0, 400, 130}) << " and "
        << tall.Colours({0, 870, 400, 130}) << " colours";
    size_t beforeRelease = Cards().size();
    Box field = Field(), card = BoxOf(Cards().front());
    Drag(card.cx(), card.cy(), field.cx() - field.w / 5, field.y + field.h * 3 / 4);
    ASSERT_TRUE(WaitFor([&] { return Cards().size() == beforeRelease - 1; }, 10))
        << "the card was not released";

    // Fullscreen and back, with the keyboard: the screen fills the display's height (bars at the
    // sides), then the window again.
    if (display->x().HasWindowManager()) {
        Xdo("key --window " + std::to_string(window) + " F11");
        ASSERT_TRUE(WaitFor([&] { return std::abs(Scale() - 1400 / 960.0) < 1e-3; }, 10))
            << "scale " << Scale();
        ASSERT_TRUE(WaitFor([&] { return Shot().w == 1000 && Shot().h == 1400; }, 10));
        Buy();
        if (HasFatalFailure()) return;
        beforeRelease = Cards().size();
        field = Field();
        card = BoxOf(Cards().back());
        Drag(card.cx(), card.cy(), field.cx() + field.w / 5, field.y + field.h * 3 / 4);
        ASSERT_TRUE(WaitFor([&] { return Cards().size() == beforeRelease - 1; }, 10))
            << "the card was not released in fullscreen";
        Xdo("key --window " + std::to_string(window) + " F11");
        ASSERT_TRUE(WaitFor([&] { return std::abs(Scale() - 400 / 540.0) < 1e-3; }, 10))
            << "scale " << Scale();
    }

    // Back to the screen's own shape, larger, and on to the end of the battle.
    Resize(630, 1120);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Pressable("ButtonBuy")) Click("ButtonBuy");
            return Element("ResultScreen").has_value();
        },
        90))
        << "the battle did not end: timer " << TextOf("EndsInTimer") << "\n"
        << Log();
    EXPECT_TRUE(WaitFor([&] { return Pressable("Continue"); }, 10));
    const Box again = BoxOf(*Element("Continue"));
    EXPECT_GT(again.x + again.w, 0);
    EXPECT_LE(again.x + again.w, 630);
    CloseWindow();
    ASSERT_EQ(game->Wait(30), std::optional<int>(0)) << Log();
}

}  // namespace
}  // namespace qb::desktop
