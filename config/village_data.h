// Readers of the village's records (Options/Meta/BuildingsOptions and Options/Meta/Village); the
// meta data loader runs them with the other meta records.
#pragma once

#include "config/json_reader.h"
#include "config/village_options.h"

namespace qb {

inline constexpr const char* kBuildingsOptionsPath = "Options/Meta/BuildingsOptions";
inline constexpr const char* kVillageLayoutPath = "Options/Meta/Village";

void ReadBuildingsOptions(ObjectReader& r, BuildingsOptions& o);
void ReadVillageLayout(ObjectReader& r, VillageLayout& o);

}  // namespace qb
