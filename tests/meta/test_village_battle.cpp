// What the village is worth in battle: the same deck released with and without a village, on the
// shipped data. Every hero's damage rises by the all-damage parameter (raised by citadel
// upgrades) and a hero's critical damage by its own faction's parameter (raised by that
// faction's houses), as percentages; the rival's heroes take nothing.
#include <gtest/gtest.h>

#include "battle/battle_scene.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/hero.h"
#include "config/meta_data.h"
#include "engine/assets.h"
#include "engine/world.h"
#include "meta/core/match_outcome.h"
#include "meta_fixture.h"
#include "village_fixture.h"

namespace qb {
namespace {

struct Released {
    float dmg = 0;
    float critDamage = 0;
};

// Releases one level-1 hero of each deck kind for the side and reads its combat values.
std::map<Heroes, Released> Release(const BattleData& data, Session& session, Team team) {
    BattleScene scene(data, 3);
    scene.ctx.setup = MatchSetupFor(session);
    std::string error;
    EXPECT_TRUE(scene.Build(&error)) << error;
    scene.Step();  // the match starts and takes its inputs
    std::map<Heroes, Released> out;
    float x = -3;
    for (const auto& h : session.meta.heroesForCore) {
        const HeroesTransforms* t = nullptr;
        for (const auto& e : data.gameOptions.allHeroesTransforms)
            if (e.hero == h.hero) t = &e;
        const ObjectTemplate* tmpl =
            data.templates.Find(team == Team::blue ? t->heroTransformBlue : t->heroTransformRed);
        engine::GameObject* go =
            scene.heroSpawnManager->HeroSpawn(*tmpl, {x, 0, team == Team::blue ? -4.0f : 4.0f}, 1, 1, team);
        x += 1.5f;
        auto* hero = go->GetComponent<Hero>();
        out[h.hero] = {hero->parameters->dmg, hero->parameters->critDamage};
    }
    return out;
}

TEST(VillageInBattle, TheSameDeckWithAVillageCarriesItsDamageAndCriticalMultipliers) {
    std::string error;
    auto battle = LoadShippedData(test::ShippedDataDir().string(), &error);
    ASSERT_TRUE(battle) << error;
    engine::AssetProvider assets(test::ShippedDataDir());
    DataErrors errors;
    auto meta = LoadMetaData(assets, errors);
    ASSERT_TRUE(meta);

    villagetest::VillageFixture f;
    f.s.meta.metaGameOptions = meta->metaGameOptions;
    f.s.meta.sceneOptions = meta->sceneOptions;
    f.s.meta.paramsValues = meta->sceneOptions.paramsValues;
    f.s.meta.fightCount = 5;
    // One hero of each of five factions.
    std::map<Faction, Heroes> byFaction;
    for (const auto& e : battle->gameOptions.allHeroesTransforms) byFaction.emplace(e.faction, e.hero);
    ASSERT_GE(byFaction.size(), 5u);
    for (const auto& [faction, hero] : byFaction)
        if (f.s.meta.heroesForCore.size() < 5) f.s.meta.heroesForCore.push_back({hero, 1});
    const auto without = Release(*battle, f.s, Team::blue);

    // The village: two Red houses placed from the citadel, one Green one, one citadel upgrade.
    f.Rebuild({});
    for (auto [faction, centre] : {std::pair{Faction::Red, engine::Vec3{2.5f, 0, 2.5f}},
                                   std::pair{Faction::Red, engine::Vec3{2.5f, 0, 5.5f}},
                                   std::pair{Faction::Green, engine::Vec3{5.5f, 0, 2.5f}}}) {
        f.ReadyHouse(faction);
        f.DropClaim(centre);
        ASSERT_TRUE(f.board.CanBuyHouse());
    }
    f.s.resources.ChangeValue(CurrencyType::currency_soft_buildings, 1e6f);
    f.s.meta.UpgradeCitadel();
    auto param = [&](Params p) { return f.s.meta.paramsValues[size_t(p)].value; };
    const float allDmg = param(Params::AllDmg);
    ASSERT_GT(allDmg, 0);
    ASSERT_GT(param(Params::RedCritDmg), 0);
    const auto with = Release(*battle, f.s, Team::blue);

    for (const auto& [hero, before] : without) {
        const Faction faction = GetFactionByHero(battle->gameOptions.allHeroesTransforms, hero);
        float crit = 0;
        if (faction == Faction::White)
            crit = allDmg;
        else if (faction == Faction::Red)
            crit = param(Params::RedCritDmg);
        else if (faction == Faction::Green)
            crit = param(Params::GreenCritDmg);
        const Released& after = with.at(hero);
        EXPECT_FLOAT_EQ(after.dmg, before.dmg * (1 + allDmg / 100)) << EnumName(hero);
        EXPECT_FLOAT_EQ(after.critDamage, before.critDamage * (1 + crit / 100)) << EnumName(hero);
        if (faction != Faction::Red && faction != Faction::Green && faction != Faction::White) {
            EXPECT_FLOAT_EQ(after.critDamage, before.critDamage) << EnumName(hero);
        }
    }
    // The rival's heroes take nothing from the player's village.
    const auto redWith = Release(*battle, f.s, Team::red);
    f.s.meta.paramsValues = meta->sceneOptions.paramsValues;
    const auto redWithout = Release(*battle, f.s, Team::red);
    for (const auto& [hero, r] : redWith) {
        EXPECT_FLOAT_EQ(r.dmg, redWithout.at(hero).dmg) << EnumName(hero);
        EXPECT_FLOAT_EQ(r.critDamage, redWithout.at(hero).critDamage) << EnumName(hero);
    }
}

}  // namespace
}  // namespace qb
