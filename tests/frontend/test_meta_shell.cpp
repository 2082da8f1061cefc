// The meta shell on its own: the five pages side by side, tabs and swipes moving the shown one
// with a slide over several frames, the fight screen at every meta load, swipes held back while
// a popup is open or the tutorial runs, and the tabs' red dots.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/meta/ui_meta_controller.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"

namespace {

using qb::CurrentScreen;

class MetaShell : public qb::fronttest::ShellFixture {
protected:
    void SetUp() override {
        session->tutorial.isTutorialFinished = true;
        OpenShell();
    }
    // A finger across the middle of the screen in steps, one frame each.
    void Swipe(float dx) {
        const float x0 = dx < 0 ? 480 : 60, y = 400;
        shell->PointerDown(x0, y);
        for (int i = 1; i <= 8; ++i) {
            shell->PointerMove(x0 + dx * float(i) / 8, y);
            Frames(1);
        }
        shell->PointerUp(x0 + dx, y);
        Frames(1);
    }
    // Whether the page of `s` fills the view and nothing else shows.
    bool Shows(CurrentScreen s) {
        const auto r = shell->page(s)->rect();
        for (int i = 0; i < qb::kMetaScreenCount; ++i)
            if (CurrentScreen(i) != s && shell->page(CurrentScreen(i))->ActiveInHierarchy()) return false;
        return shell->page(s)->ActiveInHierarchy() && r.x == 0 && r.w == 540;
    }
};

TEST_F(MetaShell, EveryTabSlidesItsScreenIntoViewOverSeveralFrames) {
    ASSERT_TRUE(Shows(CurrentScreen::Fight));
    for (CurrentScreen s : {CurrentScreen::Shop, CurrentScreen::Leaderboard, CurrentScreen::Cards,
                            CurrentScreen::Village, CurrentScreen::Fight}) {
        Tap(shell->tab(s));
        EXPECT_EQ(shell->currentScreen(), s);
        EXPECT_FALSE(shell->Settled()) << "the slide takes more than one frame";
        Frames(30);
        EXPECT_TRUE(Shows(s)) << qb::ScreenName(s);
    }
}

TEST_F(MetaShell, SwipesMoveOneScreenAndStopAtTheEnds) {
    Swipe(-300);
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Village));
    Swipe(-300);
    Swipe(-300);  // at the end
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Leaderboard));
    Swipe(150);  // too short
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Leaderboard));
    for (int i = 0; i < 5; ++i) Swipe(300);
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Shop));
}

TEST_F(MetaShell, NoSwipeWhileAPopupIsOpenSwitchedOffOrDuringTheTutorial) {
    auto* popup = shell->popupLayer->Add<engine::ui::Element>("SomePopup");
    popup->Stretch();
    Swipe(-300);
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Fight));
    popup->SetActive(false);

    shell->SwipeHandler(false);
    Swipe(-300);
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Fight));
    shell->SwipeHandler(true);

    session->tutorial.isTutorialFinished = false;
    Swipe(-300);
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Fight));
    session->tutorial.isTutorialFinished = true;
    Swipe(-300);
    Frames(30);
    EXPECT_TRUE(Shows(CurrentScreen::Village));
}

TEST_F(MetaShell, EveryMetaLoadOpensOnTheFightScreenOrTheOneAskedFor) {
    Tap(shell->tab(CurrentScreen::Shop));
    Frames(30);
    shell->OnMetaLoaded();
    Frames(1);
    EXPECT_TRUE(Shows(CurrentScreen::Fight));
    shell->OpenOn(CurrentScreen::Leaderboard);
    shell->OnMetaLoaded();
    Frames(1);
    EXPECT_TRUE(Shows(CurrentScreen::Leaderboard));
    EXPECT_NE(shell->tab(CurrentScreen::Leaderboard)->color, shell->tab(CurrentScreen::Fight)->color)
        << "the shown tab is lit";
}

TEST_F(MetaShell, ATabsRedDotShowsWhenSet) {
    auto* dot = shell->tab(CurrentScreen::Cards)->FindChild("NotificationRed");
    ASSERT_NE(dot, nullptr);
    EXPECT_FALSE(dot->ActiveInHierarchy());
    shell->SetBadge(CurrentScreen::Cards, true);
    EXPECT_TRUE(dot->ActiveInHierarchy());
    EXPECT_TRUE(shell->Badge(CurrentScreen::Cards));
    EXPECT_FALSE(shell->Badge(CurrentScreen::Shop));
    shell->SetBadge(CurrentScreen::Cards, false);
    EXPECT_FALSE(dot->ActiveInHierarchy());
}

}  // namespace
