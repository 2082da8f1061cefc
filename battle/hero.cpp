#include "battle/hero.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "battle/entity_parameters.h"
#include "battle/field_lists.h"
#include "battle/match_state.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "battle/unit_nav_mesh.h"
#include "engine/log.h"
#include "engine/world.h"

namespace qb {

// ---------------------------------------------------------------- Hero

float Hero::MergeHpStep(float hp) {
    // nearbyint follows the default rounding mode, which sends a half to the even integer: the
    // same rounding the growth sheet was balanced with.
    return 10.0f * std::nearbyint(hp * 3.1290076f / 10.0f);
}

bool Hero::MatchIsOver() const {
    const MatchState* match = ctx_->match;
    return !match || match->GameIsOver();
}

void Hero::ChangeBaseParametersByLevel(int level) {
    if (!ctx_ || !ctx_->data || !parameters) return;
    const HeroesUpgrade* upgrade = nullptr;
    for (const auto& u : ctx_->data->heroParametersByUpgradeOptions.heroUpgrades)
        if (u.hero == hero) {
            upgrade = &u;
            break;
        }
    if (!upgrade) return;
    // For every level 0..level the first entry of that level counts. Walking the entries
    // rather than the levels keeps this bounded whatever card level a caller hands in.
    float dmgSum = 0, hpSum = 0;
    std::vector<int> counted;
    for (const auto& p : upgrade->parameters) {
        if (p.level < 0 || p.level > level) continue;
        if (std::find(counted.begin(), counted.end(), p.level) != counted.end()) continue;
        counted.push_back(p.level);
        dmgSum += p.damageDelta;
        hpSum += p.hpDelta;
    }
    parameters->dmg += dmgSum;
    parameters->hp += hpSum;
}

void Hero::Start() {
    if (!parameters) return;
    const float m = mergeLevel;
    EntityParameters& p = *parameters;

    // Each board row lends one bonus; the third row's also carries the walking speed.
    float a = 1, b = 1, c = 1;
    if (rowsUpgrades) {
        const RowUpgrades& r = rowsUpgrades->rowUpgrades;
        if (slotRow == 0) a = r.addDmgCoefFirstRow;
        if (slotRow == 1) b = r.addHpCoefSecondRow;
        if (slotRow == 2) c = r.addAttackSpeedCoefThirdRow;
    }
    // Card level growth from the collection.
    ChangeBaseParametersByLevel(heroLevel);
    // Merge level growth and the row bonus.
    p.attackSpeed = c * p.attackSpeed + (m - 1) * 0.5f;
    p.movementSpeed = c * p.movementSpeed;
    p.dmg = a * (p.dmg + (m - 1) * 10);
    // Every merge level above the first multiplies the hit points, kept in tens each time.
    for (int k = 1; m > float(k); ++k) p.hp = MergeHpStep(p.hp);
    p.hp = b * p.hp;
    // Show the hit points; the walker takes the new speed.
    if (ctx_) ctx_->feedback.onHpChanged.Invoke(parameters, 0, false, false);
    if (auto* walker = gameObject()->GetComponent<UnitNavMesh>()) walker->SetSpeed(p.movementSpeed);
    // The kind's own ability.
    NoProjectilesAbility();
    AuraAbility();
    // The grown hit points are the new maximum. Only they are re-based: the attack speed a
    // freeze restores stays the one the parameters recorded on entering play, before the merge
    // and row growth, so a frozen hero keeps its base speed afterwards.
    p.backupHp = p.hp;
    // The row image of the health display.
    rowSprite.clear();
    if (rowsUpgrades && slotRow >= 0 && slotRow < int(rowsUpgrades->rowSprites.spitesForRow.size()))
        rowSprite = rowsUpgrades->rowSprites.spitesForRow[slotRow];
}

std::vector<Unit*> Hero::FindEnemyInRadius(float radius) const {
    std::vector<Unit*> found;
    FieldLists* field = ctx_->field;
    if (!field || !parameters) return found;
    const engine::Vec3 at = gameObject()->position();
    for (Unit* u : field->GetMyEnemies(parameters->team))
        if (u->IsAlive() && engine::Distance(at, u->GetUnitPosition()) <= radius) found.push_back(u);
    return found;
}

void Hero::PlacingBlow(float radius, float damagePerLevel) {
    if (placingEffect && ctx_) {
        // The ring is only a look: sized to the blow's reach, gone after its own lifetime.
        engine::GameObject* ring =
            SpawnTemplate(*ctx_, world(), *placingEffect, gameObject()->position(), 0, nullptr, std::nullopt);
        ring->transform.localScale = {radius, 1, radius};
    }
    // Only units are hit: the blow never reaches towers or gates.
    for (Unit* u : FindEnemyInRadius(radius))
        if (u->parameters) u->parameters->GetDamage(damagePerLevel * mergeLevel, false, 0);
}

void Hero::UserHeroPlacingAbility() {
    if (!parameters || !parameters->unitsOptions) return;
    const UnitsOptions& o = *parameters->unitsOptions;
    if (hero == Heroes::Giant)
        PlacingBlow(o.giant_placingAbilityRadius, o.giant_placingAbilityDmg);
    else if (hero == Heroes::Manacula)
        PlacingBlow(o.manacula_placingAbilityRadius, o.manacula_placingAbilityDmg);
}

// ---------------------------------------------------------------- Berserker

void Berserker::Update() {
    if (!parameters || !parameters->unitsOptions) return;
    const UnitsOptions& o = *parameters->unitsOptions;
    EntityParameters& p = *parameters;
    // At no hit points left the ratio is unbounded; the limit caps it anyway.
    float r = p.hp > 0 ? p.backupHp / p.hp : o.berserker_hpPartLimit;
    r = std::clamp(r, 1.0f, std::max(1.0f, o.berserker_hpPartLimit));
    p.attackSpeed = o.attackSpeed * (1 + o.berserker_attackSpeedCoef * (r - 1));
    rageEmission = (r - 1) * 30;
}

// ---------------------------------------------------------------- Healer

void Healer::NoProjectilesAbility() {
    StartRoutine(ScanLoop());
}

engine::Routine Healer::ScanLoop() {
    const float every =
        parameters && parameters->unitsOptions ? parameters->unitsOptions->healer_check_time : 2;
    for (;;) {
        HealWeakestAlly();
        co_await engine::WaitForSeconds(std::max(every, 0.0f));
    }
}

Unit* Healer::HealWeakestAlly() {
    FieldLists* field = ctx_->field;
    if (!field || !parameters || !parameters->unitsOptions) return nullptr;
    const UnitsOptions& o = *parameters->unitsOptions;
    const engine::Vec3 at = gameObject()->position();
    Unit* weakest = nullptr;
    for (Unit* u : field->GetMyAllies(parameters->team)) {
        if (engine::Distance(at, u->GetUnitPosition()) > o.healer_heal_distance) continue;
        if (!weakest || u->parameters->hp < weakest->parameters->hp) weakest = u;
    }
    // The weakest in reach being the healer itself means nobody is healed this time.
    if (!weakest || weakest->gameObject() == gameObject()) return nullptr;
    if (weakest->parameters->hp >= weakest->parameters->backupHp) return nullptr;
    engine::log::Debug("HEAL");
    weakest->parameters->GetHP(o.healer_heal_amount);
    return weakest;
}

// ---------------------------------------------------------------- OrbMaster

void OrbMaster::AuraAbility() {
    orbs.clear();
    CreateOrb();
    timeFromInit = 0;
    period = parameters && parameters->unitsOptions ? parameters->unitsOptions->secForNewOrb : 0;
}

void OrbMaster::Update() {
    timeFromInit += time().deltaTime;
    if (timeFromInit >= period && int(orbs.size()) < kMaxOrbs) {
        engine::log::Debug("NEW ORB ADDED");
        CreateOrb();
        timeFromInit = 0;
    }
}

void OrbMaster::CreateOrb() {
    // Never a fourth: the master's clock may call for one more than it may hold.
    if (int(orbs.size()) >= kMaxOrbs || !parameters || !parameters->unitsOptions) return;
    engine::GameObject* go = nullptr;
    if (orb && ctx_)
        go = SpawnTemplate(*ctx_, world(), *orb, gameObject()->position(), 0, gameObject(), parameters->team);
    else
        go = world().CreateObject("Orb", gameObject());
    Orb* o = go->GetComponent<Orb>();
    if (!o) o = go->AddComponent<Orb>();
    o->owner = this;
    o->orbSpeed = parameters->unitsOptions->orbSpeed;
    o->damage = parameters->unitsOptions->orbDamage;
    orbs.push_back(o);
    // Spread every orb evenly again around the circle.
    const int n = int(orbs.size());
    for (int k = 1; k <= n; ++k) {
        orbs[k - 1]->startAngle = float(k) * 2 * std::numbers::pi_v<float> / float(n);
        orbs[k - 1]->lifeTime = 0;
    }
}

// ---------------------------------------------------------------- Orb

void Orb::Update() {
    lifeTime += time().deltaTime;
    const float theta = startAngle + lifeTime * orbSpeed;
    gameObject()->transform.localPosition = {kOrbitRadius * std::cos(theta), 0,
                                             kOrbitRadius * std::sin(theta)};
    // An orb hurts whatever it touches on every frame it exists: while its master plays its
    // death, and on the frozen field after the result too. It goes with its master's body.
    if (!owner || !owner->parameters) return;
    BattleContext* ctx = owner->parameters->context();
    FieldLists* field = ctx ? ctx->field : nullptr;
    if (!field) return;
    const engine::Vec3 at = gameObject()->position();
    std::vector<Unit*> touched;
    for (Unit* u : field->GetMyEnemies(owner->parameters->team))
        if (engine::Distance(at, u->GetUnitPosition()) <= kTouchDistance) touched.push_back(u);
    for (Unit* u : touched)
        if (u->parameters) u->parameters->GetDamage(damage, false, 0);
}

// ---------------------------------------------------------------- the classes by name

namespace {

template <typename T>
Hero* Make(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate&) {
    return go->AddComponent<T>(&ctx);
}

Hero* MakeOrbMaster(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl) {
    auto* master = go->AddComponent<OrbMaster>(&ctx);
    master->orb = tmpl.orb.empty() ? nullptr : ctx.data->templates.Find(tmpl.orb);
    return master;
}

const NamedClass<Hero> kHeroClasses[] = {
    {"Hero", Make<Hero>},     {"Berserker", Make<Berserker>}, {"Bomber", Make<Bomber>},
    {"Healer", Make<Healer>}, {"OrbMaster", MakeOrbMaster},
};

}  // namespace

std::span<const NamedClass<Hero>> HeroClasses() {
    return kHeroClasses;
}

}  // namespace qb
