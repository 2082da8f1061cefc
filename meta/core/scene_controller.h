// Scene flow: the three scenes "FirstLoading", "Meta" and "Game" replace each other. The meta and
// battle scenes each hold a SceneController that loads the next scene behind the loading screen,
// records which scene is current, and finishes a few things after each load; the entry scene's
// FirstLoader opens the meta scene.
#pragma once

#include <string>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "meta/core/common_data.h"

namespace qb {

class Session;

// Whoever owns the scenes (the game loop). A load replaces every open scene.
class ISceneLoader {
public:
    virtual ~ISceneLoader() = default;
    virtual void LoadSceneAsync(const std::string& name) = 0;
    // Of the load in progress: 0 to 0.9 while data is read; done once the new scene runs.
    virtual float LoadProgress() const = 0;
    virtual bool LoadDone() const = 0;
    virtual std::string ActiveSceneName() const = 0;
    // Raised right after a scene has loaded, with its name.
    engine::Event<std::string> OnSceneLoaded;
};

// The fake phase of a load: real seconds the bar fills to half before the real load starts.
inline constexpr float kFakeLoadingSeconds = 1.5f;
inline constexpr float kFakeLoadingBarDivisor = 3;

class SceneController : public engine::Component {
public:
    // `session`: the game whose scene record, tutorial clock and season bank a load follows
    // (none: a load changes nothing of a game).
    SceneController(ISceneLoader* loader, Session* session) : loader_(loader), session_(session) {}

    std::string currentScene;
    SceneId currentSceneId = SceneId::Meta;
    bool loadingScreen = false;
    float loadingBar = 0;
    // The flying season points played after the load, recorded for the meta screens.
    int seasonPointsAnimation = 0;

    void Awake() override;
    void Start() override;

    void LoadSceneById(SceneId sceneId);
    void LoadLobbyScene();
    void LoadGameScene();
    void ReloadScene();
    bool Loading() const { return loading_; }

private:
    engine::Routine LoadingSceneAsync(std::string scene);
    void OnSceneLoaded(const std::string& name);
    ISceneLoader* loader_;
    Session* session_;
    bool loading_ = false;
};

// The entry scene's loader: marks the cold start and opens the meta scene behind its bar.
class FirstLoader : public engine::Component {
public:
    FirstLoader(ISceneLoader* loader, CommonData* common) : loader_(loader), common_(common) {}
    std::string NextSceneName = kMetaSceneName;
    float _loadingBar = 0;
    void Start() override;

private:
    engine::Routine Load();
    ISceneLoader* loader_;
    CommonData* common_;
};

}  // namespace qb
