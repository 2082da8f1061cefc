// The power of a hero, the one number the game compares armies by. Two measures: at a board merge
// level (the opponent weighs the field and both boards with it during a match) and at a card
// level from the collection (the opponent's deck is sized with it before the match, and the
// collection shows a card's power with it).
//
// Tools is a namespace rather than a class so that every subsystem can add its own shared helpers
// to it without one header owning them all.
#pragma once

#include <vector>

#include "config/battle_data.h"

namespace qb::Tools {

// s x dmg x (attackSpeed + 0.5 (L - 1)) x hp x 2^(L - 1) x (1 + critDamage / 100 x critChance):
// each merge level doubles the hit-point term and adds half an attack per second.
float GetUnitPower(const UnitsOptions& options, int mergeLevel);

// The card-level growth of a hero kind: the sums of the growth table's entries for levels 0 to
// `level`. Both are 0 for a kind without a table.
void GetBaseParametersDeltasByLevel(const HeroParametersByUpgradeOptions& upgrades, Heroes hero, int level,
                                    float& damageDelta, float& hpDelta);

// s x (dmg + growth) x attackSpeed x (hp + growth) x (1 + critDamage / 100 x critChance), from the
// record of the kind's blue template. 0 when the kind or its record is unknown.
float GetUnitPowerByMetaLevel(const BattleData& data, Heroes hero, int cardLevel);

// The deck's kinds all taken at `cardLevel`; the entries' own levels are not read.
float GetMetaDeckPower(const BattleData& data, const std::vector<HeroesInfoForCore>& deck, int cardLevel);

// The highest card level the kind's growth table defines (1 when it has none): past it a level
// adds no power, so nothing should raise a hero beyond it.
int GetHighestCardLevel(const BattleData& data, Heroes hero);

}  // namespace qb::Tools
