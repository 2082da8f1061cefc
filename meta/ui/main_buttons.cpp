/*
 * Turns tab presses and swipes into a new `state` and the clip names a view plays for it. SwitchTo
 * and Move share Play for the sliding change, while JumpTo and InstantSwitchFightToCardTab raise
 * their own clips. All of them raise the clips before `state` is written, so an `onPlay`
 * subscriber that reads current() still gets the old screen. SwipeController stands apart: its
 * result has to be handed to OnSwipe.
 */
#include "meta/ui/main_buttons.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "analytics/analytics.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

namespace {

std::string Tab(CurrentScreen s) {
    return std::string("Tab") + ScreenName(s);
}

}  // namespace

const char* ScreenName(CurrentScreen s) {
    const int i = int(s);
    // data() works as a C string here because the table's names are string literals, which end in
    // a null character.
    return i >= 0 && i < kMetaScreenCount ? kMetaScreens[i].name.data() : "";
}

const char* ScreenWord(CurrentScreen s) {
    const int i = int(s);
    return i >= 0 && i < kMetaScreenCount ? kMetaScreens[i].word.data() : "";
}

std::optional<CurrentScreen> ScreenFromName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const MetaScreenInfo& screen : kMetaScreens)
        if (lower == screen.word) return screen.id;
    return std::nullopt;
}

void SwipeController::Press(float x, float y) {
    startX_ = x;
    startY_ = y;
    dragging_ = true;
}

SwipeDirection SwipeController::Move(float x, float y) {
    if (!dragging_) return SwipeDirection::None;
    const float dx = x - startX_, dy = y - startY_;
    // The straight-line distance counts: 150 by 150 is about 212 and passes 200, though neither
    // axis does alone. That exact diagonal then comes out as vertical, since sideways needs the
    // strictly larger travel.
    if (std::sqrt(dx * dx + dy * dy) <= kThreshold) return SwipeDirection::None;
    dragging_ = false;  // one swipe per press
    // The press is already used up here, so a swipe made while inactive is not delivered later if
    // SwipeHandler turns swipes on before the release.
    if (!active_) return SwipeDirection::None;
    if (std::fabs(dx) > std::fabs(dy)) return dx < 0 ? SwipeDirection::Left : SwipeDirection::Right;
    return dy < 0 ? SwipeDirection::Up : SwipeDirection::Down;
}

MainButtons::MainButtons(TutorialManager* tutorial, analytics::Analytics* analytics)
    : tutorial_(tutorial), analytics_(analytics) {}

void MainButtons::Play(CurrentScreen from, CurrentScreen to) {
    onPlay.Invoke(Tab(to), kOn);
    onPlay.Invoke(Tab(from), kOff);
    onPlay.Invoke("ScreensGroup", std::string("Screens_group_") + ScreenWord(from) + "_to_" + ScreenWord(to));
}

void MainButtons::SwitchTo(CurrentScreen target) {
    const CurrentScreen from = current();
    if (target != from) {
        Play(from, target);
        state = int(target) + 1;
        if (analytics_)
            analytics_->Send(
                {"navigation",
                 {{"from", ScreenName(from)}, {"to", ScreenName(target)}, {"action", "meta_tab"}}});
    }
    // Stands outside the change above, so pressing the tab of the guided screen already shown
    // still tells an unfinished tutorial.
    if (ScreenInfo(target).guided && tutorial_ && !tutorial_->isTutorialFinished)
        tutorial_->OnTranslationFinished.Invoke();
}

void MainButtons::InstantSwitchFightToCardTab() {
    onPlay.Invoke("ScreensGroup", "Screens_group_fight_to_cards_instant");
    onPlay.Invoke(Tab(CurrentScreen::Fight), kOff);
    onPlay.Invoke(Tab(CurrentScreen::Cards), kOn);
    state = int(CurrentScreen::Cards) + 1;
}

void MainButtons::JumpTo(CurrentScreen target) {
    if (target == current()) return;
    onPlay.Invoke(Tab(current()), kOff);
    onPlay.Invoke(Tab(target), kOn);
    onPlay.Invoke("ScreensGroup", std::string("Screens_group_") + ScreenWord(target) + "_instant");
    state = int(target) + 1;
}

void MainButtons::Move(int step, const char* action) {
    const CurrentScreen from = current();
    const int to = state + step;
    // At Leaderboard `state` is 5, so a step of +1 gives 6 and nothing moves; the event below then
    // carries the same screen as both from and to.
    if (to >= 1 && to <= kMetaScreenCount) {
        Play(from, CurrentScreen(to - 1));
        state = to;
    }
    const std::string fromName = ScreenName(from), toName = ScreenName(current());
    if (analytics_)
        analytics_->Send({"navigation", {{"from", fromName}, {"to", toName}, {"action", action}}});
    onNavigation.Invoke(fromName, toName, action);
}

void MainButtons::MoveRight() {
    Move(+1, "meta_swipeRight");
}

void MainButtons::MoveLeft() {
    Move(-1, "meta_swipeLeft");
}

void MainButtons::OnSwipe(SwipeDirection direction) {
    if (direction == SwipeDirection::Left)
        MoveRight();
    else if (direction == SwipeDirection::Right)
        MoveLeft();
}

}  // namespace qb
