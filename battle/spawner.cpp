/*
 * Builds live game objects from data templates. SpawnTemplate creates and places the object, then
 * adds and links the components its kind calls for, picking classes by name from the tables here
 * and from those of the heroes and projectiles. Combat entities also get a collider on their
 * team's layer, which a ColliderComponent ties to the object. CheckTemplateClasses tests names
 * against the same tables and must run before anything is spawned, since spawning itself reports
 * no unknown name.
 */
#include "battle/spawner.h"

#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/hero.h"
#include "battle/projectile.h"
#include "battle/unit.h"
#include "battle/unit_nav_mesh.h"
#include "battle/weapon.h"
#include "engine/world.h"

namespace qb {

namespace {

engine::Vec3 ToVec(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

// Optional parts are left empty in the data; an empty name gives null, meaning the template has no
// such part.
const ObjectTemplate* Lookup(const BattleContext& ctx, const std::string& name) {
    return name.empty() ? nullptr : ctx.data->templates.Find(name);
}

// The walking classes, walkers and weapons by the name data gives them; the hero and projectile
// classes are kept with their classes (hero.h, projectile.h).
const NamedClass<Unit> kUnitClasses[] = {
    {"Unit",
     [](BattleContext&, engine::GameObject* go, const ObjectTemplate&) -> Unit* {
         // A new walking class needs an entry in this table before data can name it; both the
         // spawner and the name check read it.
         return go->AddComponent<Unit>();
     }},
    {"Giant",
     [](BattleContext&, engine::GameObject* go, const ObjectTemplate&) -> Unit* {
         return go->AddComponent<Giant>();
     }},
    {"Manacula",
     [](BattleContext&, engine::GameObject* go, const ObjectTemplate&) -> Unit* {
         return go->AddComponent<Manacula>();
     }},
    {"Shotgun",
     [](BattleContext&, engine::GameObject* go, const ObjectTemplate&) -> Unit* {
         return go->AddComponent<Shotgun>();
     }},
};

const NamedClass<UnitNavMesh> kWalkers[] = {
    {"UnitNavMesh",
     [](BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) -> UnitNavMesh* {
         // The walker takes its navigation radius from the template; the collider's radius is a
         // separate value.
         return go->AddComponent<UnitNavMesh>(&ctx, tmpl.agentRadius);
     }},
    {"GiantNavMesh",
     [](BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) -> UnitNavMesh* {
         return go->AddComponent<GiantNavMesh>(&ctx, tmpl.agentRadius);
     }},
};

const NamedClass<IWeapon> kWeapons[] = {
    {"Weapon",
     [](BattleContext& ctx, engine::GameObject* go, const ObjectTemplate&) -> IWeapon* {
         return go->AddComponent<Weapon>(&ctx);
     }},
    {"ShotgunWeapon",
     [](BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) -> IWeapon* {
         // The pellet template is looked up once, when the weapon is made, not at each shot.
         return go->AddComponent<ShotgunWeapon>(&ctx, Lookup(ctx, tmpl.additionalProjectile));
     }},
};

// The named class; BattleScene::Build refused a scene whose data names any other, so a name is
// always found here (the first, plain class stands in should one slip through all the same).
template <typename T>
T* Make(std::span<const NamedClass<T>> classes, std::string_view name, BattleContext& ctx,
        engine::GameObject* go, const ObjectTemplate& tmpl) {
    const NamedClass<T>* c = FindClass(classes, name);
    // The fallback takes the first entry, so a table must not be empty and its plain class must
    // stay in front.
    return (c ? c : &classes.front())->make(ctx, go, tmpl);
}

// An empty weapon name is no weapon (gates carry none).
IWeapon* AddWeapon(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) {
    return tmpl.weapon.empty() ? nullptr : Make<IWeapon>(kWeapons, tmpl.weapon, ctx, go, tmpl);
}

}  // namespace

// Only builds and links: projectiles and pellets come back without target, damage or direction,
// and the caller must still call their Init. The returned object belongs to the world.
engine::GameObject* SpawnTemplate(BattleContext& ctx, engine::World& world, const ObjectTemplate& tmpl,
                                  const engine::Vec3& position, float yaw, engine::GameObject* parent,
                                  std::optional<Team> team) {
    engine::GameObject* go = world.CreateObject(tmpl.name, parent);
    go->SetPosition(position);
    go->SetYaw(yaw);
    go->transform.localScale = ToVec(tmpl.scale);
    // A given team overrides the template's own: a red template spawned with Team::blue gets blue
    // parameters and a collider on the blue layer.
    const Team side = team.value_or(tmpl.team);
    const UnitsOptions* options = ctx.data->FindUnitsOptions(tmpl.unitsOptions);

    switch (tmpl.kind) {
        // A hero is a unit with a Hero component on top, so both kinds share this branch.
        case TemplateKind::Hero:
        case TemplateKind::Unit: {
            go->tag = "Unit";
            // Created first because the unit, and the hero if there is one, are given a pointer to
            // it. The link back is set below, once the unit exists.
            auto* params = go->AddComponent<EntityParameters>(&ctx, &tmpl, options, side);
            Unit* unit = Make<Unit>(kUnitClasses, tmpl.unitClass, ctx, go, tmpl);
            unit->parameters = params;
            unit->myUnitType = UnitType::Unit;
            unit->match = ctx.match;
            unit->field = ctx.field;
            unit->projectile = Lookup(ctx, tmpl.projectile);
            unit->projectileParent = ToVec(tmpl.muzzle);
            unit->deathAnimationLength = tmpl.deathAnimationLength;
            params->unit = unit;
            // Null when the template names no weapon.
            unit->weapon = AddWeapon(ctx, go, tmpl);
            // The walker and the unit point at each other, so both links have to be set here.
            UnitNavMesh* walker = Make<UnitNavMesh>(kWalkers, tmpl.walker, ctx, go, tmpl);
            walker->unit = unit;
            unit->ai = walker;
            if (tmpl.kind == TemplateKind::Hero) {
                Hero* hero = Make<Hero>(HeroClasses(), tmpl.heroClass, ctx, go, tmpl);
                unit->hero = hero;
                // A hero template that names no hero counts as Tank.
                hero->hero = tmpl.hero.value_or(Heroes::Tank);
                hero->rarity = tmpl.rarity;
                hero->parameters = params;
                hero->placingEffect = Lookup(ctx, tmpl.placingEffect);
                // Points into the shared data rather than copying it, so the data must outlive the
                // hero.
                hero->rowsUpgrades = &ctx.data->upgradesByRowOptions;
            }
            // The cast to IUnit matters: pellets turn the collider's user pointer straight back
            // into an IUnit, and with several base classes the address of a Unit may differ from
            // that of its IUnit part.
            auto id = ctx.physics.AddSphere(position, tmpl.colliderRadius, "Unit", static_cast<IUnit*>(unit),
                                            LayerOf(side));
            // True marks a collider that moves, so Follow will carry it along with the object.
            walker->collider = go->AddComponent<ColliderComponent>(&ctx, id, true);
            break;
        }
        // Towers fight like units but stand still: they get a weapon and a projectile, no walker,
        // and a box collider that Follow leaves where it was placed.
        case TemplateKind::Tower: {
            go->tag = "Tower";
            auto* params = go->AddComponent<EntityParameters>(&ctx, &tmpl, options, side);
            auto* tower = go->AddComponent<Tower>();
            tower->parameters = params;
            tower->myUnitType = UnitType::Building;
            tower->match = ctx.match;
            tower->field = ctx.field;
            tower->projectile = Lookup(ctx, tmpl.projectile);
            tower->projectileParent = ToVec(tmpl.muzzle);
            tower->brokenObject = Lookup(ctx, tmpl.brokenObject);
            params->unit = tower;
            tower->weapon = AddWeapon(ctx, go, tmpl);
            auto id = ctx.physics.AddBox(position, ToVec(tmpl.colliderHalfExtents), "Tower",
                                         static_cast<IUnit*>(tower), LayerOf(side));
            go->AddComponent<ColliderComponent>(&ctx, id, false);
            break;
        }
        // Gates are wired like towers but without weapon, projectile or muzzle, so they can be hit
        // but have nothing to shoot with.
        case TemplateKind::Gates: {
            go->tag = "Gates";
            auto* params = go->AddComponent<EntityParameters>(&ctx, &tmpl, options, side);
            auto* gates = go->AddComponent<Gates>();
            gates->parameters = params;
            gates->myUnitType = UnitType::Building;
            gates->match = ctx.match;
            gates->field = ctx.field;
            gates->brokenObject = Lookup(ctx, tmpl.brokenObject);
            params->unit = gates;
            auto id = ctx.physics.AddBox(position, ToVec(tmpl.colliderHalfExtents), "Gates",
                                         static_cast<IUnit*>(gates), LayerOf(side));
            go->AddComponent<ColliderComponent>(&ctx, id, false);
            break;
        }
        case TemplateKind::Projectile:
            // No collider is registered: a projectile finds its target by reference and a pellet
            // sweeps for its own.
            Make<Projectile>(ProjectileClasses(), tmpl.projectileClass, ctx, go, tmpl);
            break;
        case TemplateKind::Pellet:
            go->AddComponent<AdditionalProjectile>(&ctx, tmpl.colliderRadius);
            break;
        case TemplateKind::Effect:
            go->AddComponent<EffectLifeTime>(tmpl.effectLiveTime);
            break;
        case TemplateKind::Orb:
            // The orb master sets the owner, speed and damage when it creates the orb.
            go->AddComponent<Orb>();
            break;
        // A prop is only the placed and scaled object, with no components.
        case TemplateKind::Prop:
            break;
    }
    return go;
}

// Returns an empty string when every name is known, otherwise a message for the first failure met.
// A walker "Foo" in template "Bar" gives: template 'Bar': walker 'Foo' is none of, followed by the
// known names.
std::string CheckTemplateClasses(const TemplateLibrary& templates) {
    std::string error;
    auto check = [&error]<typename T>(const ObjectTemplate& t, const char* key, const std::string& name,
                                      std::span<const NamedClass<T>> classes) {
        // Later failures are dropped so that the first message stands.
        if (!FindClass(classes, name) && error.empty())
            error = "template '" + t.name + "': " + key + " '" + name + "' is none of " + ClassNames(classes);
    };
    for (const auto& [name, t] : templates.templates) {
        if (t.kind == TemplateKind::Hero) check(t, "heroClass", t.heroClass, HeroClasses());
        if (t.kind == TemplateKind::Hero || t.kind == TemplateKind::Unit) {
            // The arrays are wrapped in spans explicitly because the lambda deduces its class type
            // from a span and cannot do so from a plain array.
            check(t, "unitClass", t.unitClass, std::span<const NamedClass<Unit>>(kUnitClasses));
            check(t, "walker", t.walker, std::span<const NamedClass<UnitNavMesh>>(kWalkers));
        }
        // An empty weapon name is allowed and means no weapon. The other class names have no such
        // exception, so an empty one is reported.
        if ((t.kind == TemplateKind::Hero || t.kind == TemplateKind::Unit || t.kind == TemplateKind::Tower) &&
            !t.weapon.empty())
            check(t, "weapon", t.weapon, std::span<const NamedClass<IWeapon>>(kWeapons));
        if (t.kind == TemplateKind::Projectile)
            check(t, "projectileClass", t.projectileClass, ProjectileClasses());
    }
    return error;
}

void ColliderComponent::Follow() {
    // Buildings pass false for moves_, which spares them a physics update.
    if (moves_) ctx_->physics.SetPosition(id, gameObject()->position());
}

void ColliderComponent::OnDestroy() {
    ctx_->physics.Remove(id);
    // Clearing the id keeps this component from naming a collider that has already been removed.
    id = engine::kNoCollider;
}

void ColliderComponent::SetEnabled(bool on) {
    // Switches the collider without removing it, so the id stays valid and it can be turned on
    // again.
    ctx_->physics.SetEnabled(id, on);
}

}  // namespace qb
