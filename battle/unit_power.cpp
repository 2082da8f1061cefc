/*
 * Boils a hero's combat record down to one product of damage, attack speed, hit points and average
 * crit gain. The merge path scales a record its caller supplies, while the card path looks the
 * record up by hero kind and adds table growth to damage and hit points before multiplying. Deck
 * power is a plain sum, so a kind listed twice counts twice and one without a record adds 0.
 */
#include "battle/unit_power.h"

#include <algorithm>
#include <cmath>

namespace qb::Tools {

namespace {

// The first match wins, and the pointer refers into `upgrades`, so it must not outlive that table.
const HeroesUpgrade* FindUpgrades(const HeroParametersByUpgradeOptions& upgrades, Heroes hero) {
    for (const auto& u : upgrades.heroUpgrades)
        if (u.hero == hero) return &u;
    return nullptr;
}

// The kind's combat record as its blue template names it; the catalogue's own reference stands in
// when the template is missing (the loader checks that the two agree).
const UnitsOptions* CardOptions(const BattleData& data, Heroes hero) {
    const HeroesTransforms* entry = data.FindHero(hero);
    if (!entry) return nullptr;
    if (const ObjectTemplate* blue = data.templates.Find(entry->heroTransformBlue))
        if (const UnitsOptions* o = data.FindUnitsOptions(blue->unitsOptions)) return o;
    // Also reached when the blue template exists but names a record that cannot be found.
    return data.FindUnitsOptions(entry->unitOptions);
}

float CritFactor(const UnitsOptions& o) {
    // The average gain per hit: critDamage 50 with critChance 0.2 gives 1.1.
    return 1 + o.critDamage / 100 * o.critChance;
}

}  // namespace

float GetUnitPower(const UnitsOptions& o, int mergeLevel) {
    const int steps = mergeLevel - 1;
    return o.heroesPowerScaler * o.dmg * (o.attackSpeed + 0.5f * float(steps)) * o.hp *
           std::ldexp(1.0f, steps) * CritFactor(o);
}

void GetBaseParametersDeltasByLevel(const HeroParametersByUpgradeOptions& upgrades, Heroes hero, int level,
                                    float& damageDelta, float& hpDelta) {
    // Cleared before the lookup, so a kind without a table leaves no stale values with the caller.
    damageDelta = 0;
    hpDelta = 0;
    const HeroesUpgrade* u = FindUpgrades(upgrades, hero);
    if (!u) return;
    // Entries are increments and may stand in any order: damage deltas of 5 at level 1 and 7 at
    // level 2 give 12 at level 2.
    for (const auto& p : u->parameters)
        if (p.level >= 0 && p.level <= level) {
            damageDelta += p.damageDelta;
            hpDelta += p.hpDelta;
        }
}

float GetUnitPowerByMetaLevel(const BattleData& data, Heroes hero, int cardLevel) {
    const UnitsOptions* o = CardOptions(data, hero);
    if (!o) return 0;
    float damageDelta = 0, hpDelta = 0;
    GetBaseParametersDeltasByLevel(data.heroParametersByUpgradeOptions, hero, cardLevel, damageDelta,
                                   hpDelta);
    return o->heroesPowerScaler * (o->dmg + damageDelta) * o->attackSpeed * (o->hp + hpDelta) *
           CritFactor(*o);
}

float GetMetaDeckPower(const BattleData& data, const std::vector<HeroesInfoForCore>& deck, int cardLevel) {
    float power = 0;
    for (const auto& entry : deck) power += GetUnitPowerByMetaLevel(data, entry.hero, cardLevel);
    return power;
}

int GetHighestCardLevel(const BattleData& data, Heroes hero) {
    int highest = 1;
    if (const HeroesUpgrade* u = FindUpgrades(data.heroParametersByUpgradeOptions, hero))
        for (const auto& p : u->parameters) highest = std::max(highest, p.level);
    return highest;
}

}  // namespace qb::Tools
