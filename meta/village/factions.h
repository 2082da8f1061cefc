// Faction look-ups of the meta game: which meta parameter a faction raises, and the value of that
// parameter in a side's list. Every look-up scans its whole list. (Which faction a hero belongs to
// is the battle's look-up, in battle/entity_parameters.h.)
#pragma once

#include <vector>

#include "config/battle_options.h"
#include "config/meta_options.h"

namespace qb {

// The parameter of the last factionInfo entry of the faction; MaxMergeLevel when none.
Params GetParameterByFactionType(const MetaGameOptions& options, Faction faction);
// The parameterDelta of the last factionInfo entry with that parameter; 0 when none.
float GetParametersDeltaByType(const MetaGameOptions& options, Params parameter);
// The value of the first entry of `list` whose type is the faction's parameter; 0 when none.
float GetParameterFromMetaToCore(const MetaGameOptions& options, Faction faction,
                                 const std::vector<ParametersValue>& list);

}  // namespace qb
