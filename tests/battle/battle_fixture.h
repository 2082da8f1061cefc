// A small battle built in code: two gates far apart, optional towers, a standing dummy and a
// walking soldier per side, and the projectile kinds. Enough to show most combat rules without
// the shipped data.
#pragma once

#include <memory>
#include <string>

#include "battle/battle_scene.h"
#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "meta/core/match_outcome.h"
#include "meta/core/session.h"
#include "tutorial/battle_tutorial.h"

namespace qb::testing {

// Builds a whole battle in code and runs it frame by frame for a test. SmallBattleData fills
// option records, templates and the scene layout, which refer to each other by name. BattleFixture
// keeps that data with a player session, builds a scene over it and hands the scene the session's
// match setup, host and guide. A test may change the session between construction and Start, which
// reads it again before the first frame; after that the test spawns units and advances time with
// Step or Seconds.
inline UnitsOptions Options(std::string name, float hp, float dmg, float attackSpeed, float radius,
                            float speed) {
    UnitsOptions o;
    o.name = std::move(name);
    o.hp = hp;
    o.dmg = dmg;
    o.attackSpeed = attackSpeed;
    o.radius = radius;
    o.movementSpeed = speed;
    o.droppedMana = 7;
    o.metaLevel = 1;
    o.heroesPowerScaler = 1;
    return o;
}

// `options` is a key of BattleData::unitsOptions and `projectile` the name of another template;
// both stay empty where a kind needs none, as for Pellet.
inline ObjectTemplate Template(std::string name, TemplateKind kind, Team team, std::string options = {},
                               std::string projectile = {}) {
    ObjectTemplate t;
    t.name = std::move(name);
    t.kind = kind;
    t.team = team;
    t.unitsOptions = std::move(options);
    t.projectile = std::move(projectile);
    t.colliderRadius = 0.4f;
    t.colliderHalfExtents = {1, 1, 0.5f};
    return t;
}

inline BattleData SmallBattleData(bool withTowers = false) {
    BattleData d;
    auto add = [&d](UnitsOptions o) { d.unitsOptions[o.name] = o; };
    add(Options("Units/Soldier", 100, 10, 1, 1.5f, 2));
    add(Options("Units/Dummy", 1000, 10, 1, 0, 0));
    add(Options("Units/Tower", 1000, 20, 2, 5, 0));
    add(Options("Units/Gates", 1000, 0, 1, 0, 0));
    auto addT = [&d](ObjectTemplate t) { d.templates.templates[t.name] = t; };
    // The side is appended to the name, so a soldier is found as "SoldierBlue" or "SoldierRed",
    // while both share one options record.
    for (Team team : {Team::blue, Team::red}) {
        std::string side = team == Team::blue ? "Blue" : "Red";
        addT(Template("Gates" + side, TemplateKind::Gates, team, "Units/Gates"));
        addT(Template("Tower" + side, TemplateKind::Tower, team, "Units/Tower", "Arrow"));
        addT(Template("Soldier" + side, TemplateKind::Unit, team, "Units/Soldier", "Arrow"));
        addT(Template("Dummy" + side, TemplateKind::Unit, team, "Units/Dummy", "Arrow"));
        ObjectTemplate tank = Template("Tank" + side, TemplateKind::Hero, team, "Units/Soldier", "Arrow");
        tank.hero = Heroes::Tank;
        addT(tank);
    }
    d.gameOptions.allHeroesTransforms.push_back(
        {Heroes::Tank, "TankBlue", "TankRed", Faction::White, "Units/Soldier", Role::Tank, 0});
    // The first entry spells out std::pair so that the list's element type can be deduced; bare
    // braces alone would not compile.
    for (auto [name, cls] : {std::pair{"Arrow", "Projectile"},
                             {"Fire", "ProjectilePyroman"},
                             {"Ice", "ProjectileFreezer"},
                             {"Bomb", "ProjectileBomber"},
                             {"Drain", "ProjectileManacula"}})
        addT([&] {
            ObjectTemplate t = Template(name, TemplateKind::Projectile, Team::blue);
            t.projectileClass = cls;
            return t;
        }());
    addT(Template("Pellet", TemplateKind::Pellet, Team::blue));

    d.gameOptions.castleUpgradeCosts = {100, 200, 300, 400};
    d.gameOptions.startManaCount = 100;
    d.gameOptions.aiBaseDeck = {{Heroes::Tank, 1}};
    d.upgradeOptions.WaveHpByTimesAdd = 10;
    d.upgradeOptions.WaveDmgByTimesAdd = 2;
    d.upgradeOptions.WaveAttackSpeedByTimesAdd = 0.1f;
    d.upgradeOptions.WaveDmgCoef = 1.5f;
    d.upgradeOptions.WaveAttackSpeedCoef = 1.1f;
    d.upgradeOptions.TowerDmgCoefAdd = 1.2f;
    d.upgradeOptions.TowerAttackSpeedCoef = 1.1f;
    d.upgradeOptions.TowerRadiusDelta = 0.5f;
    d.upgradeOptions.buffManaTime = 30;
    d.upgradeOptions.manaBuffTimeCoef = 0.5f;

    BattleSceneData& s = d.scene;
    s.endsInTimer = 180;
    s.respawnTime = 10;
    s.unitSpawnTime = 1;
    s.fieldHalfWidth = 8;
    s.fieldHalfLength = 14;
    s.mainTargetsBlue.push_back({"GatesBlue", {0, 0, -12.5f}, 0});
    s.mainTargetsRed.push_back({"GatesRed", {0, 0, 12.5f}, 180});
    // The tower templates exist either way; the flag only places them. Red's positions are blue's
    // turned half round the centre: (-4.5, -9.5) becomes (4.5, 9.5).
    if (withTowers) {
        s.mainTargetsBlue.push_back({"TowerBlue", {-4.5f, 0, -9.5f}, 0});
        s.mainTargetsBlue.push_back({"TowerBlue", {4.5f, 0, -9.5f}, 0});
        s.mainTargetsRed.push_back({"TowerRed", {4.5f, 0, 9.5f}, 180});
        s.mainTargetsRed.push_back({"TowerRed", {-4.5f, 0, 9.5f}, 180});
    }
    // Walls along the four edges.
    s.restrictions.push_back({{0, 0, 14.5f}, {9, 2, 0.5f}});
    s.restrictions.push_back({{0, 0, -14.5f}, {9, 2, 0.5f}});
    // Centre 8.5 less half thickness 0.5 puts the inner face at x = 8, equal to fieldHalfWidth;
    // the end walls likewise meet fieldHalfLength at 14.
    s.restrictions.push_back({{8.5f, 0, 0}, {0.5f, 2, 15}});
    s.restrictions.push_back({{-8.5f, 0, 0}, {0.5f, 2, 15}});
    return d;
}

// A combat entity put on the field by hand, registered with the match like a spawned unit.
inline Unit* SpawnRegistered(BattleScene& scene, const BattleData& data, const std::string& templateName,
                             engine::Vec3 at, Team team) {
    // Precondition: the name is in the data and its template yields a Unit, as both pointers are
    // used directly.
    const ObjectTemplate* t = data.templates.Find(templateName);
    engine::GameObject* go = SpawnTemplate(scene.ctx, scene.world, *t, at, 0, nullptr, team);
    auto* u = go->GetComponent<Unit>();
    u->match = scene.ctx.match;
    scene.game->field().AddUnit(team, u);
    return u;
}

// A running battle over the data, with the meta game's process-wide objects for one player.
struct BattleFixture {
    // With five fights and a finished tutorial, RedSideHandicap leaves red at full strength while
    // the lose streak is at most 2.
    explicit BattleFixture(BattleData d = SmallBattleData(), uint64_t seed = 7) : data(std::move(d)) {
        session.tutorial.isTutorialFinished = true;
        session.meta.fightCount = 5;
        session.meta.metaGameOptions.incomeGoldFromBattle = {10, 30, 20};
        scene = std::make_unique<BattleScene>(data, seed);
        Link();
        std::string error;
        built = scene->Build(&error);
        buildError = error;
    }
    // The game's part: the scene takes the profile's side of the match and reports into it.
    void Link() {
        // The context gets pointers to this fixture's own members, so the fixture must stay where
        // it was constructed.
        scene->ctx.setup = MatchSetupFor(session);
        scene->ctx.host = &host;
        scene->ctx.guide = &guide;
    }
    GameManager& game() { return *scene->game; }
    engine::World& world() { return scene->world; }

    // Runs the first frame so the match has started (decks, mana loop, towers), with the profile
    // as the test has set it up.
    void Start() {
        // The constructor's setup predates the test's changes to the session, such as a lose
        // streak of 4, so it is taken again here.
        scene->ctx.setup = MatchSetupFor(session);
        Step(1);
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) scene->Step();
    }
    // Sixty frames make a second; adding 0.5 rounds to the nearest frame, so 1.4 s is 84 frames.
    void Seconds(double s) { Step(int(s * 60 + 0.5)); }

    Unit* Spawn(const std::string& templateName, engine::Vec3 at, Team team) {
        return SpawnRegistered(*scene, data, templateName, at, team);
    }

    // Order matters: host and guide are built from session, and scene, declared after them, is
    // destroyed before what it points to.
    BattleData data;
    Session session;
    SessionMatchHost host{session};
    TutorialBattleGuide guide{session.tutorial};
    std::unique_ptr<BattleScene> scene;
    bool built = false;
    std::string buildError;
};

}  // namespace qb::testing
