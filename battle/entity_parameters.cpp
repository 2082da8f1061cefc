/*
 * Fills an entity's combat values from its UnitsOptions, then moves them through hits, burns,
 * freezes, heals, wave growth and death. Awake copies the options and scales the red side, and
 * Start then saves the attack speed that a freeze restores. Hits and burn ticks that use up the hp
 * end in KillEntity, which acts once per entity. Burns and freezes run as routines over several
 * frames and share their flags and counters with the calls that start them.
 */
#include "battle/entity_parameters.h"

#include <algorithm>
#include <cmath>

#include "battle/game_manager.h"
#include "battle/iunit.h"
#include "battle/unit.h"
#include "battle/unit_nav_mesh.h"
#include "engine/world.h"

namespace qb {

Faction GetFactionByHero(const std::vector<HeroesTransforms>& catalogue, Heroes hero) {
    Faction f = Faction::White;
    for (const auto& e : catalogue)
        if (e.hero == hero) f = e.faction;
    return f;
}

RedHandicap RedSideHandicap(bool tutorialFinished, bool isUnit, int fightCount, int loseStreak) {
    RedHandicap h;
    if (tutorialFinished) {
        if (isUnit && fightCount == 3) {
            h.hp *= 0.8f;
            h.dmg *= 0.6f;
        }
        if (loseStreak >= 3 && loseStreak <= 8)
            h.dmg *= 1.0f - 0.1f * float(loseStreak - 2);
        else if (loseStreak >= 9)
            h.dmg *= 0.4f;
    } else if (isUnit) {
        h.hp *= 0.4f;
        h.dmg *= 0.5f;
    } else {
        h.buildingHp500 = true;
    }
    return h;
}

EntityParameters::EntityParameters(BattleContext* ctx, const ObjectTemplate* tmpl,
                                   const UnitsOptions* options, Team t)
    : team(t), unitsOptions(options), objectTemplate(tmpl), ctx_(ctx) {}

bool EntityParameters::IsUnit() const {
    return objectTemplate &&
           (objectTemplate->kind == TemplateKind::Hero || objectTemplate->kind == TemplateKind::Unit);
}

void EntityParameters::Awake() {
    faction = Faction::White;
    if (objectTemplate && objectTemplate->hero && ctx_ && ctx_->data)
        faction = GetFactionByHero(ctx_->data->gameOptions.allHeroesTransforms, *objectTemplate->hero);

    const UnitsOptions& o = *unitsOptions;
    hp = o.hp;
    dmg = o.dmg;
    attackSpeed = o.attackSpeed;
    radius = o.radius;
    mana = o.droppedMana;
    critChance = o.critChance;
    critDamage = o.critDamage;
    dotTime = o.pyroman_DotTime;
    dotTicks = o.pyroman_DotTicks;
    debuffDuration = o.freezer_debuffDuration;
    debuffPower = o.freezer_debuffPower;
    movementSpeed = o.movementSpeed;
    metaLevel = o.metaLevel;

    if (team == Team::red) {
        const MatchSetup none;
        const MatchSetup& setup = ctx_ ? ctx_->setup : none;
        RedHandicap h =
            RedSideHandicap(!ctx_ || ctx_->TutorialFinished(), IsUnit(), setup.fightCount, setup.loseStreak);
        hp *= h.hp;
        dmg *= h.dmg;
        if (h.buildingHp500) hp = 500;
    }
    // Taken after the handicap, because GetHP heals up to this value: a red building set to 500
    // gets 500 as its limit.
    backupHp = hp;
}

void EntityParameters::Start() {
    soulUpParticles = false;
    backupAttackSpeed = attackSpeed;
}

double EntityParameters::LookEnds(float seconds) const {
    return time().time + double(seconds);
}

float EntityParameters::LookLeft(double ends) const {
    const double now = time().time;
    return ends > now ? float(ends - now) : 0.0f;
}

void EntityParameters::HealAnim() {
    healLookEnds_ = LookEnds(1);
}

namespace {
// The value in `list` of the bonus the faction's heroes take (the last factionInfo entry of the
// faction names it; MaxMergeLevel when none); 0 when the list holds none of it.
float FactionBonus(const std::vector<FactionInfo>& factions, Faction faction,
                   const std::vector<ParametersValue>& list) {
    Params p = Params::MaxMergeLevel;
    for (const auto& fi : factions)
        if (fi.faction == faction) p = fi.parameter;
    for (const auto& pv : list)
        if (pv.type == p) return pv.value;
    return 0;
}
}  // namespace

void EntityParameters::ChangeParametersFromMeta(const std::vector<ParametersValue>& values) {
    // The White faction's parameter raises all damage; each faction's own raises its criticals.
    static const std::vector<FactionInfo> kNone;
    const std::vector<FactionInfo>& factions = ctx_ ? ctx_->setup.factionInfo : kNone;
    // Both are percentages: 20 multiplies by 1.2, and a second call would compound. For a White
    // entity the two lookups give the same number, which then raises both values.
    float a = FactionBonus(factions, Faction::White, values);
    float f = FactionBonus(factions, faction, values);
    dmg *= 1 + a / 100;
    critDamage *= 1 + f / 100;
}

// Starts again from the options, so repeated calls do not pile up, and a meta damage bonus lasts
// only if it is applied afterwards.
void EntityParameters::ChangeUnitsParameters(float waveNum, int castleLevel, const UpgradeOptions& up) {
    const UnitsOptions& o = *unitsOptions;
    // Wave 1 adds nothing, wave 4 adds three steps, wave 15 and later fourteen. Castle level 1
    // makes levelPow 0, so both powers are 1.
    int k = std::clamp(int(waveNum), 1, 15) - 1;
    float levelPow = float(castleLevel - 1);
    hp = o.hp + up.WaveHpByTimesAdd * float(k);
    dmg = (o.dmg + up.WaveDmgByTimesAdd * float(k)) * std::pow(up.WaveDmgCoef, levelPow);
    attackSpeed = (o.attackSpeed + up.WaveAttackSpeedByTimesAdd * float(k)) *
                  std::pow(up.WaveAttackSpeedCoef, levelPow);
    backupHp = hp;
    ShowHp(0, false, false);
}

void EntityParameters::ShowHp(float amount, bool isCrit, bool isHeal) {
    if (ctx_) ctx_->feedback.onHpChanged.Invoke(this, amount, isCrit, isHeal);
}

void EntityParameters::GetDamage(float damage, bool isCrit, float dealerCritDamage) {
    if (isCrit) {
        damage *= 1 + dealerCritDamage / 100;
        if (GameManager* game = ctx_ ? ctx_->game : nullptr; IsUnit() && game)
            game->ShowCriticalHitText(gameObject()->position());
    }
    // A killing hit is neither subtracted nor shown: hp keeps its last positive value and
    // KillEntity takes over.
    if (hp - damage > 0) {
        hp -= damage;
        ShowHp(damage, isCrit, false);
    } else {
        KillEntity();
    }
}

void EntityParameters::GetDamageOverTime(float damage, int duration, int ticks, Heroes, bool isCrit) {
    if (isCrit) {
        damage *= 2;
        if (GameManager* game = ctx_ ? ctx_->game : nullptr; IsUnit() && game)
            game->ShowCriticalHitText(gameObject()->position());
    }
    currentDmg = 0;
    currentTicks = 0;
    burnLookEnds_ = LookEnds(float(duration));
    isBurned = true;
    if (gameObject()->activeInHierarchy()) StartRoutine(DotRoutine(damage, duration, ticks, isCrit));
}

engine::Routine EntityParameters::DotRoutine(float damage, int duration, int ticks, bool isCrit) {
    // Every burn on this entity shares currentTicks, and a new burn resets it, so an older burn
    // keeps ticking alongside a renewed one.
    for (;;) {
        // Damage 30 over 3 seconds in 6 ticks takes 5 hp every 0.5 seconds, the first before any
        // wait. With 0 ticks this test fails at once, so nothing is divided by zero.
        if (currentTicks < float(ticks)) {
            currentTicks += 1;
            float perTick = damage / float(ticks);
            currentDmg += perTick;
            hp -= perTick;
            ShowHp(perTick, isCrit, false);
            // Later ticks can find hp at or below zero again; KillEntity ignores the repeats.
            if (hp <= 0) KillEntity();
            co_await engine::WaitForSeconds(double(duration) / double(ticks));
        } else {
            isBurned = false;
            co_return;
        }
    }
}

void EntityParameters::Debuff(float duration, float power, Heroes dealer) {
    coldLookEnds_ = LookEnds(duration);
    // One freeze runs at a time, since a second routine would multiply the slowed attackSpeed by
    // power again. A further hit while frozen renews the cold look but not the slow.
    if (dealer == Heroes::Freezer && !isFreezed) {
        isFreezed = true;
        if (gameObject()->activeInHierarchy()) StartRoutine(FreezeRoutine(duration, power));
    }
}

engine::Routine EntityParameters::FreezeRoutine(float duration, float power) {
    attackSpeed *= power;
    float elapsed = 0;
    while (elapsed <= duration) {
        co_await engine::NextFrame{};
        elapsed += time().deltaTime;
    }
    // Puts back Start's copy, as dividing by power would not work for a power of 0. Other changes
    // to attackSpeed during the freeze are lost.
    attackSpeed = backupAttackSpeed;
    isFreezed = false;
}

void EntityParameters::GetHP(float amount) {
    HealAnim();
    // At 90 of 100, a heal of 30 stops at 100, yet the full 30 is reported.
    hp = std::min(backupHp, hp + amount);
    ShowHp(amount, false, true);
}

void EntityParameters::KillEntity() {
    if (!isAlive) return;
    // Cleared before the listeners run, so damage dealt from inside onDeath cannot start a second
    // death.
    isAlive = false;
    if (ctx_) ctx_->feedback.onDeath.Invoke(this);
    MatchEconomy* economy = ctx_ ? ctx_->economy : nullptr;
    const std::string& tag = gameObject()->tag;
    if (tag == "Unit") {
        if (economy) {
            economy->AddMana(mana, team);
            economy->ShowManaDrop(gameObject()->position(), mana, team);
        }
        soulUpParticles = true;
        if (auto* u = dynamic_cast<Unit*>(unit)) u->ChangeAliveStatus(false);
    } else if (tag == "Tower" || tag == "Gates") {
        // GetDamage leaves the last positive hp in place, and GatesHp can still find the gates
        // while the match is being ended, so the zero is written here.
        if (tag == "Gates") hp = 0;
        if (unit) unit->OnDestroyed.Invoke();
        // Comes after OnDestroyed because this call destroys the structure's object.
        if (FieldLists* field = ctx_ ? ctx_->field : nullptr) field->RemoveMainTargetsFromList(unit);
    }
}

void EntityParameters::PushFrom(const engine::Vec3& point, float distance) {
    engine::Vec3 pos = gameObject()->position();
    // d points towards the source and the push goes along -d. Only its x and z are used, so the
    // entity keeps its height.
    engine::Vec3 d = (point - pos).Normalized();
    float length = distance;
    if (ctx_) {
        if (auto hit = ctx_->physics.Raycast(pos, -d, distance, "Restriction")) length = hit->distance;
    }
    engine::Vec3 moved = pos + engine::Vec3{-d.x, 0, -d.z} * length;
    gameObject()->SetPosition(moved);
    // Without this, UnitsGrid could answer with the old position for the rest of the frame.
    if (FieldLists* field = ctx_ ? ctx_->field : nullptr) field->NoteUnitMoved();
    if (auto* walker = gameObject()->GetComponent<UnitNavMesh>()) walker->Warp(moved);
}

void EntityParameters::AddRadiusDelta(float delta) {
    radius += delta;
}

}  // namespace qb
