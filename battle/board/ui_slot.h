// One slot of the player's board. A slot is free exactly when its object has no child; a card is
// the slot's only child. The row (index div 4) is handed to a released hero as its board row,
// which picks the hero's row bonus.
#pragma once

#include "engine/game_object.h"

namespace qb {

class UIHero;

class UISlot : public engine::Component {
public:
    static constexpr int kPerRow = 4;
    explicit UISlot(int index) : slotIndex(index), row(index / kPerRow) {}

    int slotIndex = 0;
    int row = 0;
    // The card last placed in the slot; cleared when a drag starts. Kept for the views, nothing
    // decides on it: the object's children do.
    UIHero* childHero = nullptr;
    // Where the window draws the slot's centre (pixels); a card in the slot sits there.
    engine::Vec3 screenPosition{};

    // The card in the slot, or null. A card destroyed this frame no longer counts.
    UIHero* Card() const;
    bool IsFree() const { return Card() == nullptr; }
};

}  // namespace qb
