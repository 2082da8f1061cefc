/*
 * Turns a shot into projectile objects. Shot copies a template at the muzzle through
 * CreateAtMuzzle and hands target, flight time and shooter to the copy's projectile component. The
 * shotgun fires that same shot first, then adds its pellets.
 */
#include "battle/weapon.h"

#include "battle/entity_parameters.h"
#include "battle/iunit.h"
#include "battle/projectile.h"
#include "battle/spawner.h"
#include "engine/world.h"

namespace qb {

engine::GameObject* Weapon::CreateAtMuzzle(const ObjectTemplate& tmpl) {
    // No rotation; the scale follows the shooter (the muzzle's parent), as the template expects.
    engine::GameObject* go = SpawnTemplate(*ctx_, world(), tmpl, ProjectileParent, 0, nullptr, std::nullopt);
    engine::Vec3 s = gameObject()->lossyScale();
    go->transform.localScale = go->transform.localScale.Scaled(s);
    return go;
}

void Weapon::Shot(IUnit* target, float flightTime, EntityParameters* attacker, bool isCrit) {
    if (!Projectile) return;
    engine::GameObject* go = CreateAtMuzzle(*Projectile);
    if (auto* p = go->GetComponent<IProjectile>()) p->Init(target, flightTime, attacker, isCrit);
}

void ShotgunWeapon::Shot(IUnit* target, float flightTime, EntityParameters* attacker, bool isCrit) {
    Weapon::Shot(target, flightTime, attacker, isCrit);
    if (!additionalProjectile || !target) return;
    float scatter = attacker->unitsOptions->shotgun_scatter;
    // Pellets get a direction, not a target: the line from shooter to target at this moment,
    // turned by plus and minus the scatter. A scatter of 10 gives one pellet at 10 and one at -10.
    engine::Vec3 toTarget = target->GetUnitPosition() - attacker->gameObject()->position();
    for (float angle : {scatter, -scatter}) {
        engine::GameObject* go = CreateAtMuzzle(*additionalProjectile);
        if (auto* pellet = go->GetComponent<IAdditionalProjectile>())
            pellet->Init(engine::RotateY(toTarget, angle), attacker, isCrit);
    }
}

}  // namespace qb
