#include "meta/village/factions.h"

#include "meta/core/meta_game_manager.h"

namespace qb {

Faction GetFactionByHero(const std::vector<HeroesTransforms>& catalogue, Heroes hero) {
    Faction f = Faction::White;
    for (const auto& e : catalogue)
        if (e.hero == hero) f = e.faction;
    return f;
}

Params GetParameterByFactionType(const MetaGameOptions& options, Faction faction) {
    Params p = Params::MaxMergeLevel;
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
    Params p = GetParameterByFactionType(options, faction);
    for (const auto& pv : list)
        if (pv.type == p) return pv.value;
    return 0;
}

float GetParameterFromMetaToCore(Faction faction, const std::vector<ParametersValue>& list) {
    static const MetaGameOptions kNone;
    const auto* meta = MetaGameManager::metaGame;
    return GetParameterFromMetaToCore(meta ? meta->metaGameOptions : kNone, faction, list);
}

}  // namespace qb
