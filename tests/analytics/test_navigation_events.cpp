// The navigation events of the meta screens: a tab that changes the screen sends one, a tab on the
// shown screen none; the autoplay's look around between fights sends the events of its moves and
// ends on the fight screen, and sends nothing while the tutorial runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/analytics.h"
#include "game/navigation_autoplay.h"
#include "meta/ui/main_buttons.h"
#include "tutorial/tutorial_manager.h"

namespace qb {
namespace {

using Move = std::vector<std::string>;

class NavigationEvents : public testing::Test {
protected:
    void SetUp() override {
        analytics.AddProvider([this](const analytics::AnalyticsEvent& e) {
            if (e.name != "navigation") return;
            sent.push_back({e.parameters["from"].get<std::string>(), e.parameters["to"].get<std::string>(),
                            e.parameters["action"].get<std::string>()});
        });
        tutorial.isTutorialFinished = true;
    }
    analytics::Analytics analytics;
    TutorialManager tutorial;
    MainButtons nav{&tutorial, &analytics};
    std::vector<Move> sent;
};

TEST_F(NavigationEvents, ATabThatChangesTheScreenSendsOne) {
    nav.SwitchOnVillage();
    nav.SwitchOnVillage();  // already shown: nothing
    nav.SwitchOnShop();
    EXPECT_EQ(sent, (std::vector<Move>{{"Fight", "Village", "meta_tab"}, {"Village", "Shop", "meta_tab"}}));
}

TEST_F(NavigationEvents, TheAutoplayLooksAroundAndEndsOnTheFightScreen) {
    nav.SwitchOnLeaderboard();
    sent.clear();
    NavigationAutoplay tour;
    int steps = 0;
    while (!tour.Step(nav, tutorial)) ASSERT_LT(++steps, 20);
    EXPECT_EQ(nav.current(), CurrentScreen::Fight);
    EXPECT_EQ(sent, (std::vector<Move>{{"Leaderboard", "Fight", "meta_tab"},
                                       {"Fight", "Cards", "meta_swipeLeft"},
                                       {"Cards", "Fight", "meta_tab"},
                                       {"Fight", "Village", "meta_swipeRight"},
                                       {"Village", "Fight", "meta_swipeLeft"}}));
    // Done until the next visit.
    sent.clear();
    EXPECT_TRUE(tour.Step(nav, tutorial));
    EXPECT_TRUE(sent.empty());
    tour.Restart();
    EXPECT_FALSE(tour.Step(nav, tutorial));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(NavigationEvents, TheAutoplayKeepsStillDuringTheTutorial) {
    tutorial.isTutorialFinished = false;
    NavigationAutoplay tour;
    EXPECT_TRUE(tour.Step(nav, tutorial));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(nav.current(), CurrentScreen::Fight);
}

}  // namespace
}  // namespace qb
