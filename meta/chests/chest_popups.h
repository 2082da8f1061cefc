// Which chest or offer popup is up. While the meta scene runs, a held chest always has its popup
// (also one held since before a restart); an offer's contents show in the offer popup after the
// purchase. One popup at a time: offers first, then held chests oldest first.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "meta/chests/box_popup.h"

namespace qb {

class ResourcesManager;

class ChestPopups {
public:
    ResourcesManager* resources = nullptr;
    // Swipes off while a popup is up (the shell's swipe controller).
    std::function<void(bool isOpen)> swipeHandler;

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
    std::optional<BoxPopUp> current_;
    std::deque<Drop> offers_;
};

}  // namespace qb
