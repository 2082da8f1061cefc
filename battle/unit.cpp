#include "battle/unit.h"

#include <cmath>
#include <limits>

#include "battle/battle_context.h"
#include "battle/entity_parameters.h"
#include "battle/field_lists.h"
#include "battle/match_state.h"
#include "battle/spawner.h"
#include "battle/unit_nav_mesh.h"
#include "battle/weapon.h"
#include "engine/world.h"

namespace qb {

// ---------------------------------------------------------------- IUnit

void IUnit::Damage(float damage, bool isCrit, float critDamage) {
    // Without parameters the hit is dropped; the two methods below do the same.
    if (parameters) parameters->GetDamage(damage, isCrit, critDamage);
}
void IUnit::DamageOverTime(float damage, int duration, int ticks, Heroes dealer, bool isCrit) {
    if (parameters) parameters->GetDamageOverTime(damage, duration, ticks, dealer, isCrit);
}
void IUnit::Debuff(float duration, float power, Heroes dealer) {
    if (parameters) parameters->Debuff(duration, power, dealer);
}

// ---------------------------------------------------------------- Unit

// A big crowd's frame waits on memory for every line of every unit it touches. When the hero
// pointer came in, it pushed the animation flags, written every frame, onto a fourth line, and a
// frame at 10,000 a side took about a tenth longer. A new field finds a home in the padding, or a
// cold one moves out.
static_assert(sizeof(Unit) <= 3 * 64, "a unit grew past three cache lines");

void Unit::Start() {
    // The first attack can come as soon as an enemy is in reach.
    currentShotTime = 1 / parameters->attackSpeed;
}

void Unit::Update() {
    // The timer stands still while the unit is not attacking, so an interval cut short resumes
    // where it stopped.
    if (!match || match->GameIsOver() || !parameters->isAlive || !isAttack) return;
    currentShotTime += time().deltaTime;
    if (ai) ai->enabled = true;
    Attack(currentEnemy.get());
    CheckForAttack(currentEnemy.get());
}

engine::Vec3 Unit::MuzzlePosition() const {
    auto* go = gameObject();
    // The offset is scaled first and then turned by the yaw, so the muzzle keeps its place on a
    // resized or turned unit.
    return go->position() + engine::RotateY(projectileParent.Scaled(go->lossyScale()), go->yaw());
}

void Unit::Attack(IUnit* enemy) {
    float interval = 1 / parameters->attackSpeed;
    // At attackSpeed 2 the interval is 0.5 s: counting from 0 in frames of 0.2 s, the third frame
    // reaches 0.6 and shoots. The early return below leaves the timer full, so a held shot goes
    // out as soon as there is a live target.
    if (currentShotTime < interval) return;
    // A shot at an entity that is already gone would hang in the air forever; hold fire instead.
    if (!enemy || !enemy->IsAlive() || !weapon || !projectile) return;
    weapon->Projectile = projectile;
    weapon->ProjectileParent = MuzzlePosition();
    float p = parameters->critChance;
    // Red uses the bot's crit chance, but 0 until the tutorial is finished; a missing context
    // counts as finished.
    if (parameters->team == Team::red)
        p = !parameters->context() || parameters->context()->TutorialFinished()
                ? parameters->unitsOptions->critChanceIfBot
                : 0;
    bool isCrit = p >= world().random.Range(0.0f, 1.0f);
    weapon->Shot(enemy, interval, parameters, isCrit);
    currentShotTime = 0;
}

void Unit::CheckForAttack(IUnit* enemy) {
    if (!enemy) {
        isAttack = false;
        animIsAttack = false;
        return;
    }
    const engine::Vec3 self = gameObject()->position(), at = enemy->GetUnitPosition();
    CheckForAttack(enemy, self, at, engine::Distance(self, at));
}

void Unit::CheckForAttack(IUnit* enemy, const engine::Vec3& self, const engine::Vec3& at, float distance) {
    // The walker's stopping distance is radius - 0.2, so with radius 5 it halts near 4.8, inside
    // this test.
    if (distance <= parameters->radius && enemy->IsAlive()) {
        currentEnemy = enemy;
        gameObject()->LookAtHorizontal(at, self);
        isAttack = true;
        animIsAttack = true;
    } else {
        isAttack = false;
        animIsAttack = false;
    }
}

void Unit::ChangeAliveStatus(bool alive) {
    if (alive) return;
    animIsAlive = false;
    if (ai) {
        ai->SetAgentEnabled(false);
        ai->SetObstacleEnabled(false);
    }
    // The dead stop taking up room: pellets fly through them.
    if (auto* collider = gameObject()->GetComponent<ColliderComponent>()) collider->SetEnabled(false);
    // Listeners run while the unit is still in the field's list.
    OnDestroyed.Invoke();
    if (field) field->RemoveUnitFromList(this);
    if (gameObject()->activeInHierarchy()) StartRoutine(DeathRoutine());
}

engine::Routine Unit::DeathRoutine() {
    co_await engine::WaitForSeconds(deathAnimationLength);
    if (field) field->AddUnitToDieList(gameObject());
}

// ---------------------------------------------------------------- Tower

void Tower::Damage(float damage, bool, float critDamage) {
    IUnit::Damage(damage, false, critDamage);
}

void Tower::Update() {
    if (!match || match->GameIsOver()) return;
    const auto& enemies = field->GetMyEnemies(team());
    IUnit* nearest = nearestPoint.get();
    // While enemies exist the search runs every frame, so a closer one takes over; with none
    // listed, a live earlier target is kept.
    if (!nearest || !nearest->IsAlive() || !enemies.empty()) {
        // The closest enemy unit at any distance; ties keep the earlier one.
        IUnit* best = nullptr;
        if (!enemies.empty()) {
            const UnitGrid& grid = field->UnitsGrid(Other(team()));
            int i =
                grid.Nearest(gameObject()->position(), std::numeric_limits<float>::infinity(), enemyMemo_);
            if (i >= 0) best = grid.units()[size_t(i)];
        }
        nearestPoint = best;
        nearest = best;
    }
    if (nearest && parameters->isAlive) Check(nearest);
    if (isAttack) {
        currentShotTime += time().deltaTime;
        Attack(currentEnemy.get());
        Check(currentEnemy.get());
    }
}

void Tower::Check(IUnit* enemy) {
    if (!enemy) {
        isAttack = false;
        return;
    }
    float d = engine::Distance(gameObject()->position(), enemy->GetUnitPosition());
    // The search had no range limit, so the radius is applied here.
    if (d <= parameters->radius && enemy->IsAlive()) {
        currentEnemy = enemy;
        isAttack = true;
    } else {
        isAttack = false;
    }
}

void Tower::Attack(IUnit* enemy) {
    float interval = 1 / parameters->attackSpeed;
    if (currentShotTime < interval) return;
    if (!enemy || !enemy->IsAlive() || !weapon || !projectile) return;
    weapon->Projectile = projectile;
    auto* go = gameObject();
    weapon->ProjectileParent =
        go->position() + engine::RotateY(projectileParent.Scaled(go->lossyScale()), go->yaw());
    weapon->Shot(enemy, interval, parameters, false);
    currentShotTime = 0;
}

void Tower::ChangeTowerParamsByCastleUpgrades(int castleLevel) {
    const auto& up = parameters->context()->data->upgradeOptions;
    const UnitsOptions& o = *parameters->unitsOptions;
    // Level 1 gives power 0 and the base values; a coefficient of 1.1 at level 3 gives 1.21 times
    // the base. Damage and speed start from unitsOptions, so repeated calls do not compound them.
    // The radius delta passed is the same at every level.
    float n = float(castleLevel - 1);
    parameters->dmg = o.dmg * std::pow(up.TowerDmgCoefAdd, n);
    parameters->attackSpeed = o.attackSpeed * std::pow(up.TowerAttackSpeedCoef, n);
    parameters->AddRadiusDelta(up.TowerRadiusDelta);
}

// ---------------------------------------------------------------- Gates

void Gates::Damage(float damage, bool, float critDamage) {
    // As with towers, a direct hit on the gates never counts as a crit.
    IUnit::Damage(damage, false, critDamage);
}

}  // namespace qb
