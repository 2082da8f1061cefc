/*
 * Swaps the running scene for the lobby or the battle while a bar fills in two phases, a timed one
 * up to half and then the loader's own progress. Lobby and battle requests share one routine, and
 * the loader's loaded event then restarts a stopped clock and works out the season points to show.
 * The entry scene's loader runs the same two phases by itself, on the game clock.
 */
#include "meta/core/scene_controller.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/world.h"
#include "meta/core/session.h"

namespace qb {

void SceneController::Awake() {
    // From creation on: the load that created this scene raises its loaded event after it.
    Keep(loader_->OnSceneLoaded.Subscribe([this](std::string name) { OnSceneLoaded(name); }));
}

void SceneController::Start() {
    currentScene = loader_->ActiveSceneName();
    currentSceneId = SceneIdOf(currentScene);
    if (session_) session_->commonData.ChangeCurrentSceneId(currentSceneId);
}

void SceneController::LoadSceneById(SceneId sceneId) {
    if (sceneId == SceneId::Core) {
        if (loader_->ActiveSceneName() != kGameSceneName) LoadGameScene();
    } else if (sceneId == SceneId::Meta) {
        if (loader_->ActiveSceneName() != kMetaSceneName) LoadLobbyScene();
    }
}

void SceneController::LoadLobbyScene() {
    // Nothing here clears loading_, so once its routine has begun, this controller turns down
    // further lobby and battle requests.
    if (loading_) return;
    StartRoutine(LoadingSceneAsync(kMetaSceneName));
}

void SceneController::LoadGameScene() {
    if (loading_) return;
    StartRoutine(LoadingSceneAsync(kGameSceneName));
}

// Goes straight to the loader: no bar, and loading_ is neither checked nor set.
void SceneController::ReloadScene() {
    loader_->LoadSceneAsync(loader_->ActiveSceneName());
}

// The name is taken by value because the routine still needs it after its first wait, when a
// caller's string may be gone.
engine::Routine SceneController::LoadingSceneAsync(std::string scene) {
    loading_ = true;
    loadingScreen = true;
    float counter = 0;
    loadingBar = 0;
    // On real time, so the bar moves while the battle's result screen has stopped the clock.
    while (counter < kFakeLoadingSeconds) {
        co_await engine::NextFrame{};
        counter += world().clock.unscaledDeltaTime;
        loadingBar = counter / kFakeLoadingBarDivisor;
    }
    loader_->LoadSceneAsync(scene);
    while (!loader_->LoadDone()) {
        // Progress 0 continues from the half reached above; 0.9 would give 1.5, hence the clamp.
        loadingBar = std::clamp(loader_->LoadProgress() / 0.9f + 0.5f, 0.0f, 1.0f);
        co_await engine::NextFrame{};
    }
}

void SceneController::OnSceneLoaded(const std::string& name) {
    auto& clock = world().clock;
    const TutorialManager* tutorial = session_ ? &session_->tutorial : nullptr;
    bool tutorialHoldsClock = tutorial && !tutorial->isTutorialFinished && tutorial->stepsDriveClock;
    // A clock left at 0 would freeze the new scene, but an unfinished tutorial whose steps drive
    // the clock keeps its pause.
    if (clock.timeScale == 0 && !tutorialHoldsClock) clock.timeScale = 1;
    if (!session_) return;
    const CommonData& common = session_->commonData;
    const SeasonManager& season = session_->season;
    if (name == kMetaSceneName && session_->saveManager.save->isTutorialCompleted &&
        common.seasonPointsFromBattle > 0 && season.seasonPointsBank > 0) {
        // The smaller amount flies: 30 from the battle with 12 in the bank shows 12.
        seasonPointsAnimation =
            int(std::min<int64_t>(common.seasonPointsFromBattle, season.seasonPointsBank));
        engine::log::Info("Season points fly: " + std::to_string(seasonPointsAnimation));
    }
}

void FirstLoader::Start() {
    if (common_) common_->currentSceneId = SceneId::FirstLoading;
    StartRoutine(Load());
}

engine::Routine FirstLoader::Load() {
    float counter = 0;
    // The entry scene's bar runs on the game clock.
    while (counter < kFakeLoadingSeconds) {
        co_await engine::NextFrame{};
        counter += world().clock.deltaTime;
        _loadingBar = counter / kFakeLoadingBarDivisor;
    }
    loader_->LoadSceneAsync(NextSceneName);
    while (!loader_->LoadDone()) {
        _loadingBar = std::clamp(loader_->LoadProgress() / 0.9f + 0.5f, 0.0f, 1.0f);
        co_await engine::NextFrame{};
    }
}

}  // namespace qb
