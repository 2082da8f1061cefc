// The village parameters a battle takes, read from a file for the simulator: either a profile
// (its preferences.json, or the folder that holds it) or a small file of the designer's own:
//
//   {"paramsValues": [{"type": "AllDmg", "value": 6}, {"type": "RedCritDmg", "value": 15}]}
//
// Types are the meta parameters' names (or their numbers); values are percentages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/battle_types.h"

namespace qb {

std::optional<std::vector<ParametersValue>> ReadVillageParameters(const std::filesystem::path& file,
                                                                  std::string* error);
// "AllDmg 6%, RedCritDmg 15%" of the parameters that are not 0; "none" when all are.
std::string VillageParametersText(const std::vector<ParametersValue>& params);

}  // namespace qb
