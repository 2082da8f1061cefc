/*
 * Resolves a faction to its parameter and then to a number, with a default where nothing matches.
 */
#include "meta/village/factions.h"

namespace qb {

Params GetParameterByFactionType(const MetaGameOptions& options, Faction faction) {
    Params p = Params::MaxMergeLevel;
    // There is no break, so a later duplicate overrides an earlier one.
    for (const auto& fi : options.factionInfo)
        if (fi.faction == faction) p = fi.parameter;
    return p;
}

float GetParametersDeltaByType(const MetaGameOptions& options, Params parameter) {
    float d = 0;
    for (const auto& fi : options.factionInfo)
        if (fi.parameter == parameter) d = fi.parameterDelta;
    return d;
}

float GetParameterFromMetaToCore(const MetaGameOptions& options, Faction faction,
                                 const std::vector<ParametersValue>& list) {
    // An unlisted faction is looked up as MaxMergeLevel from here on.
    Params p = GetParameterByFactionType(options, faction);
    for (const auto& pv : list)
        if (pv.type == p) return pv.value;
    return 0;
}

}  // namespace qb
