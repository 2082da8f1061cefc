// The combat values of one entity (hero, wave unit, tower or gates) and everything that changes
// them: hits, critical hits, burns, freezes, heals, pushes and death. The red side's handicaps
// and the player's meta bonuses are applied here too.
#pragma once

#include <vector>

#include "battle/battle_context.h"
#include "config/battle_options.h"
#include "config/templates.h"
#include "engine/game_object.h"

namespace qb {

class IUnit;

class EntityParameters : public engine::Component {
public:
    EntityParameters(BattleContext* ctx, const ObjectTemplate* tmpl, const UnitsOptions* options, Team team);

    // (The fields every frame reads, of this entity and of the ones it fights, come first, so
    // they share one cache line.)
    bool isAlive = true;
    Team team = Team::blue;
    Faction faction = Faction::White;
    float hp = 0;
    float dmg = 0;
    float attackSpeed = 0;
    float radius = 0;
    int mana = 0;
    float critChance = 0;
    float critDamage = 0;
    float movementSpeed = 0;
    int dotTime = 0;
    int dotTicks = 0;
    float debuffDuration = 0;
    float debuffPower = 0;
    float metaLevel = 0;
    const UnitsOptions* unitsOptions = nullptr;
    float backupHp = 0;
    float currentDmg = 0;
    float currentTicks = 0;
    float backupAttackSpeed = 0;
    bool isFreezed = false;
    bool isBurned = false;
    // The looks the front end shows: burning, frozen, healed for a second, dying. The first three
    // last for a span of the battle clock, so what is left of each is worked out when somebody
    // asks, instead of every entity counting it down every frame.
    float dotAnimationTime() const { return LookLeft(burnLookEnds_); }
    float debuffAnimationTime() const { return LookLeft(coldLookEnds_); }
    float healAnimationTime() const { return LookLeft(healLookEnds_); }
    bool fireParticles() const { return dotAnimationTime() > 0; }
    bool coldParticles() const { return debuffAnimationTime() > 0; }
    bool soulUpParticles = false;

    const ObjectTemplate* objectTemplate = nullptr;
    IUnit* unit = nullptr;  // the entity's face, set by whoever builds the entity

    void Awake() override;
    void Start() override;

    void ChangeParametersFromMeta(const std::vector<ParametersValue>& values);
    // Wave growth: the wave number and the side's castle level at spawn.
    void ChangeUnitsParameters(float waveNum, int castleLevel, const UpgradeOptions& upgrades);
    void GetDamage(float damage, bool isCrit, float dealerCritDamage);
    void GetDamageOverTime(float damage, int duration, int ticks, Heroes dealer, bool isCrit);
    void Debuff(float duration, float power, Heroes dealer);
    void GetHP(float amount);
    void KillEntity();
    void PushFrom(const engine::Vec3& point, float distance);
    void AddRadiusDelta(float delta);
    void HealAnim();

    bool IsUnit() const;
    BattleContext* context() const { return ctx_; }

private:
    engine::Routine DotRoutine(float damage, int duration, int ticks, bool isCrit);
    engine::Routine FreezeRoutine(float duration, float power);
    void ShowHp(float amount, bool isCrit, bool isHeal);
    // The battle-clock time a look that starts now and lasts `seconds` ends at, and what is left
    // of a look that ends at `ends`.
    double LookEnds(float seconds) const;
    float LookLeft(double ends) const;

    double burnLookEnds_ = 0, coldLookEnds_ = 0, healLookEnds_ = 0;

    BattleContext* ctx_;
};

// The red side's handicap factors for an entity, from the player's progress.
struct RedHandicap {
    float hp = 1, dmg = 1;
    bool buildingHp500 = false;
};

// The faction of the last catalogue entry of the hero; White when none.
Faction GetFactionByHero(const std::vector<HeroesTransforms>& catalogue, Heroes hero);

RedHandicap RedSideHandicap(bool tutorialFinished, bool isUnit, int fightCount, int loseStreak);

}  // namespace qb
