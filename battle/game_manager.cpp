#include "battle/game_manager.h"

#include <cstring>

#include "battle/entity_parameters.h"
#include "battle/unit.h"
#include "battle/wave_manager.h"
#include "engine/world.h"

namespace qb {

GameManager::GameManager(BattleContext* ctx) : ctx_(ctx) {}

GameManager::~GameManager() {
    Detach();
}

void GameManager::Detach() {
    if (ctx_->game != this) return;
    ctx_->game = nullptr;
    ctx_->match = nullptr;
    ctx_->economy = nullptr;
    ctx_->field = nullptr;
}

void GameManager::Awake() {
    if (ctx_->game && ctx_->game != this) {
        // One match controller per battle: a second one removes itself.
        world().Destroy(gameObject());
        return;
    }
    field_.emplace(*ctx_, world());
    match_.emplace(*ctx_, world(), peers);
    economy_.emplace(*ctx_, world(), peers);
    ctx_->game = this;
    ctx_->field = &*field_;
    ctx_->match = &*match_;
    ctx_->economy = &*economy_;
}

void GameManager::OnDestroy() {
    if (match_) match_->StopListeningToMerges();
    Detach();
}

void GameManager::Start() {
    if (!match_) return;  // a second controller, on its way out
    const GameOptions& go = ctx_->data->gameOptions;
    // Count the player's merges for the match-end report.
    match_->ListenToMerges(peers.board);

    // The tuning values the match may change, and the starting mana.
    const int fights = ctx_->setup.fightCount;
    economy_->Start(go, fights);
    field_->SetSweepInterval(go.tickTime);

    // Towers and the tutorial's shorter matches.
    if (ctx_->TutorialFinished()) {
        field_->FillTowers();
    } else {
        match_->ShortenForTutorial(fights);
        if (fights == 0) {
            match_->SetTutorialFirstFight();
            field_->HideTowers();
        } else {
            field_->FillTowers();
        }
    }

    // The mana loop.
    StartRoutine(economy_->ManaLoop());

    // Both decks.
    match_->BuildDecks(peers.aiDeckManager);

    // Displays, waves, camera, opponent.
    field_->GetCastlesHP();
    if (peers.waveManager) peers.waveManager->StartWaves();
    const CameraViewpoint& vp = ctx_->data->scene.blueTeamCameraPos;
    ctx_->camera.LookAt({vp.position[0], vp.position[1], vp.position[2]},
                        {vp.target[0], vp.target[1], vp.target[2]});
    ctx_->camera.fovY = vp.fovY;
    if (peers.opponent) peers.opponent->Init();

    // Report the start.
    if (ctx_->host)
        ctx_->host->OnMatchStarted(
            ctx_->setup, MatchStart{match_->HeroDeckData(Team::blue), match_->MetaParameters(Team::blue)});
    matchStarted_ = true;
}

void GameManager::DevelopmentKeys() {
    const engine::Input& in = world().input;
    if (in.GetKeyDown(engine::Key::Space)) ctx_->feedback.onCameraShake.Invoke();
    if (match_->GameIsOver()) return;
    if (in.GetKeyDown(engine::Key::M)) economy_->AddMana(200, Team::red);  // mana for the player
    if (in.GetKeyDown(engine::Key::T)) match_->SetEndsInTimer(0);
    if (in.GetKeyDown(engine::Key::L)) {
        match_->SetEndsInTimer(0);
        if (IUnit* g = field_->Gates(Team::blue)) g->parameters->hp = 0;
    }
    if (in.GetKeyDown(engine::Key::W))
        if (IUnit* g = field_->Gates(Team::red)) g->parameters->KillEntity();
}

void GameManager::Update() {
    if (!match_) return;
    const float dt = time().deltaTime;
    DevelopmentKeys();
    if (match_->GameIsOver()) return;
    // The clock, and the time-out decided by the gates' hit points; the rest of the frame runs
    // even when it just ended the match.
    match_->AdvanceClock(dt);
    // The mana boost near the end, and then the final countdown.
    if (economy_->BoostNearTheEnd(match_->EndsInTimer()))
        match_->ShowManaBoost(ctx_->data->upgradeOptions.finalCountdownTime);
    // The sweep, and the opponent's copy of its mana.
    field_->RemovalSweep(dt);
    economy_->ShareOpponentMana();
}

void GameManager::ShowCriticalHitText(const engine::Vec3& position) {
    ctx_->feedback.onFloatingNumber.Invoke(position, 0, FloatingKind::CriticalText);
}

uint64_t GameManager::StateHash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    auto mixf = [&mix](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    };
    mix(uint64_t(economy_->Mana(Team::red)));
    mix(uint64_t(economy_->Mana(Team::blue)));
    mix(uint64_t(match_->CastleLevel(Team::red)));
    mix(uint64_t(match_->CastleLevel(Team::blue)));
    mixf(match_->EndsInTimer());
    for (Team team : {Team::red, Team::blue})
        for (IUnit* s : field_->MainTargets(team)) mixf(s->parameters->hp);
    for (Team team : {Team::red, Team::blue}) {
        const auto& list = field_->UnitList(team);
        mix(list.size());
        for (Unit* u : list) {
            engine::Vec3 p = u->gameObject()->position();
            mixf(p.x);
            mixf(p.z);
            mixf(u->parameters->hp);
        }
    }
    mix(world().random.StateHash());
    return h;
}

}  // namespace qb
