// Projectiles: every attack is one. It flies to its target's current position so that it lands
// when its clock reaches the flight time, then applies its effect: a hit, a burn, a hit and a
// freeze, a hit that may win mana, or a blast that pushes. Pellets fly straight and hit what
// they pass through. Effects live for a while and go.
#pragma once

#include <vector>

#include "battle/battle_context.h"
#include "battle/class_table.h"
#include "config/templates.h"
#include "engine/game_object.h"
#include "engine/physics.h"
#include "engine/ref.h"

namespace qb {

class IUnit;
class EntityParameters;

class IProjectile {
public:
    virtual ~IProjectile() = default;
    virtual void Init(IUnit* target, float flightTime, EntityParameters* attacker, bool isCrit) = 0;
};

class Projectile : public engine::Component, public IProjectile {
public:
    explicit Projectile(BattleContext* ctx) : ctx_(ctx) {}

    engine::Ref<IUnit> targetEnemy;
    float timeToTarget = 0;
    float damage = 0;
    float critDamage = 0;
    bool isCrit = false;
    float LT = 0;

    void Init(IUnit* target, float flightTime, EntityParameters* attacker, bool crit) override;
    void Update() override;

    virtual void SetProjectileParameters(EntityParameters* attacker);
    virtual void EffectBeforeDestroying() {}
    virtual void DealDamage();

protected:
    BattleContext* ctx_;
    engine::Subscription targetSubscription_;
};

class ProjectilePyroman : public Projectile {
public:
    using Projectile::Projectile;
    int dotTime = 0, dotTicks = 0;
    Heroes hero = Heroes::Pyroman;
    void SetProjectileParameters(EntityParameters* attacker) override;
    void DealDamage() override;
};

class ProjectileFreezer : public Projectile {
public:
    using Projectile::Projectile;
    float debuffDuration = 0, debuffPower = 1;
    Heroes hero = Heroes::Freezer;
    void SetProjectileParameters(EntityParameters* attacker) override;
    void DealDamage() override;
};

class ProjectileManacula : public Projectile {
public:
    using Projectile::Projectile;
    float manacula_manaDrainChance = 0, manacula_manaDrainCount = 0;
    Heroes hero = Heroes::Manacula;
    float currentHeroLevel = 1;
    Team myTeam = Team::blue;
    UnitType enemyUnitType = UnitType::Unit;
    void SetProjectileParameters(EntityParameters* attacker) override;
    void DealDamage() override;
};

class ProjectileBomber : public Projectile {
public:
    ProjectileBomber(BattleContext* ctx, const ObjectTemplate* explosionTemplate)
        : Projectile(ctx), explosion(explosionTemplate) {}
    std::vector<IUnit*> affectedEnemiesList;
    Team myTeam = Team::blue;
    float bomber_bomb_radius = 2, bomber_pushDistance = 0.5f;
    const ObjectTemplate* explosion;
    bool explosionEmited = false;
    engine::Vec3 damagerPosition;
    void SetProjectileParameters(EntityParameters* attacker) override;
    void EffectBeforeDestroying() override;
    void DealDamage() override;
};

class ProjectileHealer : public Projectile {
public:
    using Projectile::Projectile;
};

class IAdditionalProjectile {
public:
    virtual ~IAdditionalProjectile() = default;
    virtual void Init(const engine::Vec3& direction, EntityParameters* attacker, bool isCrit) = 0;
};

// The shotgun's pellet: flies straight for LIFETIME seconds and hits every entity it enters once.
class AdditionalProjectile : public engine::Component, public IAdditionalProjectile {
public:
    static constexpr float LIFETIME = 1;
    AdditionalProjectile(BattleContext* ctx, float colliderRadius)
        : ctx_(ctx), colliderRadius_(colliderRadius) {}

    float projectileSpeed = 0;
    float damage = 0;
    float critDamage = 0;
    engine::Vec3 direction;
    float LT = 0;
    bool isCrit = false;

    void Init(const engine::Vec3& dir, EntityParameters* attacker, bool crit) override;
    void Update() override;

private:
    BattleContext* ctx_;
    float colliderRadius_;
    uint32_t targetLayers_ = 0;
    std::vector<engine::ColliderId> hit_;
    std::vector<engine::ColliderId> scratch_;
};

class EffectLifeTime : public engine::Component {
public:
    explicit EffectLifeTime(float lifetime) : effectLiveTime(lifetime) {}
    float effectLiveTime;
    float LT = 0;
    void Update() override;
};

// The projectile classes by the name data gives them (a Projectile template's projectileClass).
std::span<const NamedClass<Projectile>> ProjectileClasses();

}  // namespace qb
