// Object templates: the data records from which the battle builds its objects (heroes of each
// side, wave units, towers, gates, projectiles, pellets, effects, orbs, ruins). A template names
// the behaviour classes the object gets and carries its look for the front end; the combat
// numbers stay in the kind's UnitsOptions.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/battle_types.h"

namespace qb {

enum class TemplateKind { Hero, Unit, Tower, Gates, Projectile, Pellet, Effect, Orb, Prop };

// Data files name the kind by these names (see EnumName / EnumFromName).
template <>
struct EnumNames<TemplateKind> {
    static constexpr std::string_view names[] = {"Hero",   "Unit",   "Tower", "Gates", "Projectile",
                                                 "Pellet", "Effect", "Orb",   "Prop"};
    static constexpr int count = sizeof(names) / sizeof(names[0]);
};

// How the front end draws an object. Nothing in the simulation reads it.
struct Look {
    std::string shape = "box";      // box, capsule, cylinder, sphere, cone, tower, gates, ring, ruin
    std::string color = "#ffffff";  // #rrggbb
    std::string label;              // short text drawn on or above the object
    float size = 1;                 // footprint width in world units
    float height = 1;
};

struct ObjectTemplate {
    std::string name;
    TemplateKind kind = TemplateKind::Prop;
    Team team = Team::blue;  // combat entities are side-specific templates

    // Combat entities (Hero, Unit, Tower, Gates).
    std::string unitsOptions;              // asset path of the UnitsOptions record
    std::optional<Heroes> hero;            // Hero only
    Rarity rarity = Rarity::Common;        // Hero only
    std::string heroClass = "Hero";        // Hero | Berserker | Bomber | Healer | OrbMaster
    std::string unitClass = "Unit";        // Unit | Giant | Manacula | Shotgun
    std::string walker = "UnitNavMesh";    // UnitNavMesh | GiantNavMesh (walking entities)
    std::string weapon = "Weapon";         // Weapon | ShotgunWeapon | "" (gates carry none)
    std::string projectile;                // projectile template fired by the weapon
    std::string additionalProjectile;      // pellet template (ShotgunWeapon)
    std::string orb;                       // orb template (OrbMaster)
    std::string brokenObject;              // ruin template shown when a tower or gates fall
    std::string placingEffect;             // ring effect of a deployment blow
    std::array<float, 3> muzzle{0, 1, 0};  // muzzle offset from the entity's position
    float deathAnimationLength = 1.5f;
    float colliderRadius = 0.5f;                        // units, projectiles, pellets, orbs
    std::array<float, 3> colliderHalfExtents{1, 1, 1};  // towers and gates (box)
    float agentRadius = 0.4f;                           // navigation agent radius of walking entities

    // Projectiles and effects.
    std::string projectileClass = "Projectile";  // Projectile | ProjectilePyroman | ProjectileFreezer |
                                                 // ProjectileManacula | ProjectileBomber | ProjectileHealer
    std::string explosion;                       // effect template of the bomber's blast
    float effectLiveTime = 1;                    // Effect only

    std::array<float, 3> scale{1, 1, 1};
    Look look;
};

struct TemplateLibrary {
    std::map<std::string, ObjectTemplate> templates;
    const ObjectTemplate* Find(const std::string& name) const {
        auto it = templates.find(name);
        return it == templates.end() ? nullptr : &it->second;
    }
};

}  // namespace qb
