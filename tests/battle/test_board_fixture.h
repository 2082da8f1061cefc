// A small battle for the board, the deployer and the hero kinds, built in code: two gates, a red
// tower, a handful of hero kinds of both sides with plain numbers, no waves and no opponent, so a
// test decides everything that happens on the field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "battle/battle_scene.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/hero.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "battle_fixture.h"
#include "config/hero_kinds.h"
#include "engine/world.h"
#include "meta/core/match_outcome.h"
#include "meta/core/session.h"
#include "tutorial/battle_tutorial.h"

namespace qb::boardtest {

// The combat fixture's records, with a richer kill reward and every entity shooting arrows.
inline UnitsOptions HeroOptions(std::string name, float hp, float dmg, float attackSpeed, float radius,
                                float speed) {
    UnitsOptions o = testing::Options(std::move(name), hp, dmg, attackSpeed, radius, speed);
    o.droppedMana = 10;
    return o;
}

inline ObjectTemplate Entity(std::string name, TemplateKind kind, Team team, std::string options) {
    return testing::Template(std::move(name), kind, team, std::move(options), "Arrow");
}

// Hero kinds of the fixture and their rarities; their classes are the game's (config/hero_kinds.h).
struct KindSpec {
    Heroes hero;
    Rarity rarity;
};
inline const std::vector<KindSpec>& Kinds() {
    static const std::vector<KindSpec> kinds = {
        {Heroes::Tank, Rarity::Common},         {Heroes::Ranger, Rarity::Common},
        {Heroes::Giant, Rarity::Rare},          {Heroes::Manacula, Rarity::Mythic},
        {Heroes::Berserker, Rarity::Mythic},    {Heroes::Healer, Rarity::Rare},
        {Heroes::OrbMaster, Rarity::Legendary},
    };
    return kinds;
}

inline std::string Name(Heroes h, Team t) {
    return std::string(EnumName(h)) + (t == Team::blue ? "Blue" : "Red");
}

inline BattleData BoardBattleData() {
    BattleData d;
    for (const KindSpec& k : Kinds()) {
        UnitsOptions o = HeroOptions("Units/" + std::string(EnumName(k.hero)), 100, 20, 1, 1.5f, 2);
        o.giant_placingAbilityDmg = 30;
        o.giant_placingAbilityRadius = 3;
        o.manacula_placingAbilityDmg = 15;
        o.manacula_placingAbilityRadius = 2;
        o.orbDamage = 1;
        o.orbSpeed = 2;
        o.secForNewOrb = 1;
        o.healer_check_time = 1;
        o.healer_heal_distance = 3;
        o.healer_heal_amount = 25;
        d.unitsOptions[o.name] = o;
        HeroesTransforms entry;
        entry.hero = k.hero;
        entry.heroTransformBlue = Name(k.hero, Team::blue);
        entry.heroTransformRed = Name(k.hero, Team::red);
        entry.unitOptions = o.name;
        d.gameOptions.allHeroesTransforms.push_back(entry);
        for (Team team : {Team::blue, Team::red}) {
            ObjectTemplate t = Entity(Name(k.hero, team), TemplateKind::Hero, team, o.name);
            t.hero = k.hero;
            t.rarity = k.rarity;
            const HeroKind& kind = *FindHeroKind(HeroKinds(), k.hero);
            t.heroClass = kind.heroClass;
            t.unitClass = kind.unitClass;
            t.walker = kind.walker;
            t.weapon = kind.weapon;
            if (k.hero == Heroes::OrbMaster) t.orb = "Orb";
            if (k.hero == Heroes::Giant) t.placingEffect = "Ring";
            d.templates.templates[t.name] = t;
        }
    }
    d.unitsOptions["Units/Dummy"] = HeroOptions("Units/Dummy", 1000, 0, 1, 0, 0);
    d.unitsOptions["Units/Tower"] = HeroOptions("Units/Tower", 1000, 0, 1, 0, 0);
    d.unitsOptions["Units/Gates"] = HeroOptions("Units/Gates", 5000, 0, 1, 0, 0);
    for (Team team : {Team::blue, Team::red}) {
        std::string side = team == Team::blue ? "Blue" : "Red";
        d.templates.templates["Gates" + side] =
            Entity("Gates" + side, TemplateKind::Gates, team, "Units/Gates");
        d.templates.templates["Tower" + side] =
            Entity("Tower" + side, TemplateKind::Tower, team, "Units/Tower");
        d.templates.templates["Dummy" + side] =
            Entity("Dummy" + side, TemplateKind::Unit, team, "Units/Dummy");
    }
    ObjectTemplate arrow = Entity("Arrow", TemplateKind::Projectile, Team::blue, "");
    d.templates.templates["Arrow"] = arrow;
    d.templates.templates["Orb"] = Entity("Orb", TemplateKind::Orb, Team::blue, "");
    ObjectTemplate ring = Entity("Ring", TemplateKind::Effect, Team::blue, "");
    d.templates.templates["Ring"] = ring;

    d.upgradesByRowOptions.rowUpgrades = {1.5f, 2.0f, 1.25f, 9.0f};
    d.upgradesByRowOptions.rowSprites.spitesForRow = {"RowDamage", "RowHealth", "RowSpeed"};
    d.gameOptions.heroPrice = 50;
    d.gameOptions.startManaCount = 0;
    d.gameOptions.castleUpgradeCosts = {100, 200, 300, 400};
    d.gameOptions.aiBaseDeck = {{Heroes::Tank, 1}};

    BattleSceneData& s = d.scene;
    s.endsInTimer = 600;
    s.fieldHalfWidth = 8;
    s.fieldHalfLength = 14;
    s.mainTargetsBlue.push_back({"GatesBlue", {0, 0, -12.5f}, 0});
    s.mainTargetsRed.push_back({"GatesRed", {0, 0, 12.5f}, 180});
    s.mainTargetsRed.push_back({"TowerRed", {4.5f, 0, 9.5f}, 180});
    s.blueTeamCameraPos = {{0, 22, -24}, {0, 0, 0}, 50};
    return d;
}

// A running match over the data: the player's deck is `deck`, the match has started, and nothing
// moves on the field unless a test puts it there.
struct BoardFixture {
    explicit BoardFixture(std::vector<HeroesInfoForCore> deck = {{Heroes::Tank, 1}},
                          BattleData d = BoardBattleData(), uint64_t seed = 11)
        : data(std::move(d)) {
        session.tutorial.isTutorialFinished = true;
        session.meta.fightCount = 5;
        session.meta.heroesForCore = std::move(deck);
        scene = std::make_unique<BattleScene>(data, seed);
        scene->ctx.setup = MatchSetupFor(session);
        scene->ctx.host = &host;
        scene->ctx.guide = &guide;
        built = scene->Build(&buildError);
        // The computer opponent is not part of these tests.
        if (engine::GameObject* ai = world().Find("AIController")) ai->SetActive(false);
        game().peers.opponent = nullptr;
        game().peers.aiDeckManager = nullptr;
        scene->Step();
    }

    GameManager& game() { return *scene->game; }
    engine::World& world() { return scene->world; }
    UIHeroSpawner& board() { return *scene->board; }
    HeroSpawnManager& deployer() { return *scene->heroSpawnManager; }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) scene->Step();
    }
    void Seconds(double s) { Step(int(s * 60 + 0.5)); }

    // A card of the deck's first template of `hero` in slot `index` at `level`.
    UIHero* Card(int index, Heroes hero, int level = 1) {
        const ObjectTemplate* t = data.templates.Find(Name(hero, Team::blue));
        UIHero* card = board().InstantiateCard(board().SlotAt(index)->gameObject(), t);
        card->currentHeroMergeLevel = level;
        // The board list holds the card at its level too (its last entry is the card's).
        game().field().RemoveFromListByTransform(Team::blue, t);
        game().field().AddFieldUnit(Team::blue, {t, {}, level});
        return card;
    }
    // The screen point over a field point, as the window would report the pointer there.
    engine::Vec3 ScreenOf(const engine::Vec3& fieldPoint) {
        auto p = scene->ctx.camera.WorldToScreen(fieldPoint);
        return {p->x, p->y, 0};
    }
    void DragTo(UIHero& card, const engine::Vec3& screen, engine::GameObject* under) {
        card.OnBeginDrag(card.screenPosition);
        card.OnDrag(screen, under);
        card.OnEndDrag(screen, under);
    }
    // A hero released onto the field at a point of the blue half, as the deployer creates it.
    Hero* Deploy(Heroes hero, Team team, engine::Vec3 at, float mergeLevel = 1, int row = 0) {
        const ObjectTemplate* t = data.templates.Find(Name(hero, team));
        engine::GameObject* go = deployer().HeroSpawn(*t, at, mergeLevel, row, team);
        return go->GetComponent<Hero>();
    }
    // A standing target of `team` registered with the match.
    Unit* Dummy(Team team, engine::Vec3 at) {
        return testing::SpawnRegistered(*scene, data, team == Team::blue ? "DummyBlue" : "DummyRed", at,
                                        team);
    }

    BattleData data;
    Session session;
    SessionMatchHost host{session};
    TutorialBattleGuide guide{session.tutorial};
    std::unique_ptr<BattleScene> scene;
    bool built = false;
    std::string buildError;
};

}  // namespace qb::boardtest
