/*
 * Flies attacks to their targets and applies their effect on arrival. Init copies the attacker's
 * figures into the projectile, so the flight itself reads nothing from the attacker. Update then
 * moves the projectile, advances its clock LT, gives EffectBeforeDestroying a turn and, on
 * arrival, calls DealDamage and destroys the object. The homing kinds share this flight and differ
 * only in the hooks they override. Pellets have no target: they sweep a sphere along a straight
 * line and remember what they have already touched.
 */
#include "battle/projectile.h"

#include <cmath>

#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/hero.h"
#include "battle/iunit.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "engine/world.h"

namespace qb {

// ---------------------------------------------------------------- Projectile

void Projectile::Init(IUnit* target, float flightTime, EntityParameters* attacker, bool crit) {
    isCrit = crit;
    targetEnemy = target;
    timeToTarget = flightTime;
    // The target must be set before this call, because ProjectileManacula reads its unit type
    // here.
    SetProjectileParameters(attacker);
    if (ctx_ && ctx_->projectilesRoot) gameObject()->SetParent(ctx_->projectilesRoot);
    if (target) {
        engine::GameObject* self = gameObject();
        // A target destroyed in mid-flight takes the projectile with it.
        targetSubscription_ = target->OnDestroyed.Subscribe([self] { self->world().Destroy(self); });
    }
}

void Projectile::SetProjectileParameters(EntityParameters* attacker) {
    damage = attacker->dmg;
    critDamage = attacker->critDamage;
}

void Projectile::Update() {
    IUnit* target = targetEnemy.get();
    // A target that is dead but not yet destroyed holds the projectile where it is, clock
    // included, until OnDestroyed removes it.
    if (!target || !target->IsAlive()) return;
    float dt = time().deltaTime;
    engine::GameObject* go = gameObject();
    const engine::Vec3 targetPos = target->GetUnitPosition();
    const engine::Vec3 from = go->position();
    // Measured anew each frame because the target may move. With 6 units to go, a flight time of
    // 0.5 s and LT at 0.2, the speed is 6 / 0.3 = 20 units per second, so a 0.1 s frame steps 2
    // units. Once dt covers the time left, the step is at least d. The absolute value keeps the
    // step positive if the clock has passed the flight time.
    const float d = engine::Distance(from, targetPos);
    // The speed that lands the projectile exactly when its clock reaches the flight time.
    float step = std::fabs(d / (timeToTarget - LT)) * dt;
    go->SetPosition(engine::MoveTowards(from, targetPos, step));
    // Nothing below moves the projectile: where it now stands is read once.
    const engine::Vec3 at = go->position();
    go->LookAtHorizontal(targetPos, at);
    LT += dt;
    // Called after the clock advances and before the arrival test, so the hook also gets its turn
    // in the landing frame.
    EffectBeforeDestroying();
    if (engine::Distance(at, targetPos) <= 0.0001f) {
        DealDamage();
        // The handler holds a plain pointer to this object, so it is dropped before the object
        // goes.
        targetSubscription_.Reset();
        world().Destroy(go);
    }
}

void Projectile::DealDamage() {
    if (auto* t = targetEnemy.get()) t->Damage(damage, isCrit, critDamage);
}

// ---------------------------------------------------------------- kinds

void ProjectilePyroman::SetProjectileParameters(EntityParameters* attacker) {
    Projectile::SetProjectileParameters(attacker);
    dotTime = attacker->dotTime;
    dotTicks = attacker->dotTicks;
    // A template without a hero leaves the default set in the class.
    if (attacker->objectTemplate && attacker->objectTemplate->hero) hero = *attacker->objectTemplate->hero;
}

void ProjectilePyroman::DealDamage() {
    // The burn replaces the direct hit: the damage goes into it and critDamage plays no part.
    if (auto* t = targetEnemy.get()) t->DamageOverTime(damage, dotTime, dotTicks, hero, isCrit);
}

void ProjectileFreezer::SetProjectileParameters(EntityParameters* attacker) {
    Projectile::SetProjectileParameters(attacker);
    debuffDuration = attacker->debuffDuration;
    debuffPower = attacker->debuffPower;
    if (attacker->objectTemplate && attacker->objectTemplate->hero) hero = *attacker->objectTemplate->hero;
}

void ProjectileFreezer::DealDamage() {
    if (auto* t = targetEnemy.get()) {
        t->Damage(damage, isCrit, critDamage);
        t->Debuff(debuffDuration, debuffPower, hero);
    }
}

void ProjectileManacula::SetProjectileParameters(EntityParameters* attacker) {
    Projectile::SetProjectileParameters(attacker);
    // Requires an attacker with unitsOptions set; the bomber has the same precondition.
    manacula_manaDrainChance = attacker->unitsOptions->manacula_manaDrainChance;
    manacula_manaDrainCount = attacker->unitsOptions->manacula_manaDrainCount;
    if (attacker->objectTemplate && attacker->objectTemplate->hero) hero = *attacker->objectTemplate->hero;
    // An attacker without a Hero component drains as level 1.
    if (auto* h = attacker->gameObject()->GetComponent<Hero>()) currentHeroLevel = h->mergeLevel;
    myTeam = attacker->team;
    if (auto* t = targetEnemy.get()) enemyUnitType = t->MyUnitType();
}

void ProjectileManacula::DealDamage() {
    IUnit* t = targetEnemy.get();
    if (!t) return;
    // Read before the hit, which may kill the target; the mana drop is shown at this spot.
    engine::Vec3 at = t->GetUnitPosition();
    t->Damage(damage, isCrit, critDamage);
    // Buildings take the hit but yield no mana.
    if (enemyUnitType != UnitType::Unit) return;
    if (world().random.Range(0.0f, 1.0f) <= manacula_manaDrainChance) {
        // The fraction is cut off: level 3 with a count of 0.5 gives 1.5, so 1 mana.
        int m = int(currentHeroLevel * manacula_manaDrainCount);
        if (MatchEconomy* economy = ctx_->economy) {
            economy->AddMana(m, Other(myTeam));  // credited to the drainer's own side
            if (myTeam == Team::blue) economy->ShowManaDrop(at, m, Team::red);
        }
    }
}

void ProjectileBomber::SetProjectileParameters(EntityParameters* attacker) {
    Projectile::SetProjectileParameters(attacker);
    // The push is directed from where the attacker stood at launch, not from the centre of the
    // blast.
    damagerPosition = attacker->gameObject()->position();
    myTeam = attacker->team;
    bomber_bomb_radius = attacker->unitsOptions->bomber_bomb_radius;
    bomber_pushDistance = attacker->unitsOptions->bomber_pushDistance;
}

void ProjectileBomber::EffectBeforeDestroying() {
    // The explosion starts in the last tenth of the flight, after 0.9 s of a 1 s flight, and the
    // flag keeps later frames from spawning another.
    if (explosionEmited || LT <= 0.9f * timeToTarget) return;
    explosionEmited = true;
    if (explosion) {
        engine::GameObject* go = gameObject();
        SpawnTemplate(*ctx_, world(), *explosion, go->position(), go->yaw(), nullptr);
    }
}

void ProjectileBomber::DealDamage() {
    IUnit* t = targetEnemy.get();
    FieldLists* field = ctx_->field;
    if (!t || !field) return;
    engine::Vec3 center = t->GetUnitPosition();
    affectedEnemiesList.clear();
    // Distance is taken to each entity's position, edge included, so a wide building counts only
    // if that point is within the radius.
    for (Unit* u : field->GetMyEnemies(myTeam))
        if (engine::Distance(u->GetUnitPosition(), center) <= bomber_bomb_radius)
            affectedEnemiesList.push_back(u);
    for (IUnit* s : field->GetEnemyMainTargets(myTeam))
        if (engine::Distance(s->GetUnitPosition(), center) <= bomber_bomb_radius)
            affectedEnemiesList.push_back(s);
    // Hits may kill and so shrink the lists above: work from the copy, and keep each entity alive
    // through weak references while the blast goes round.
    std::vector<engine::Ref<IUnit>> hit(affectedEnemiesList.begin(), affectedEnemiesList.end());
    for (auto& ref : hit) {
        IUnit* e = ref.get();
        // An empty reference is an entity destroyed by an earlier hit of this same blast.
        if (!e) continue;
        e->Damage(damage, isCrit, critDamage);
        // Everyone hit takes the full damage whatever the distance, but only units are pushed.
        if (e->MyUnitType() == UnitType::Unit && e->parameters)
            e->parameters->PushFrom(damagerPosition, bomber_pushDistance);
    }
}

// ---------------------------------------------------------------- pellets

void AdditionalProjectile::Init(const engine::Vec3& dir, EntityParameters* attacker, bool crit) {
    damage = attacker->dmg;
    critDamage = attacker->critDamage;
    // The attacker's radius serves as the speed. As a pellet lives for 1 s, a radius of 5 carries
    // it about 5 units.
    projectileSpeed = attacker->radius;
    direction = dir;
    isCrit = crit;
    LT = 0;
    targetLayers_ = LayerOf(Other(attacker->team));
    if (ctx_ && ctx_->projectilesRoot) gameObject()->SetParent(ctx_->projectilesRoot);
}

void AdditionalProjectile::Update() {
    engine::GameObject* go = gameObject();
    if (!(LT >= 0 && LT < LIFETIME)) {
        world().Destroy(go);
        return;
    }
    float dt = time().deltaTime;
    engine::Vec3 from = go->position();
    engine::Vec3 to = engine::MoveTowards(from, from + direction, projectileSpeed * dt);
    go->SetPosition(to);
    LT += dt;
    if (!ctx_) return;
    scratch_.clear();
    // Sweeping the whole step, not just testing its end, catches targets that a fast pellet would
    // jump over between frames.
    ctx_->physics.SweepSphere(from, to, colliderRadius_, scratch_, targetLayers_);
    for (engine::ColliderId id : scratch_) {
        // A pellet may overlap the same collider for several frames; the list limits it to one
        // hit.
        if (std::find(hit_.begin(), hit_.end(), id) != hit_.end()) continue;
        hit_.push_back(id);
        // Only combat entities count; anything else on these layers is flown through.
        auto* entity = static_cast<IUnit*>(ctx_->physics.User(id));
        if (entity) entity->Damage(damage, isCrit, critDamage);
    }
}

// ---------------------------------------------------------------- effects

void EffectLifeTime::Update() {
    LT += time().deltaTime;
    if (LT > effectLiveTime) world().Destroy(gameObject());
}

// ---------------------------------------------------------------- the classes by name

namespace {

template <typename T>
Projectile* Make(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate&) {
    return go->AddComponent<T>(&ctx);
}

// The bomber needs its own factory because it also takes an explosion template; an empty name
// means no explosion is spawned.
Projectile* MakeBomber(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) {
    return go->AddComponent<ProjectileBomber>(
        &ctx, tmpl.explosion.empty() ? nullptr : ctx.data->templates.Find(tmpl.explosion));
}

// Keep the plain Projectile first: the spawner falls back on the first entry when a name is not
// found.
const NamedClass<Projectile> kProjectileClasses[] = {
    {"Projectile", Make<Projectile>},
    {"ProjectilePyroman", Make<ProjectilePyroman>},
    {"ProjectileFreezer", Make<ProjectileFreezer>},
    {"ProjectileManacula", Make<ProjectileManacula>},
    {"ProjectileBomber", MakeBomber},
    {"ProjectileHealer", Make<ProjectileHealer>},
};

}  // namespace

std::span<const NamedClass<Projectile>> ProjectileClasses() {
    return kProjectileClasses;
}

}  // namespace qb
