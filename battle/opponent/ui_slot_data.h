// One virtual slot of the opponent's board: the row it sits in, the hero template it holds (or
// none) and that hero's merge level. The opponent has no cards on screen; its board is only this.
#pragma once

#include "config/templates.h"

namespace qb {

struct UISlotData {
    UISlotData() = default;
    // Slots are laid out four to a row, so slot i is in row i div 4.
    explicit UISlotData(int slotIndex) : row(slotIndex / 4) {}

    int row = 0;
    const ObjectTemplate* childHero = nullptr;
    float level = 0;

    bool Empty() const { return childHero == nullptr; }
};

}  // namespace qb
