// Moving between the five meta screens: the clips each move plays, the swipes at the ends and
// their navigation events, and the swipe detector's one swipe per press.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analytics/analytics.h"
#include "meta/ui/main_buttons.h"
#include "tutorial/tutorial_manager.h"

namespace qb {
namespace {

using Clip = std::pair<std::string, std::string>;

// Checks which screen each tab or swipe leads to, what is played and reported on the way, and how
// finger travel becomes a swipe. Recorder joins the navigation to its own analytics and logs the
// clips and navigation signals, so a test makes a move and compares the logs, clearing them first
// when only the last move matters. The detector is tested apart from the navigation: a press sets
// the starting point, moves are measured from it, and a release ends it.
struct Recorder {
    analytics::Analytics analytics;  // before the buttons, which send to it
    MainButtons nav;
    std::vector<Clip> clips;
    std::vector<std::vector<std::string>> moves;
    // Last among the members, so both subscriptions end before the navigation and the lists their
    // callbacks write to are destroyed.
    engine::Subscription a, b;
    explicit Recorder(TutorialManager* tutorial = nullptr) : nav(tutorial, &analytics) {
        // The callbacks hold this, so a Recorder has to stay where it was built; a copy or move
        // would leave them writing into the old object.
        a = nav.onPlay.Subscribe([this](const std::string& t, const std::string& c) {
            clips.push_back({t, c});
        });
        b = nav.onNavigation.Subscribe(
            [this](const std::string& f, const std::string& t, const std::string& act) {
                moves.push_back({f, t, act});
            });
    }
};

TEST(Navigation, TabsPlayTheTargetOnTheCurrentOffAndTheGroupSlide) {
    Recorder r;
    // Navigation starts on Fight, which is state 3; Village is 4.
    EXPECT_EQ(r.nav.state, 3);
    EXPECT_EQ(r.nav.current(), CurrentScreen::Fight);
    r.nav.SwitchOnVillage();
    EXPECT_EQ(r.nav.state, 4);
    // The order counts as well: the new tab's On, the old tab's Off, then the slide of the whole
    // group.
    EXPECT_EQ(r.clips, (std::vector<Clip>{{"TabVillage", "MainButtons_On"},
                                          {"TabFight", "MainButtons_Off"},
                                          {"ScreensGroup", "Screens_group_fight_to_village"}}));
    r.clips.clear();
    r.nav.SwitchOnShop();
    EXPECT_EQ(r.nav.current(), CurrentScreen::Shop);
    // The slide is named after both screens, so a jump between screens that are not neighbours has
    // a clip of its own.
    EXPECT_EQ(r.clips.back(), (Clip{"ScreensGroup", "Screens_group_village_to_shop"}));
    EXPECT_TRUE(r.moves.empty()) << "tabs send no swipe event";
}

TEST(Navigation, TappingTheShownTabPlaysNothing) {
    for (int i = 0; i < kMetaScreenCount; ++i) {
        Recorder r;
        // Brings the screen up first; its clips are dropped, so anything recorded afterwards comes
        // from the second tap.
        r.nav.SwitchTo(CurrentScreen(i));
        r.clips.clear();
        r.nav.SwitchTo(CurrentScreen(i));
        EXPECT_TRUE(r.clips.empty()) << ScreenName(CurrentScreen(i));
        EXPECT_EQ(r.nav.current(), CurrentScreen(i));
    }
}

// From a screen, one swipe: where it lands and what its event says.
struct SwipeCase {
    CurrentScreen from;
    SwipeDirection swipe;
    CurrentScreen to;
    // Names the side the view moves to, opposite to the finger: a swipe Left is reported as
    // meta_swipeRight.
    const char* action;
    // False at either end of the row, where from and to are the same screen.
    bool moves;
};

class SwipeMoves : public ::testing::TestWithParam<SwipeCase> {};

TEST_P(SwipeMoves, OneScreenOverOrNothingAtTheEnd) {
    const SwipeCase c = GetParam();
    Recorder r;
    // Puts the navigation on the starting screen without a navigation signal, as the single entry
    // in moves confirms. The provider is added only afterwards and the clips are cleared, so what
    // is left belongs to the swipe.
    r.nav.JumpTo(c.from);
    std::vector<analytics::AnalyticsEvent> sent;
    r.analytics.AddProvider([&](const analytics::AnalyticsEvent& e) { sent.push_back(e); });
    r.clips.clear();
    r.nav.OnSwipe(c.swipe);
    // The provider refers to the local list sent, which is destroyed before the recorder, so it is
    // removed while the list still exists.
    r.analytics.ClearProviders();
    EXPECT_EQ(r.nav.current(), c.to);
    EXPECT_EQ(r.clips.empty(), !c.moves);
    // A swipe at the end is reported too: from Shop, a swipe Right sends Shop as both from and to.
    ASSERT_EQ(r.moves.size(), 1u);
    EXPECT_EQ(r.moves[0], (std::vector<std::string>{ScreenName(c.from), ScreenName(c.to), c.action}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "navigation");
    EXPECT_EQ(sent[0].parameters["from"], ScreenName(c.from));
    EXPECT_EQ(sent[0].parameters["to"], ScreenName(c.to));
    EXPECT_EQ(sent[0].parameters["action"], c.action);
}

// Swiping Left leads from Fight to Village and on to Leaderboard, where it stops; swiping Right
// leads from Fight to Cards, and Shop is the other end.
INSTANTIATE_TEST_SUITE_P(Screens, SwipeMoves,
                         ::testing::Values(SwipeCase{CurrentScreen::Leaderboard, SwipeDirection::Left,
                                                     CurrentScreen::Leaderboard, "meta_swipeRight", false},
                                           SwipeCase{CurrentScreen::Shop, SwipeDirection::Right,
                                                     CurrentScreen::Shop, "meta_swipeLeft", false},
                                           SwipeCase{CurrentScreen::Fight, SwipeDirection::Left,
                                                     CurrentScreen::Village, "meta_swipeRight", true},
                                           SwipeCase{CurrentScreen::Fight, SwipeDirection::Right,
                                                     CurrentScreen::Cards, "meta_swipeLeft", true},
                                           SwipeCase{CurrentScreen::Village, SwipeDirection::Left,
                                                     CurrentScreen::Leaderboard, "meta_swipeRight", true}),
                         [](const auto& info) {
                             // Fight appears twice in the list, so the direction is needed to keep
                             // the test names unique, as GoogleTest requires.
                             return std::string(ScreenWord(info.param.from)) +
                                    (info.param.swipe == SwipeDirection::Left ? "SwipedLeft" : "SwipedRight");
                         });

TEST(Navigation, TheTutorialHearsCardsFightAndVillageEvenWhenShown) {
    TutorialManager tutorial;
    tutorial.isTutorialFinished = false;
    int heard = 0;
    auto sub = tutorial.OnTranslationFinished.Subscribe([&] { ++heard; });
    Recorder r(&tutorial);
    r.nav.SwitchOnFight();  // already shown
    EXPECT_EQ(heard, 1);
    r.nav.SwitchOnShop();
    r.nav.SwitchOnLeaderboard();
    // Shop and Leaderboard leave the count alone; Cards and Village then raise it to 3.
    EXPECT_EQ(heard, 1);
    r.nav.SwitchOnCards();
    r.nav.SwitchOnVillage();
    EXPECT_EQ(heard, 3);
    // From here even Fight, which raised the signal above, no longer does.
    tutorial.isTutorialFinished = true;
    r.nav.SwitchOnFight();
    EXPECT_EQ(heard, 3);
}

TEST(Navigation, ScreenNamesReadBothWays) {
    for (int i = 0; i < kMetaScreenCount; ++i) {
        EXPECT_EQ(ScreenFromName(ScreenName(CurrentScreen(i))), CurrentScreen(i));
        EXPECT_EQ(ScreenFromName(ScreenWord(CurrentScreen(i))), CurrentScreen(i));
    }
    // Unknown or empty text gives no screen instead of falling back to a default one.
    EXPECT_FALSE(ScreenFromName("settings"));
    EXPECT_FALSE(ScreenFromName(""));
}

struct TravelCase {
    // Pixels from the press point: negative dx is to the left, negative dy is up.
    float dx, dy;
    SwipeDirection expected;
};

class SwipeDetector : public ::testing::TestWithParam<TravelCase> {};

TEST_P(SwipeDetector, MoreThan200PixelsByTheDominantAxisOncePerPress) {
    const TravelCase c = GetParam();
    SwipeController s;
    s.Press(400, 600);
    SwipeDirection got = SwipeDirection::None;
    // Travel in small steps, as a finger does; only one swipe may come out of the press.
    int swipes = 0;
    for (int i = 1; i <= 20; ++i) {
        // With dx -260 each step is 13 pixels: step 15 stands at 195 and gives nothing, step 16 at
        // 208 passes 200 and gives Left.
        const SwipeDirection d = s.Move(400 + c.dx * float(i) / 20, 600 + c.dy * float(i) / 20);
        if (d != SwipeDirection::None) {
            got = d;
            ++swipes;
        }
    }
    // Keeps moving at twice the travel without a new press. For -150 this reaches 300 and may give
    // a first swipe here, which is why got is not updated and the count below is only held to at
    // most one.
    for (int i = 0; i < 5; ++i) swipes += s.Move(400 + c.dx * 2, 600 + c.dy * 2) != SwipeDirection::None;
    EXPECT_EQ(got, c.expected);
    EXPECT_LE(swipes, 1);
}

// Exactly 200 is still no swipe. In the longer travels the smaller axis, 30 or 40 pixels, has no
// say in the direction.
INSTANTIATE_TEST_SUITE_P(
    Travels, SwipeDetector,
    ::testing::Values(TravelCase{-150, 0, SwipeDirection::None}, TravelCase{-200, 0, SwipeDirection::None},
                      TravelCase{-260, 40, SwipeDirection::Left}, TravelCase{260, -40, SwipeDirection::Right},
                      TravelCase{30, -300, SwipeDirection::Up}, TravelCase{-30, 300, SwipeDirection::Down}),
    [](const auto& info) {
        // "X_m150_Y0": the travel, a minus written as m.
        auto axis = [](float v) {
            // Test names may not contain a minus sign; -260 and 40 become X_m260_Y_40.
            return std::string(v < 0 ? "m" : "").append(std::to_string(int(std::abs(v))));
        };
        return "X_" + axis(info.param.dx) + "_Y_" + axis(info.param.dy);
    });

TEST(SwipeDetector, SwitchedOffItGivesNothingAndANewPressStartsOver) {
    SwipeController s;
    s.SwipeHandler(false);
    // Pressed while switched off, so this press stays without a swipe even after the detector is
    // on again and the travel reaches 400.
    s.Press(0, 0);
    EXPECT_EQ(s.Move(-300, 0), SwipeDirection::None);
    s.SwipeHandler(true);
    EXPECT_EQ(s.Move(-400, 0), SwipeDirection::None) << "that press is used up";
    s.Press(0, 0);
    EXPECT_EQ(s.Move(-300, 0), SwipeDirection::Left);
    s.Press(0, 0);
    // Ends the press, so 300 pixels of later travel count for nothing.
    s.Release();
    EXPECT_EQ(s.Move(-300, 0), SwipeDirection::None) << "released";
}

}  // namespace
}  // namespace qb
