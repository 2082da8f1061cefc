// The tutorial on screen, over a battle or the meta screen: the dimming mask with its cut-out
// around the highlighted element, the guide with its text and "tap to continue", the finger, and
// in battles the buy and release hints. It reads the tutorial's state once a frame and sends
// only the guide's and the hints' taps back; the buttons' locks it mirrors onto the screen's
// buttons. Every element is a named element of the canvas, so a desktop test can find it:
//
//   Tutorial (the layer), TutorialMask (catches presses outside the cut-out), TutorialMaskTop,
//   TutorialMaskBottom, TutorialMaskLeft, TutorialMaskRight (the dimming), TutorialCutout (the
//   highlighted rectangle), TutorialCharacter (the guide, a button) with TutorialPortrait,
//   TutorialText (its lines Line0..Line4) and TapToContinue, TutorialFinger, BuyHint,
//   ReleaseHint, HintFinger, and a marker for a highlighted place the screen has no element for
//   (FieldDropPoint, where the release step wants the hero).
#pragma once

#include <functional>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/ui/ui.h"

namespace qb {
enum class StepScene;
class TutorialManager;
class TutorialBuyAndDrop;
class BattleTutorial;
class UIHeroSpawner;
struct SceneElement;
}  // namespace qb

namespace frontend {

class TutorialView {
public:
    // Adds its layer on top of everything the canvas holds now. It shows the tutorial only while
    // the tutorial is in the view's scene (the meta screen's view lives on through battles).
    TutorialView(engine::ui::Canvas& canvas, qb::TutorialManager& tutorial, qb::StepScene scene);
    TutorialView(const TutorialView&) = delete;
    TutorialView& operator=(const TutorialView&) = delete;

    // In a battle: its hints and marks, and the board whose cards the hints name.
    void SetBattle(qb::BattleTutorial* battle, qb::UIHeroSpawner* board) {
        battle_ = battle;
        board_ = board;
    }
    // The heroes the player sent onto the field so far; the idle hint names the step skipped.
    std::function<int()> heroesReleased;

    // Once a frame, after the screen's own elements were refreshed and laid out.
    void Sync();
    // A modal popup of the screen (no connection) is open: the tutorial steps aside until it
    // closes, so the popup's own buttons can be pressed and the step's button is reachable after.
    void SetHeldBack(bool heldBack) { heldBack_ = heldBack; }

    engine::ui::Element* layer = nullptr;
    engine::ui::Element* mask = nullptr;
    engine::ui::Element* cutout = nullptr;
    engine::ui::Button* character = nullptr;
    engine::ui::Element* text = nullptr;
    engine::ui::Text* tapToContinue = nullptr;
    engine::ui::Element* finger = nullptr;
    engine::ui::Button* buyHint = nullptr;
    engine::ui::Button* releaseHint = nullptr;
    engine::ui::Element* hintFinger = nullptr;

private:
    struct Box {
        float x, y, w, h;
        bool Contains(engine::ui::Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    };
    engine::ui::Element* ScreenElement(const std::string& name) const;
    void SyncElements();
    void SyncMask();
    void SyncCharacter();
    void SyncHints();
    // Switches off the screen elements of the tutorial's locked buttons (`locked`, by name) and
    // gives every element it let go of the state it had before the lock.
    void SyncLocks(const std::set<std::string>& locked);
    void Place(engine::ui::Element* e, float x, float y, float w, float h) const;
    Box RectOf(const qb::SceneElement& e) const;
    // The top of the guide in its lower place.
    float LowerGuideTop() const;

    engine::ui::Canvas& canvas_;
    qb::TutorialManager& tutorial_;
    qb::StepScene scene_;
    qb::BattleTutorial* battle_ = nullptr;
    qb::UIHeroSpawner* board_ = nullptr;
    bool heldBack_ = false;
    std::map<std::string, bool> locks_;  // element name -> interactable before the tutorial's lock
    engine::ui::Element* maskPart_[4] = {};
    std::vector<engine::ui::Text*> lines_;
    std::vector<engine::ui::Element*> markers_;
    // Where a press still reaches the screen while the mask catches the rest.
    std::vector<Box> openings_;
    engine::Subscription characterTap_, buyHintTap_, releaseHintTap_;
};

}  // namespace frontend
