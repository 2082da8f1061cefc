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

const ObjectTemplate* Lookup(const BattleContext& ctx, const std::string& name) {
    return name.empty() ? nullptr : ctx.data->templates.Find(name);
}

Unit* AddUnitBehaviour(engine::GameObject* go, const std::string& unitClass) {
    if (unitClass == "Giant") return go->AddComponent<Giant>();
    if (unitClass == "Manacula") return go->AddComponent<Manacula>();
    if (unitClass == "Shotgun") return go->AddComponent<Shotgun>();
    return go->AddComponent<Unit>();
}

// The hero kinds with an ability of their own have their own class; the rest are plain heroes.
Hero* AddHeroBehaviour(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) {
    const std::string& c = tmpl.heroClass;
    if (c == "Berserker") return go->AddComponent<Berserker>(&ctx);
    if (c == "Bomber") return go->AddComponent<Bomber>(&ctx);
    if (c == "Healer") return go->AddComponent<Healer>(&ctx);
    if (c == "OrbMaster") {
        auto* master = go->AddComponent<OrbMaster>(&ctx);
        master->orb = Lookup(ctx, tmpl.orb);
        return master;
    }
    return go->AddComponent<Hero>(&ctx);
}

IWeapon* AddWeapon(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) {
    if (tmpl.weapon == "ShotgunWeapon")
        return go->AddComponent<ShotgunWeapon>(&ctx, Lookup(ctx, tmpl.additionalProjectile));
    if (tmpl.weapon.empty()) return nullptr;
    return go->AddComponent<Weapon>(&ctx);
}

void AddProjectileBehaviour(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) {
    const std::string& c = tmpl.projectileClass;
    if (c == "ProjectilePyroman")
        go->AddComponent<ProjectilePyroman>(&ctx);
    else if (c == "ProjectileFreezer")
        go->AddComponent<ProjectileFreezer>(&ctx);
    else if (c == "ProjectileManacula")
        go->AddComponent<ProjectileManacula>(&ctx);
    else if (c == "ProjectileBomber")
        go->AddComponent<ProjectileBomber>(&ctx, Lookup(ctx, tmpl.explosion));
    else if (c == "ProjectileHealer")
        go->AddComponent<ProjectileHealer>(&ctx);
    else
        go->AddComponent<Projectile>(&ctx);
}

}  // namespace

engine::GameObject* SpawnTemplate(BattleContext& ctx, engine::World& world, const ObjectTemplate& tmpl,
                                  const engine::Vec3& position, float yaw, engine::GameObject* parent,
                                  std::optional<Team> team) {
    engine::GameObject* go = world.CreateObject(tmpl.name, parent);
    go->SetPosition(position);
    go->SetYaw(yaw);
    go->transform.localScale = ToVec(tmpl.scale);
    const Team side = team.value_or(tmpl.team);
    const UnitsOptions* options = ctx.data->FindUnitsOptions(tmpl.unitsOptions);

    switch (tmpl.kind) {
        case TemplateKind::Hero:
        case TemplateKind::Unit: {
            go->tag = "Unit";
            auto* params = go->AddComponent<EntityParameters>(&ctx, &tmpl, options, side);
            Unit* unit = AddUnitBehaviour(go, tmpl.unitClass);
            unit->parameters = params;
            unit->myUnitType = UnitType::Unit;
            unit->match = ctx.match;
            unit->field = ctx.field;
            unit->projectile = Lookup(ctx, tmpl.projectile);
            unit->projectileParent = ToVec(tmpl.muzzle);
            unit->deathAnimationLength = tmpl.deathAnimationLength;
            params->unit = unit;
            unit->weapon = AddWeapon(ctx, go, tmpl);
            UnitNavMesh* walker = tmpl.walker == "GiantNavMesh"
                                      ? go->AddComponent<GiantNavMesh>(&ctx, tmpl.agentRadius)
                                      : go->AddComponent<UnitNavMesh>(&ctx, tmpl.agentRadius);
            walker->unit = unit;
            unit->ai = walker;
            if (tmpl.kind == TemplateKind::Hero) {
                Hero* hero = AddHeroBehaviour(ctx, go, tmpl);
                unit->hero = hero;
                hero->hero = tmpl.hero.value_or(Heroes::Tank);
                hero->rarity = tmpl.rarity;
                hero->parameters = params;
                hero->placingEffect = Lookup(ctx, tmpl.placingEffect);
                hero->rowsUpgrades = &ctx.data->upgradesByRowOptions;
            }
            auto id = ctx.physics.AddSphere(position, tmpl.colliderRadius, "Unit", static_cast<IUnit*>(unit),
                                            LayerOf(side));
            walker->collider = go->AddComponent<ColliderComponent>(&ctx, id, true);
            break;
        }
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
            AddProjectileBehaviour(ctx, go, tmpl);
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
        case TemplateKind::Prop:
            break;
    }
    return go;
}

void ColliderComponent::Follow() {
    if (moves_) ctx_->physics.SetPosition(id, gameObject()->position());
}

void ColliderComponent::OnDestroy() {
    ctx_->physics.Remove(id);
    id = engine::kNoCollider;
}

void ColliderComponent::SetEnabled(bool on) {
    ctx_->physics.SetEnabled(id, on);
}

}  // namespace qb
