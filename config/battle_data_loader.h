// The reader behind LoadBattleData (battle_data.h): which files make up the battle's data, and
// the limits the data is checked against.
#pragma once

#include <string>
#include <vector>

#include "config/battle_data.h"

namespace engine {
class AssetProvider;
}

namespace qb {

// Highest card level of a hero in the collection; growth tables cover levels 1 to this.
inline constexpr int kHighestCardLevel = 15;
// The highest castle level data may set (castles start at 1; each level up has a price).
inline constexpr int kMaxCastleLevel = 10;
inline constexpr int kDeckSize = 5;
// Board rows 0, 1, 2; each has its bonus and its badge image.
inline constexpr int kBoardRows = 3;
// Ratings the opponent's deck brackets must cover. Leagues and the trophy road end far below;
// past this the opponent keeps the last bracket.
inline constexpr int kRatingCeiling = 100000;

inline constexpr const char* kUnitsOptionsFolder = "Options/Units";

// Asset paths (without ".json") of every file LoadBattleData reads from this data folder.
std::vector<std::string> BattleDataFiles(const engine::AssetProvider& assets);

// The opponent's measure of a hero kind at a card level: scaler x (dmg + growth) x attackSpeed x
// (hp + growth) x (1 + critDamage / 100 x critChance), from the kind's catalogue record. 0 when
// the kind or its record is missing.
float HeroPowerAtCardLevel(const BattleData& data, Heroes hero, int level);

}  // namespace qb
