// Weapons fire projectiles: a copy of the projectile template at the muzzle that flies to the
// target in exactly the given flight time. The shotgun adds two pellets to every shot.
#pragma once

#include "battle/battle_context.h"
#include "config/templates.h"
#include "engine/game_object.h"

namespace qb {

class IUnit;
class EntityParameters;

class IWeapon {
public:
    virtual ~IWeapon() = default;
    const ObjectTemplate* Projectile = nullptr;
    engine::Vec3 ProjectileParent;  // world position of the muzzle
    virtual void Shot(IUnit* target, float flightTime, EntityParameters* attacker, bool isCrit) = 0;
};

class Weapon : public engine::Component, public IWeapon {
public:
    explicit Weapon(BattleContext* ctx) : ctx_(ctx) {}
    void Shot(IUnit* target, float flightTime, EntityParameters* attacker, bool isCrit) override;

protected:
    engine::GameObject* CreateAtMuzzle(const ObjectTemplate& tmpl);
    BattleContext* ctx_;
};

class ShotgunWeapon : public Weapon {
public:
    ShotgunWeapon(BattleContext* ctx, const ObjectTemplate* pellet)
        : Weapon(ctx), additionalProjectile(pellet) {}
    const ObjectTemplate* additionalProjectile;
    void Shot(IUnit* target, float flightTime, EntityParameters* attacker, bool isCrit) override;
};

}  // namespace qb
