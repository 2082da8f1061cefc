// A hero on the field: a unit that knows its kind, rarity, merge level, card level and the board
// row it was released from, and turns them into its combat values when it enters play. The kinds
// with an ability of their own derive from Hero: the berserker's rage, the healer's scan and the
// orb master's orbs. The deployment blow of the giant and the mana drainer lives in Hero itself,
// keyed by kind, because those two differ from the others only by it.
#pragma once

#include <string>
#include <vector>

#include "battle/battle_context.h"
#include "battle/class_table.h"
#include "config/battle_options.h"
#include "config/battle_types.h"
#include "config/templates.h"
#include "engine/game_object.h"

namespace qb {

class EntityParameters;
class Unit;
class Orb;

class Hero : public engine::Component {
public:
    explicit Hero(BattleContext* ctx) : ctx_(ctx) {}
    Heroes hero = Heroes::Tank;
    Rarity rarity = Rarity::Common;
    float mergeLevel = 1;
    int heroLevel = 1;
    int slotRow = 0;
    EntityParameters* parameters = nullptr;
    const ObjectTemplate* placingEffect = nullptr;
    const UpgradesByRowOptions* rowsUpgrades = nullptr;
    // The row image the health display shows on its power-up badge (empty for an unknown row).
    std::string rowSprite;

    void Start() override;

    // The blow a hero that is not Common deals once as it lands on the field.
    void UserHeroPlacingAbility();
    // Grows damage and hit points by the kind's growth table up to the card level.
    void ChangeBaseParametersByLevel(int level);
    // Live enemy units within `radius` of the hero, copied so the caller may kill them.
    std::vector<Unit*> FindEnemyInRadius(float radius) const;

    virtual void NoProjectilesAbility() {}
    virtual void AuraAbility() {}

    // One merge step of the hit points: x 3.1290076, kept in tens, halves to the even ten.
    static float MergeHpStep(float hp);

protected:
    bool MatchIsOver() const;
    BattleContext* ctx_;

private:
    void PlacingBlow(float radius, float damagePerLevel);
};

// Attacks faster the more hit points it has lost.
class Berserker : public Hero {
public:
    using Hero::Hero;
    // Rage particles per second the front end emits.
    float rageEmission = 0;
    void Update() override;
};

// The blast and the push come from its projectile; the class exists so templates can name it.
class Bomber : public Hero {
public:
    using Hero::Hero;
};

// Heals the weakest hurt ally in reach every few seconds, never itself.
class Healer : public Hero {
public:
    using Hero::Hero;
    void NoProjectilesAbility() override;
    // One scan: heals the weakest ally in reach when it is hurt and not the healer. Returns it.
    Unit* HealWeakestAlly();

private:
    engine::Routine ScanLoop();
};

// Up to three orbs circle it and hurt the enemy units they touch.
class OrbMaster : public Hero {
public:
    static constexpr int kMaxOrbs = 3;
    using Hero::Hero;
    const ObjectTemplate* orb = nullptr;
    std::vector<Orb*> orbs;
    float timeFromInit = 0;
    float period = 0;

    void AuraAbility() override;
    void Update() override;
    void CreateOrb();
};

class Orb : public engine::Component {
public:
    static constexpr float kOrbitRadius = 2;
    static constexpr float kTouchDistance = 0.5f;
    OrbMaster* owner = nullptr;
    float lifeTime = 0;
    float orbSpeed = 0;  // radians per second
    float damage = 0;
    float startAngle = 0;  // radians
    void Update() override;
};

// The hero classes by the name data gives them; a kind's class (config/hero_kinds.h) is one of these.
std::span<const NamedClass<Hero>> HeroClasses();

}  // namespace qb
