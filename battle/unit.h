// Combat entities: the walking Unit (every hero and wave unit), the stationary Tower and the
// Gates, whose fall ends the match.
#pragma once

#include <string>

#include "battle/iunit.h"
#include "battle/unit_grid.h"
#include "config/templates.h"
#include "engine/ref.h"

namespace qb {

class Hero;
class IWeapon;
class UnitNavMesh;
class BattleContext;

class Unit : public IUnit {
public:
    UnitNavMesh* ai = nullptr;
    // The hero behaviour of a released hero (none for wave units), set when the unit is made, so
    // the opponent's power sums and the field lists need no component search per unit.
    Hero* hero = nullptr;
    IWeapon* weapon = nullptr;
    const ObjectTemplate* projectile = nullptr;
    engine::Vec3 projectileParent{0, 1, 0};  // muzzle offset
    // (Every frame reads and writes the fields from here to the shot time: they share one cache
    // line, the animation flags filling the padding after isAttack, and a unit stays within
    // three lines. See the size check in unit.cpp.)
    bool isAttack = false;
    // Animation parameters the front end plays.
    bool animIsAttack = false;
    bool animIsAlive = true;
    engine::Ref<IUnit> currentEnemy;
    float currentShotTime = 0;
    float deathAnimationLength = 1.5f;

    void Start() override;
    void Update() override;

    void Attack(IUnit* enemy);
    // Starts attacking an enemy within the attack radius, or stops when it is out of reach or dead.
    void CheckForAttack(IUnit* enemy);
    // The same for a live enemy, with where this unit and the enemy stand and how far apart,
    // when the caller has just worked them out.
    void CheckForAttack(IUnit* enemy, const engine::Vec3& self, const engine::Vec3& at, float distance);
    void ChangeAliveStatus(bool alive);
    engine::Vec3 MuzzlePosition() const;

private:
    engine::Routine DeathRoutine();
};

// Kinds that add no behaviour of their own; they exist so templates can name them.
class Giant : public Unit {};
class Manacula : public Unit {};
class Shotgun : public Unit {};

class Tower : public IUnit {
public:
    const ObjectTemplate* projectile = nullptr;
    engine::Vec3 projectileParent{0, 3, 0};
    engine::Ref<IUnit> nearestPoint;
    engine::Ref<IUnit> currentEnemy;
    bool isAttack = false;
    IWeapon* weapon = nullptr;
    float currentShotTime = 0;
    const ObjectTemplate* brokenObject = nullptr;

    void Damage(float damage, bool isCrit, float critDamage) override;
    void Update() override;
    void Check(IUnit* enemy);
    void Attack(IUnit* enemy);
    // Recomputes damage, attack speed and radius for the side's new castle level.
    void ChangeTowerParamsByCastleUpgrades(int castleLevel);

private:
    NearestMemo enemyMemo_;  // the last nearest-enemy question, to spare the next
};

class Gates : public IUnit {
public:
    const ObjectTemplate* brokenObject = nullptr;
    void Damage(float damage, bool isCrit, float critDamage) override;
};

}  // namespace qb
