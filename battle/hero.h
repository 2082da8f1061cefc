// A hero on the field: a unit that knows its kind, rarity, merge level, card level and the board
// row it was released from.
#pragma once

#include "battle/battle_context.h"
#include "config/battle_types.h"
#include "engine/game_object.h"

namespace qb {

class EntityParameters;

class Hero : public engine::Component {
public:
    explicit Hero(BattleContext* ctx) : ctx_(ctx) {}
    Heroes hero = Heroes::Tank;
    Rarity rarity = Rarity::Common;
    float mergeLevel = 1;
    int heroLevel = 1;
    int slotRow = 0;
    EntityParameters* parameters = nullptr;

protected:
    BattleContext* ctx_;
};

}  // namespace qb
