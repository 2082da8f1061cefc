// The meta screens in a real window: a player past the tutorial switches all five screens with
// the tab buttons and then by swiping, each time seeing the screen slide fully into view.
#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

class MetaScreens : public DesktopGame {
protected:
    // The one screen page in the layout (pages out of view are not shown), or "" while a slide
    // shows two.
    std::string ShownPage() const {
        json l = Layout();
        if (l.is_null() || l.value("screen", "") != "Meta") return "";
        std::string shown;
        int pages = 0;
        for (const auto& e : l["elements"]) {
            const std::string path = e.value("path", "");
            if (path.rfind("Screens/Screen", 0) != 0 || path.find('/', 8) != std::string::npos) continue;
            ++pages;
            if (e.value("x", -1) == 0) shown = e.value("name", "");
        }
        return pages == 1 ? shown : "";
    }
    bool WaitForPage(const std::string& page) const {
        return WaitFor([&] { return ShownPage() == page; }, 20);
    }
    // A finger across the middle of the screens, `dx` pixels sideways.
    void Swipe(int dx) const {
        auto area = Element("Screens");
        ASSERT_TRUE(area);
        const Box b = BoxOf(*area);
        const int y = b.y + b.h / 2;
        const int x0 = dx < 0 ? b.x + b.w - 60 : b.x + 60;
        Drag(x0, y, x0 + dx, y);
    }
};

TEST_F(MetaScreens, AllFiveScreensByTabAndBySwipe) {
    MakeProfilePastTheTutorial();
    StartGame({"--services", "none"});
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("Fight"); }, 60)) << Log();
    ASSERT_TRUE(WaitForPage("ScreenFight")) << "the meta scene opens on the fight screen";

    for (const char* name : {"Shop", "Cards", "Village", "Leaderboard", "Fight"}) {
        Click(std::string("Tab") + name);
        EXPECT_TRUE(WaitForPage(std::string("Screen") + name)) << "tab " << name << ": " << ShownPage();
    }

    // Swipes to the left move one screen to the right, and stop at the leaderboard.
    for (const char* page : {"ScreenVillage", "ScreenLeaderboard", "ScreenLeaderboard"}) {
        Swipe(-320);
        EXPECT_TRUE(WaitForPage(page)) << "swipe left: " << ShownPage();
    }
    // Swipes to the right go back across all five, and stop at the shop.
    for (const char* page : {"ScreenVillage", "ScreenFight", "ScreenCards", "ScreenShop", "ScreenShop"}) {
        Swipe(320);
        EXPECT_TRUE(WaitForPage(page)) << "swipe right: " << ShownPage();
    }
    // A short drag is no swipe.
    Swipe(150);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(ShownPage(), "ScreenShop");
    EXPECT_TRUE(game->Running()) << Log();
}

// The leaderboard reached by its tab, with the in-process services: the player leads a board of
// one, so their row wears the first medal, and its rank shows on the medal as every row's does.
TEST_F(MetaScreens, TheLeaderboardShowsEveryRowsRankAlsoOnAMedal) {
    MakeProfilePastTheTutorial();
    StartGame();
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("Fight"); }, 60)) << Log();
    Click("TabLeaderboard");
    ASSERT_TRUE(WaitForPage("ScreenLeaderboard"));
    ASSERT_TRUE(WaitFor([&] { return Element("LeaderboardPlayer/Medal").has_value(); }, 30))
        << "the player's row wears no medal; status: " << TextOf("LeaderboardStatus") << "\n"
        << Log();
    EXPECT_EQ(TextOf("LeaderboardPlayer/Place"), "1");
    const Box medal = BoxOf(*Element("LeaderboardPlayer/Medal")),
              place = BoxOf(*Element("LeaderboardPlayer/Place"));
    EXPECT_NEAR(medal.cx(), place.cx(), 2) << "the number sits on the medal";
    // Every listed row shows its number.
    for (const auto& row : Elements("LeaderboardRow")) {
        const std::string path = row.value("path", "");
        EXPECT_FALSE(TextOf(path + "/Place").empty()) << path;
    }
}

}  // namespace
}  // namespace qb::desktop
