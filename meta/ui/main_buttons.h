// Which of the five meta screens is shown and how the player moves between them: the tab
// buttons, the sideways swipes, and the clips each move plays on the tabs and on the group of
// screens. It holds no picture: a view subscribes to `onPlay` and animates what it is told.
//
//   MainButtons nav(&tutorial);
//   nav.onPlay.Subscribe([](const std::string& target, const std::string& clip) { ... });
//   nav.SwitchOnVillage();   // "TabVillage" plays "MainButtons_On", ... "Screens_group_fight_to_village"
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/event.h"
#include "meta/ui/meta_screens.h"

namespace qb {

class TutorialManager;
namespace analytics {
class Analytics;
}

// "Shop", "Cards", ...: the screen's name in events and on elements.
const char* ScreenName(CurrentScreen s);
// "shop", "cards", ...: the word in the screens group's clip names.
const char* ScreenWord(CurrentScreen s);
// The screen of a name or word, either case ("fight", "Fight"); none for anything else.
std::optional<CurrentScreen> ScreenFromName(const std::string& name);

enum class SwipeDirection { None, Left, Right, Up, Down };

// Turns one press's travel into at most one swipe: more than `threshold` pixels from the press,
// the dominant axis decides, and the press is used up. Screen y grows downwards, so a finger
// moving up the screen is a swipe up.
class SwipeController {
public:
    static constexpr float kThreshold = 200;

    void Press(float x, float y);
    // The swipe this move completes, or None.
    SwipeDirection Move(float x, float y);
    void Release() { dragging_ = false; }

    // Off while a popup or a drag is open (each one that turns it off turns it on again).
    void SwipeHandler(bool isActive) { active_ = isActive; }
    bool active() const { return active_; }
    bool dragging() const { return dragging_; }

private:
    bool active_ = true;
    bool dragging_ = false;
    float startX_ = 0, startY_ = 0;
};

class MainButtons {
public:
    static constexpr const char* kOn = "MainButtons_On";
    static constexpr const char* kOff = "MainButtons_Off";

    // The tutorial hears when the cards, fight or village screen is reached, and the navigation
    // events go to `analytics`; either may be left out (tests).
    explicit MainButtons(TutorialManager* tutorial = nullptr, analytics::Analytics* analytics = nullptr);

    // 1..5, the shown screen + 1; 3 (fight) at start.
    int state = 3;
    CurrentScreen current() const { return CurrentScreen(state - 1); }

    void SwitchOnShop() { SwitchTo(CurrentScreen::Shop); }
    void SwitchOnCards() { SwitchTo(CurrentScreen::Cards); }
    void SwitchOnFight() { SwitchTo(CurrentScreen::Fight); }
    void SwitchOnVillage() { SwitchTo(CurrentScreen::Village); }
    void SwitchOnLeaderboard() { SwitchTo(CurrentScreen::Leaderboard); }
    void SwitchTo(CurrentScreen target);
    // Straight to the cards screen with no slide (the tutorial's jump).
    void InstantSwitchFightToCardTab();
    // Straight to a screen with no slide and no tab clips (the meta scene opening on a screen).
    void JumpTo(CurrentScreen target);

    // One screen to the right / left; nothing at the end. Both send the navigation event.
    void MoveRight();
    void MoveLeft();
    // A swipe to the left shows the screen to the right, and the other way round.
    void OnSwipe(SwipeDirection direction);

    // (target, clip): the tab "Tab" + screen name or "ScreensGroup", and the clip to play.
    engine::Event<const std::string&, const std::string&> onPlay;
    // (from, to, action) after every swipe, also one that could not move.
    engine::Event<const std::string&, const std::string&, const std::string&> onNavigation;

private:
    void Move(int step, const char* action);
    void Play(CurrentScreen from, CurrentScreen to);
    TutorialManager* tutorial_;
    analytics::Analytics* analytics_;
};

}  // namespace qb
