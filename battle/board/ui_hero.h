// A hero card on the player's board. The match controller counts merges through OnMergeHero.
#pragma once

#include "engine/event.h"

namespace qb {

class UIHero {
public:
    // Raised after every merge of a player card, with the new merge level.
    static thread_local engine::Event<int> OnMergeHero;
};

}  // namespace qb
