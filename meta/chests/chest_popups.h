// Which chest or offer popup is up. While the meta scene runs, a held chest always has its popup
// (also one held since before a restart); an offer's contents show in the offer popup after the
// purchase. One popup at a time: offers first, then held chests oldest first.
//
// A held chest waits while `holdBack` says so (the guide points at something the popup would
// cover and whose taps it would take): its popup does not open, and one still closed goes away
// again, the chest staying held. An opened chest and an offer run on.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "meta/chests/box_popup.h"

namespace qb {

class ResourcesManager;
class TutorialManager;

class ChestPopups {
public:
    ResourcesManager* resources = nullptr;
    TutorialManager* tutorial = nullptr;  // the guide a closed chest tells
    // Swipes off while a popup is up (the shell's swipe controller).
    std::function<void(bool isOpen)> swipeHandler;
    // True while held chests wait (the session asks its tutorial); none: they never wait.
    std::function<bool()> holdBack;
    // Whether held chests wait now.
    bool ChestsWait() const { return holdBack && holdBack(); }

    // Every frame of the meta scene.
    void Update(float deltaTime);
    // A tap on the popup's chest (or anywhere on the offer popup).
    void Tap();
    // The offer popup for contents already granted.
    void ShowOffer(Drop shown);

    BoxPopUp* current() { return current_ ? &*current_ : nullptr; }
    const BoxPopUp* current() const { return current_ ? &*current_ : nullptr; }
    // Counts for the screens and tests.
    int opened = 0;
    int closed = 0;

private:
    void OpenNext();
    // Whether held chests wait now; a still closed chest's popup is put away.
    bool Holding();
    std::optional<BoxPopUp> current_;
    std::deque<Drop> offers_;
};

}  // namespace qb
