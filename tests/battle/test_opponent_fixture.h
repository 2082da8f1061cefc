// Hero kinds added to a small battle built in code, for the power model, the opponent's deck and
// the opponent itself: each kind gets its combat record, a blue and a red template and a
// catalogue entry.
#pragma once

#include <string>

#include "battle/opponent/ai_default.h"
#include "battle_fixture.h"

namespace qb::testing {

struct HeroKind {
    Heroes hero;
    Role role;
    float hp, dmg, attackSpeed;
    int availableForAiRating = 0;
};

inline void AddHeroKind(BattleData& d, const HeroKind& k) {
    const std::string name(EnumName(k.hero));
    UnitsOptions o = Options("Units/" + name, k.hp, k.dmg, k.attackSpeed, 1.5f, 2);
    d.unitsOptions[o.name] = o;
    for (Team team : {Team::blue, Team::red}) {
        ObjectTemplate t =
            Template(name + (team == Team::blue ? "Blue" : "Red"), TemplateKind::Hero, team, o.name, "Arrow");
        t.hero = k.hero;
        d.templates.templates[t.name] = t;
    }
    HeroesTransforms h;
    h.hero = k.hero;
    h.heroTransformBlue = name + "Blue";
    h.heroTransformRed = name + "Red";
    h.unitOptions = o.name;
    h.heroRole = k.role;
    h.availableForAiRating = k.availableForAiRating;
    d.gameOptions.allHeroesTransforms.push_back(h);
}

// Growth of `level` for each card level 1..`highest` of the kind: +`damage` and +`hp` per level.
inline void AddGrowth(BattleData& d, Heroes hero, int highest, float damage, float hp) {
    HeroesUpgrade u;
    u.hero = hero;
    for (int level = 1; level <= highest; ++level) u.parameters.push_back({level, damage, hp});
    d.heroParametersByUpgradeOptions.heroUpgrades.push_back(u);
}

// The small battle with a tank and a ranger on both sides; the base deck is those two kinds, and
// with no patterns the opponent always plays it.
inline BattleData OpponentBattleData() {
    BattleData d = SmallBattleData();
    AddHeroKind(d, {Heroes::Tank, Role::Tank, 300, 10, 1});
    AddHeroKind(d, {Heroes::Ranger, Role::RangeDamager, 100, 20, 1.5f});
    d.gameOptions.aiBaseDeck = {{Heroes::Tank, 1}, {Heroes::Ranger, 1}};
    return d;
}

inline AIDefault& Opponent(BattleFixture& f) {
    return *dynamic_cast<AIDefault*>(f.game().peers.opponent);
}

}  // namespace qb::testing
