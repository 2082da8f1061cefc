// The game loop with no drawing: the process-wide objects, the scenes "FirstLoading", "Meta" and
// "Game" replacing each other, and one fixed frame at a time. The headless `play` runs it as it
// is; a window runs the same loop, draws the current scene between steps and feeds its input
// into the current world.
//
//   GameApp app(options);
//   if (!app.Start(&error)) ...;
//   while (running) { app.CurrentWorld().input.Press(...); app.Step(); draw(app); }
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "analytics/analytics.h"
#include "config/battle_data.h"
#include "config/meta_data.h"
#include "engine/wall_clock.h"
#include "engine/world.h"
#include "meta/core/cloud_profile.h"
#include "meta/core/scene_controller.h"
#include "meta/core/services.h"
#include "meta/core/session.h"
#include "notifications/notifications_service.h"

namespace qb {

class BattleScene;
class SessionMatchHost;
class TutorialBattleGuide;
namespace online {
class CheckConnection;
class GameServices;
}  // namespace online

struct GameAppOptions {
    std::filesystem::path dataDir;     // empty: the shipped data
    std::filesystem::path profileDir;  // empty: the player's data directory
    bool autoplay = false;             // the bot plays battles and the loop goes from fight to fight
    bool autoplayVillage = true;       // with autoplay: the bot also tends the village between fights
    bool skipTutorial = false;
    bool keyboard = false;  // development keys act (`play --dev`)
    uint64_t seed = 1;
    // The autoplay's pauses, in real seconds: in the meta scene before starting the next fight,
    // and on the result screen before leaving it.
    float autoplayFightDelay = 1;
    float autoplayResultDelay = 1;
    // The wall clock of every meta timer, the analytics and the notifications (none: the
    // device's). A simulated run hands in its own and moves it with the frames.
    const engine::WallClock* clock = nullptr;
};

// $XDG_DATA_HOME/quillbarrow, else ~/.local/share/quillbarrow.
std::filesystem::path DefaultProfileDir();
inline constexpr const char* kPreferencesFileName = "preferences.json";

class GameApp : public ISceneLoader {
public:
    explicit GameApp(GameAppOptions options);
    ~GameApp() override;
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // The cloud side of the profile (none: offline). Set before Start.
    void SetCloud(ICloudProfile* cloud) { cloud_ = cloud; }
    // The online services the game runs with (none: offline); ConnectServices sets them and
    // DisconnectServices takes them back. Everything of the game that talks to the backend asks
    // here, at the time it does.
    void SetOnlineServices(online::GameServices* services) { onlineServices_ = services; }
    online::GameServices* OnlineServices() const { return onlineServices_; }
    // Loads the data, opens the profile store and enters "FirstLoading". False with the reason
    // when the data does not load.
    bool Start(std::string* error = nullptr);
    // One fixed frame of the running scene, then the scene switch if a load finished.
    void Step();

    // What a window shows and where it sends input.
    const std::string& CurrentSceneName() const { return sceneName_; }
    engine::World& CurrentWorld();
    BattleScene* Battle() { return battle_.get(); }
    SceneController* CurrentSceneController() { return sceneController_; }
    // The loading bar of the running load, 0..1, or none while no load runs.
    std::optional<float> LoadingBar() const;
    // The meta screen's fight button and the result screen's way back. While the stored day may
    // have ended and the server's time can still come, the battle waits for it ("Checking the
    // day…"); `withoutTheDay` starts it all the same (the wait gave up).
    void StartFight(bool withoutTheDay = false);
    // The way back to the meta scene. A battle left before its result counts as lost: the match
    // ends through its usual result, which writes the loss back and saves the profile.
    void LeaveBattle();
    // Ends a running battle as lost, as when the player closes the game in the middle of it.
    void AbandonBattle();
    // Whether the development keys and views act.
    bool DevMode() const { return options_.keyboard; }
    // The connection watchdog of the meta scene (none offline, or while another scene runs).
    online::CheckConnection* ConnectionWatchdog() { return watchdog_; }
    // The window was hidden (minimised) or shown again: the running scene's clock stops while
    // hidden and goes on at the pace it had.
    void SetWindowShown(bool shown);
    // The window gained or lost the input focus (a phone: the game came to the front or left
    // it). Losing it schedules the return notifications, gaining it cancels them.
    void SetFocus(bool hasFocus);
    // The app's lifecycle events and the return notifications (after Start).
    ApplicationEvents& Lifecycle() { return lifecycle_; }
    NotificationsService* Notifications() { return notifications_.get(); }

    // The world of the process-wide objects (the online services post their replies here); it
    // is stepped every frame before the scene's and never unloads.
    engine::World& ProcessWorld() { return process_; }

    Session& session() { return *session_; }
    // The game's analytics service (after Start).
    analytics::AnalyticService* Analytics() { return analytics_.get(); }
    const MetaData& metaData() const { return *meta_; }
    const BattleData& battleData() const { return *battle_data_; }
    uint64_t frame() const { return frame_; }
    const engine::WallClock& Clock() const { return *clock_; }
    int battlesStarted() const { return battlesStarted_; }

    // ISceneLoader.
    void LoadSceneAsync(const std::string& name) override;
    float LoadProgress() const override { return loadProgress_; }
    bool LoadDone() const override { return !pendingScene_; }
    std::string ActiveSceneName() const override { return sceneName_; }

private:
    void SwitchScene(const std::string& name);
    void BuildFirstLoading();
    void BuildMeta();
    void BuildGame();
    void AddConnectionWatchdog(engine::World& world);

    GameAppOptions options_;
    const engine::WallClock* clock_;
    engine::World process_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<SessionMatchHost> matchHost_;       // the battles' reports into the profile
    std::unique_ptr<TutorialBattleGuide> battleGuide_;  // the tutorial's hold on the battles
    std::unique_ptr<Services> services_;
    ApplicationEvents lifecycle_;
    std::unique_ptr<NotificationsService> notifications_;
    std::unique_ptr<analytics::AnalyticService> analytics_;
    std::optional<MetaData> meta_;
    std::optional<BattleData> battle_data_;
    ICloudProfile* cloud_ = nullptr;
    online::GameServices* onlineServices_ = nullptr;

    std::string sceneName_;
    std::unique_ptr<engine::World> world_;  // the meta or entry scene
    std::unique_ptr<BattleScene> battle_;   // the battle scene
    SceneController* sceneController_ = nullptr;
    FirstLoader* firstLoader_ = nullptr;
    online::CheckConnection* watchdog_ = nullptr;
    std::optional<std::string> pendingScene_;
    float loadProgress_ = 0;
    float carriedTimeScale_ = 1;
    bool hidden_ = false;
    float scaleBeforeHidden_ = 1;
    uint64_t frame_ = 0;
    int battlesStarted_ = 0;
};

}  // namespace qb
