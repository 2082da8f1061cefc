// The face every combat entity (units, towers, gates) shows to attackers and projectiles.
#pragma once

#include "battle/entity_parameters.h"
#include "config/battle_types.h"
#include "engine/event.h"
#include "engine/game_object.h"

namespace qb {

class FieldLists;
class MatchState;

class IUnit : public engine::Component {
public:
    // Raised when the entity dies or falls; projectiles aimed at it listen.
    engine::Event<> OnDestroyed;

    // (Inline: walkers, towers and projectiles ask it of their targets many times a frame.)
    bool IsAlive() const { return parameters && parameters->isAlive; }
    engine::Vec3 GetUnitPosition() const { return gameObject()->position(); }
    UnitType MyUnitType() const { return myUnitType; }
    virtual void Damage(float damage, bool isCrit, float critDamage);
    virtual void DamageOverTime(float damage, int duration, int ticks, Heroes dealer, bool isCrit);
    virtual void Debuff(float duration, float power, Heroes dealer);

    Team team() const { return parameters ? parameters->team : Team::blue; }

    // The battle's match state and field lists (ctx.match, ctx.field; none outside a battle).
    const MatchState* match = nullptr;
    FieldLists* field = nullptr;
    EntityParameters* parameters = nullptr;
    UnitType myUnitType = UnitType::Unit;
};

}  // namespace qb
