// The hero kinds, one entry each: the classes a kind's objects are built from, what its combat
// record must hold, the projectile class it fires and the effects it shows. The battle data
// reader checks every hero template and record against its kind's entry; the battle builds the
// classes the entries name (battle/hero.h, battle/projectile.h, battle/spawner.cpp), and checks
// when a scene is built that it knows each of them. A kind's pictures and card text are data
// (Presentation/Pictures.json, Presentation/HeroCards.json), which the presentation reader
// requires for every kind.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/battle_options.h"
#include "config/battle_types.h"

namespace qb {

// One thing a kind's combat record must hold, with the fault reported at `field` when it does not.
struct OptionNeed {
    const char* field;
    bool (*holds)(const UnitsOptions&);
    const char* message;
};

struct HeroKind {
    Heroes hero = Heroes::Tank;
    std::string_view heroClass = "Hero";  // the hero component (Hero or a kind with an ability)
    std::string_view unitClass = "Unit";  // the walking unit
    std::string_view walker = "UnitNavMesh";
    std::string_view weapon = "Weapon";
    // The class of the projectile it fires; empty: a plain Projectile or a ProjectileHealer.
    std::string_view projectileClass = {};
    std::vector<OptionNeed> options = {};  // what its record needs beyond what every hero needs
    // Effects: a blow on deployment shown by a ring (placingEffect), orbs (orb).
    bool deploymentBlow = false;
    bool orbs = false;
};

// Every kind, in the order of the Heroes enumeration.
std::span<const HeroKind> HeroKinds();
// The kind's entry in `kinds`, or null.
const HeroKind* FindHeroKind(std::span<const HeroKind> kinds, Heroes hero);

// The names data may give a part (HeroKind::heroClass, unitClass, walker, weapon) or a
// projectile's class: each one some kind uses, in the order of first use. Wave units choose
// among the same walking classes, walkers and weapons.
std::vector<std::string> PartChoices(std::span<const HeroKind> kinds, std::string_view HeroKind::*part);
std::vector<std::string> ProjectileClassChoices(std::span<const HeroKind> kinds);

}  // namespace qb
