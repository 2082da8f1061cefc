/*
 * Holds one constant table that says, for each hero kind, which classes it is built from and what
 * its combat record must satisfy, and answers lookups over it. A field that an entry leaves out
 * keeps the default from HeroKind, so the Tank entry, which sets only its hero, means Hero, Unit,
 * UnitNavMesh and Weapon. The checks are plain function pointers that return true for an
 * acceptable record, so a new one must be a lambda without captures. The lookups take the kinds as
 * a parameter and so work on other lists than this table.
 */
#include "config/hero_kinds.h"

#include <algorithm>

namespace qb {

namespace {

// The behaviour classes must match the kind: a Pyroman that fires a plain projectile would burn
// nobody, a Giant on the ordinary walker would chase units.
const std::vector<HeroKind> kKinds = {
    {.hero = Heroes::Tank},
    {.hero = Heroes::Ranger},
    {.hero = Heroes::Pyroman,
     .projectileClass = "ProjectilePyroman",
     .options = {{"pyroman_DotTime", [](const UnitsOptions& o) { return o.pyroman_DotTime >= 1; },
                  "a Pyroman's burn must last at least 1 second"},
                 {"pyroman_DotTicks", [](const UnitsOptions& o) { return o.pyroman_DotTicks >= 1; },
                  "a Pyroman's burn needs at least 1 tick"}}},
    {.hero = Heroes::Freezer,
     .projectileClass = "ProjectileFreezer",
     .options = {{"freezer_debuffDuration",
                  [](const UnitsOptions& o) { return o.freezer_debuffDuration > 0; },
                  "a Freezer's freeze must last"},
                 {"freezer_debuffPower", [](const UnitsOptions& o) { return o.freezer_debuffPower > 0; },
                  "must be above 0: a frozen target with attack speed 0 would never attack again"}}},
    {.hero = Heroes::Manacula,
     .unitClass = "Manacula",
     .projectileClass = "ProjectileManacula",
     .options = {{"manacula_manaDrainChance",
                  [](const UnitsOptions& o) { return o.manacula_manaDrainChance > 0; },
                  "a Manacula must drain mana"},
                 {"manacula_manaDrainCount",
                  [](const UnitsOptions& o) { return o.manacula_manaDrainCount > 0; },
                  "a Manacula must drain mana"},
                 {"manacula_placingAbilityDmg",
                  [](const UnitsOptions& o) { return o.manacula_placingAbilityDmg > 0; },
                  "a Manacula's deployment blow must deal damage"},
                 {"manacula_placingAbilityRadius",
                  [](const UnitsOptions& o) { return o.manacula_placingAbilityRadius > 0; },
                  "a Manacula's deployment blow must reach"}},
     .deploymentBlow = true},
    {.hero = Heroes::Healer,
     .heroClass = "Healer",
     .options = {{"healer_check_time", [](const UnitsOptions& o) { return o.healer_check_time > 0; },
                  "a Healer must scan at intervals above 0"},
                 {"healer_heal_distance", [](const UnitsOptions& o) { return o.healer_heal_distance > 0; },
                  "a Healer must reach its allies"},
                 {"healer_heal_amount", [](const UnitsOptions& o) { return o.healer_heal_amount > 0; },
                  "a Healer must heal"}}},
    {.hero = Heroes::Bomber,
     .heroClass = "Bomber",
     .projectileClass = "ProjectileBomber",
     .options = {{"bomber_bomb_radius", [](const UnitsOptions& o) { return o.bomber_bomb_radius > 0; },
                  "a Bomber's blast must reach"}}},
    {.hero = Heroes::Giant,
     .unitClass = "Giant",
     .walker = "GiantNavMesh",
     .options = {{"giant_placingAbilityDmg",
                  [](const UnitsOptions& o) { return o.giant_placingAbilityDmg > 0; },
                  "a Giant's deployment blow must deal damage"},
                 {"giant_placingAbilityRadius",
                  [](const UnitsOptions& o) { return o.giant_placingAbilityRadius > 0; },
                  "a Giant's deployment blow must reach"}},
     .deploymentBlow = true},
    {.hero = Heroes::Berserker, .heroClass = "Berserker"},
    {.hero = Heroes::Shotgun,
     .unitClass = "Shotgun",
     .weapon = "ShotgunWeapon",
     .options = {{"shotgun_scatter", [](const UnitsOptions& o) { return o.shotgun_scatter > 0; },
                  "a Shotgun's pellets must fan out"}}},
    {.hero = Heroes::Spearman},
    {.hero = Heroes::OrbMaster,
     .heroClass = "OrbMaster",
     .options = {{"orbDamage", [](const UnitsOptions& o) { return o.orbDamage > 0; },
                  "an OrbMaster's orbs must deal damage"},
                 {"orbSpeed", [](const UnitsOptions& o) { return o.orbSpeed > 0; },
                  "an OrbMaster's orbs must circle"},
                 {"secForNewOrb", [](const UnitsOptions& o) { return o.secForNewOrb > 0; },
                  "an OrbMaster needs time between orbs"}},
     .orbs = true},
    {.hero = Heroes::Peasant},
};

void AddOnce(std::vector<std::string>& out, std::string_view name) {
    // An empty name means the kind names no class of its own and adds nothing. The name is copied
    // into a string, so the finished list does not depend on the table it came from.
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
}

}  // namespace

// The span points into the table itself, which never changes after it is built, so it stays valid
// while the program runs. The table is filled during static initialisation: do not call this from
// another file's static initialiser, which may run first.
std::span<const HeroKind> HeroKinds() {
    return kKinds;
}

// Searches by the hero field, not by position, so the order of `kinds` matters only if a hero
// appears twice, when the first entry wins. The pointer leads into the caller's storage and must
// not outlive it.
const HeroKind* FindHeroKind(std::span<const HeroKind> kinds, Heroes hero) {
    for (const HeroKind& k : kinds)
        if (k.hero == hero) return &k;
    return nullptr;
}

// `part` selects the field to collect: with &HeroKind::walker the table gives UnitNavMesh from
// Tank, then GiantNavMesh from Giant, and the other kinds add nothing new.
std::vector<std::string> PartChoices(std::span<const HeroKind> kinds, std::string_view HeroKind::*part) {
    std::vector<std::string> out;
    for (const HeroKind& k : kinds) AddOnce(out, k.*part);
    return out;
}

std::vector<std::string> ProjectileClassChoices(std::span<const HeroKind> kinds) {
    // These two are listed by hand because kinds that fire them leave projectileClass empty, so
    // the loop would not find them. The table then adds ProjectilePyroman, ProjectileFreezer,
    // ProjectileManacula and ProjectileBomber.
    std::vector<std::string> out = {"Projectile", "ProjectileHealer"};
    for (const HeroKind& k : kinds) AddOnce(out, k.projectileClass);
    return out;
}

}  // namespace qb
