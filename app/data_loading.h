#pragma once

#include <optional>
#include <string>

#include "config/battle_data.h"

namespace qb::app {

// The battle data from `dir` (empty: the shipped data folder); on faults, nullopt and one line
// per fault in `error`.
std::optional<BattleData> LoadShippedData(const std::string& dir, std::string* error);

}  // namespace qb::app
