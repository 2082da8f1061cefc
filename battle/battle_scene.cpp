#include "battle/battle_scene.h"

#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/game_manager.h"
#include "battle/opponent/ai_deck_manager.h"
#include "battle/opponent/ai_default.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "battle/wave_manager.h"

namespace qb {

namespace {

engine::Vec3 ToVec(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

// Moves every navigation agent once a frame, after the walkers chose their destinations and
// before they read their new positions.
class NavigationDriver : public engine::Component {
public:
    explicit NavigationDriver(BattleContext* ctx) : ctx_(ctx) {}
    void LateUpdate() override {
        if (ctx_->nav) ctx_->nav->Update(time().deltaTime);
    }

private:
    BattleContext* ctx_;
};

}  // namespace

BattleScene::BattleScene(const BattleData& data, uint64_t seed) : world(seed) {
    ctx.data = &data;
    ctx.commands = &commands;
}

// Members are destroyed in reverse order of declaration, so without the explicit Clear commands
// would be gone while objects could still reach it through ctx.commands.
BattleScene::~BattleScene() {
    // Components reach into the context as they go, so the objects go first.
    world.Clear();
}

// False while ctx.match is not set, so it may be asked of a scene that is not built yet.
bool BattleScene::IsOver() const {
    return ctx.match && ctx.match->GameIsOver();
}

bool BattleScene::Build(std::string* error) {
    const BattleData& data = *ctx.data;
    const BattleSceneData& scene = data.scene;
    // Every object is built from the classes its template names, so a scene whose data names one
    // the battle lacks is refused before anything is spawned.
    if (std::string unknown = CheckTemplateClasses(data.templates); !unknown.empty()) {
        if (error) *error = unknown;
        return false;
    }

    engine::NavMeshBuildInput nav = engine::FlatField(scene.fieldHalfWidth, scene.fieldHalfLength);
    for (const auto& b : scene.navObstacles) nav.blockers.push_back({ToVec(b.center), ToVec(b.halfExtents)});
    ctx.nav = engine::NavWorld::Build(nav, error);
    if (!ctx.nav) return false;

    engine::GameObject* gmObject = world.CreateObject("GameManager");
    game = gmObject->AddComponent<GameManager>(&ctx);
    world.CreateObject("Navigation")->AddComponent<NavigationDriver>(&ctx);
    ctx.projectilesRoot = world.CreateObject("Projectiles");
    ctx.unitsRoot = world.CreateObject("Units");

    // The deployer both sides release heroes through.
    heroSpawnManager = world.CreateObject("HeroSpawnManager")->AddComponent<HeroSpawnManager>(&ctx);
    heroSpawnManager->parentHero = ctx.unitsRoot;
    game->peers.heroSpawnManager = heroSpawnManager;

    // The player's board, in place before the first frame so the match can sell to it.
    board = world.CreateObject("HeroBoard")->AddComponent<UIHeroSpawner>(&ctx, heroSpawnManager);
    board->Build();
    game->peers.board = board;
    commands.board = board;

    for (const auto& wall : scene.restrictions)
        ctx.physics.AddBox(ToVec(wall.center), ToVec(wall.halfExtents), "Restriction", nullptr, kLayerWalls);

    auto placeSide = [&](const std::vector<PlacedObject>& placed, Team team) {
        for (const auto& p : placed) {
            const ObjectTemplate* tmpl = data.templates.Find(p.templateName);
            if (!tmpl) continue;
            engine::GameObject* go =
                SpawnTemplate(ctx, world, *tmpl, ToVec(p.position), p.yaw, nullptr, team);
            if (auto* u = go->GetComponent<IUnit>()) ctx.field->AddMainTarget(team, u);
        }
    };
    placeSide(scene.mainTargetsBlue, Team::blue);
    placeSide(scene.mainTargetsRed, Team::red);

    auto* wm = world.CreateObject("WaveManager")->AddComponent<WaveManager>(&ctx);
    wm->waveRespawnBlue = ToVec(scene.waveRespawnBlue);
    wm->waveRespawnRed = ToVec(scene.waveRespawnRed);
    for (const auto& name : data.gameOptions.waveRed)
        if (const auto* t = data.templates.Find(name)) wm->waveRed.push_back(t);
    for (const auto& name : data.gameOptions.waveBlue)
        if (const auto* t = data.templates.Find(name)) wm->waveBlue.push_back(t);
    wm->parentUnit = ctx.unitsRoot;
    wm->respawnTime = scene.respawnTime;
    wm->unitSpawnTime = scene.unitSpawnTime;
    game->peers.waveManager = wm;
    waveManager = wm;

    // The computer opponent stands behind the red castle: its x centres the band it places heroes in.
    engine::GameObject* ai = world.CreateObject("AIController");
    if (!scene.mainTargetsRed.empty()) ai->SetPosition(ToVec(scene.mainTargetsRed.front().position));
    game->peers.aiDeckManager = ai->AddComponent<AIDeckManager>(&data);
    game->peers.opponent = ai->AddComponent<AIDefault>(&ctx);

    const CameraViewpoint& vp = scene.blueTeamCameraPos;
    ctx.camera.LookAt(ToVec(vp.position), ToVec(vp.target));
    ctx.camera.fovY = vp.fovY;
    return true;
}

}  // namespace qb
