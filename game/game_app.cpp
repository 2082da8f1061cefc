#include "game/game_app.h"

#include <cstdlib>

#include "analytics/app_analytic.h"
#include "analytics/services_analytic.h"
#include "battle/battle_scene.h"
#include "battle/game_manager.h"
#include "config/daily_options.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "game/navigation_autoplay.h"
#include "meta/chests/chest_tutorial.h"
#include "meta/collection/collection_tutorial.h"
#include "meta/collection/meta_autoplay.h"
#include "meta/core/match_outcome.h"
#include "meta/shop/shop_autoplay.h"
#include "meta/village/village_scene.h"
#include "online/check_connection.h"
#include "online/game_services.h"
#include "tutorial/battle_tutorial.h"
#include "tutorial/meta_tutorial.h"
#if __has_include("battle/board/blue_bot.h")
#include "battle/board/blue_bot.h"
#include "meta/ui/meta_screens.h"
#define QB_HAS_BLUE_BOT 1
#endif

namespace qb {

namespace {

// Loads complete in a few frames: the progress figure climbs to 0.9 and the scene switches the
// frame after, so the loading bar is seen at both ends.
constexpr float kLoadProgressPerFrame = 0.45f;

// The meta scene's controller object: runs the meta start, the development keys and, in
// autoplay, the fight button.
class MetaScene : public engine::Component {
public:
    explicit MetaScene(GameApp* app) : app_(app) {}
    void Start() override {
        auto& meta = app_->session().meta;
        tutorial_ = gameObject()->AddComponent<MetaTutorial>(
            &app_->session().tutorial, [this] { app_->StartFight(); }, [&meta] { return meta.loadFinished; });
        gameObject()->AddComponent<CollectionTutorial>(app_->session(), *tutorial_);
        gameObject()->AddComponent<ChestTutorial>(app_->session(), *tutorial_);
        StartRoutine(meta.Start());
    }
    void Update() override {
        auto& s = app_->session();
        const auto& input = world().input;
        s.devKeys.Update(input);
        // The red dots follow whatever changed this frame.
        if (s.meta.loadFinished) s.badges.Refresh();
        s.tutorial.HandleKeys(input.GetKeyDown(engine::Key::P));
        if (input.GetKeyDown(engine::Key::Z)) {
            bool pause = world().clock.timeScale != 0;
            world().clock.timeScale = pause ? 0 : 1;
            engine::log::Info(pause ? "PAUSED" : "UNPAUSED");
        }
        s.daily.Update();
        // FIGHT pressed before the day was known starts once it is, or plays on without it when
        // the server's time does not come within the village's wait for it.
        if (s.meta.fightWaitsForDay) {
            dayWait_ += time().unscaledDeltaTime;
            if (!s.daily.FightMustWaitForDay() ||
                dayWait_ >= app_->metaData().villageLayout.serverClockWaitSeconds) {
                if (s.daily.FightMustWaitForDay())
                    engine::log::Warn(
                        "No server time to tell the day; the battle's daily counts wait for it");
                app_->StartFight(true);
            }
        } else {
            dayWait_ = 0;
        }
        s.freeOfferShopBadge.Refresh();
        if (!autoplay || !s.meta.loadFinished) return;
        // The days' rewards and offers, as a player taps them, before the next fight.
        DailyAutoplay(s.daily);
        auto* controller = app_->CurrentSceneController();
        if (!controller || controller->Loading()) return;
        const auto& order = s.spending.order;
        // The chests' popups are tapped through at once; their purchases wait their turn unless
        // they come first.
        const bool chestsFirst = !order.empty() && order.front() == "chests";
        if (chests_.Step(s, time().unscaledDeltaTime, chestsFirst)) return;
        waited_ += time().unscaledDeltaTime;
        if (waited_ < delay) return;
        for (const std::string& step : order) {
            if (step == "chests") {
                if (!chestsFirst && chests_.Step(s, time().unscaledDeltaTime)) return;
            } else if (step == "cards") {
                // Between battles: the collection and the trophy road, once a visit.
                if (!metaPlayed_) {
                    metaPlayed_ = true;
                    PlayCollectionAndRoad(s);
                }
            } else if (step == "village") {
                // A look around the screens, swiping and tapping tabs as a player does.
                if (!navigation_.Step(s.mainButtons, s.tutorial)) return;
                // Then the village: houses taken, merged and bought, the citadel upgraded.
                if (!VillageAutoplayStep(world())) return;
            }
        }
        // The fight button as a player presses it, after whatever the guide asks first.
        if (tutorial_ && tutorial_->AutoplayStep()) waited_ = 0;
    }
    bool autoplay = false;
    float delay = 1;

private:
    GameApp* app_;
    MetaTutorial* tutorial_ = nullptr;
    ChestsAutoplay chests_;
    float dayWait_ = 0;
    float waited_ = 0;
    bool metaPlayed_ = false;
    NavigationAutoplay navigation_;
};

// The battle scene's object for the way back: the result screen's button, pressed by the
// autoplay after a pause.
class BattleExit : public engine::Component {
public:
    explicit BattleExit(GameApp* app) : app_(app) {}
    void Update() override {
        app_->session().tutorial.HandleKeys(world().input.GetKeyDown(engine::Key::P));
        auto* battle = app_->Battle();
        if (!battle || !battle->game || !battle->game->match().Outcome()) return;
        if (!reported_) {
            // One line per fight, so a long run shows the profile growing.
            reported_ = true;
            auto& save = *app_->session().saveManager.save;
            engine::log::Info("Fight " + std::to_string(app_->battlesStarted()) + ": " +
                              std::string(EnumName(*battle->game->match().Outcome())) + "; fightCount " +
                              std::to_string(save.fightCount) + ", rating " + std::to_string(save.rating) +
                              ", gold " + std::to_string(save.currency_soft_core));
        }
        if (!autoplay) return;
        auto* controller = app_->CurrentSceneController();
        if (!controller || controller->Loading()) return;
        waited_ += time().unscaledDeltaTime;
        if (waited_ >= delay) app_->LeaveBattle();
    }
    bool autoplay = false;
    float delay = 1;

private:
    GameApp* app_;
    float waited_ = 0;
    bool reported_ = false;
};

}  // namespace

// An empty variable counts as unset. With neither XDG_DATA_HOME nor HOME the path starts at ".",
// under the current working directory.
std::filesystem::path DefaultProfileDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "quillbarrow";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "quillbarrow";
}

GameApp::GameApp(GameAppOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &engine::SystemClock()),
      session_(std::make_unique<Session>()),
      matchHost_(std::make_unique<SessionMatchHost>(*session_)),
      battleGuide_(std::make_unique<TutorialBattleGuide>(session_->tutorial)) {
    session_->deviceTime.deviceClock = [c = clock_] { return c->Now(); };
}

GameApp::~GameApp() {
    battle_.reset();
    world_.reset();
    session_->analytics.SetService(nullptr);
}

bool GameApp::Start(std::string* error) {
    std::filesystem::path root =
        options_.dataDir.empty() ? engine::AssetProvider::DefaultRoot() : options_.dataDir;
    engine::AssetProvider assets(root);
    DataErrors errors;
    battle_data_ = LoadBattleData(assets, errors);
    meta_ = LoadMetaData(assets, errors);
    if (!battle_data_ || !meta_) {
        if (error) {
            for (const auto& e : errors.all()) *error += e.ToString() + "\n";
            if (errors.empty()) *error = "cannot load the data from " + root.string() + "\n";
        }
        return false;
    }

    Session& s = *session_;
    s.Configure(*meta_, *battle_data_);

    // Process start: the services registry, then the profile with its cloud side.
    services_ = std::make_unique<Services>(root, &s.saveManager);
    std::filesystem::path profileDir =
        options_.profileDir.empty() ? DefaultProfileDir() : options_.profileDir;
    s.saveManager.OpenStore(profileDir / kPreferencesFileName);
    if (!s.saveManager.storeRefusal().empty()) {
        if (error) *error = s.saveManager.storeRefusal() + "\n";
        return false;
    }
    // The return notifications, then the analytics after them.
    notifications_ = std::make_unique<NotificationsService>(
        *services_->Single<IAssetProvider>(), lifecycle_, CurrentPlatformName(),
        NotificationsService::DeviceFactory{}, [c = clock_] { return LocalAt(c->Now()); });
    services_->RegisterSingle<INotificationsService>(notifications_.get());
    notifications_->Initialize();
    // Analytics next to the profile: the app's own log and the events still to deliver.
    {
        analytics::AppAnalyticOptions app;
        app.folder = profileDir / "analytics";
        app.now = [c = clock_] { return c->Now(); };
        analytics::ServicesAnalyticOptions services;
        services.outboxFile = profileDir / "analytics" / "outbox.jsonl";
        services.now = [c = clock_] { return c->Now(); };
        services.monotonic = [c = clock_] { return c->Monotonic(); };
        analytics_ = std::make_unique<analytics::AnalyticService>(
            std::make_unique<analytics::AppAnalytic>(app),
            std::make_unique<analytics::ServicesAnalytic>(
                std::make_unique<analytics::GameServicesIntake>([this] { return onlineServices_; }),
                services));
        s.analytics.SetService(analytics_.get());
        analytics_->Initialize();
    }
    s.saveManager.SetCloud(cloud_);
    s.saveManager.Init();
    // The day waits for the server's time only while that time can still come.
    s.daily.serverTimeUnavailable = [this] {
        auto& sm = session_->saveManager;
        return onlineServices_ == nullptr || (sm.cloudUnreachable && sm.cloudUnreachable());
    };
    s.offline = [this] { return onlineServices_ == nullptr; };
    s.saveManager.destroyTutorial = [this] { session_->RecreateTutorial(); };
    s.saveManager.restartAtFirstScene = [this] {
        LoadSceneAsync(kFirstLoadingSceneName);
        session_->commonData.Clear();
    };
    if (auto daily = LoadDailyData(assets, errors)) {
        s.daily.SetData(*daily);
    } else {
        if (error)
            for (const auto& e : errors.all()) *error += e.ToString() + "\n";
        return false;
    }
    if (auto tutorial = LoadTutorialData(assets, errors, kMetaScreenNames)) {
        s.tutorial.SetAuthoredSteps(tutorial->steps);
        s.tutorial.hintsOptions = tutorial->hints;
    } else {
        if (error)
            for (const auto& e : errors.all()) *error += e.ToString() + "\n";
        return false;
    }
    // A step the game resumes at opens its scene.
    s.tutorial.loadScene = [this](StepScene scene) {
        if (sceneController_) sceneController_->LoadSceneById(SceneId(int(scene)));
    };
    if (options_.skipTutorial) s.tutorial.SkipAllTutorial();

    BuildFirstLoading();
    session_->meta.random = &world_->random;
    return true;
}

// After Start one of the two exists: BuildGame fills battle_, the other builders fill world_. The
// reference dies with the next scene switch, so fetch it afresh each frame.
engine::World& GameApp::CurrentWorld() {
    return battle_ ? battle_->world : *world_;
}

// The entry scene has no SceneController, so its loader is asked first. An empty result means no
// bar, unlike 0, which is a bar at its start.
std::optional<float> GameApp::LoadingBar() const {
    if (firstLoader_) return firstLoader_->_loadingBar;
    if (sceneController_ && sceneController_->loadingScreen) return sceneController_->loadingBar;
    return std::nullopt;
}

void GameApp::StartFight(bool withoutTheDay) {
    if (!sceneController_) return;
    auto& meta = session_->meta;
    if (!withoutTheDay && session_->daily.FightMustWaitForDay()) {
        // The stored day may have ended: the battle's counts must go to the day it is played on.
        if (!meta.fightWaitsForDay) engine::log::Info(MetaGameManager::kCheckingTheDay);
        meta.fightWaitsForDay = true;
        return;
    }
    meta.fightWaitsForDay = false;
    sceneController_->LoadGameScene();
}

// The match is ended before the lobby is requested, so its result is settled while the battle
// still exists.
void GameApp::LeaveBattle() {
    AbandonBattle();
    if (sceneController_) sceneController_->LoadLobbyScene();
}

void GameApp::AbandonBattle() {
    if (battle_) battle_->commands.ExecuteNow(BattleCommand::Leave());
}

// Repeated calls must be dropped. Otherwise a second hide would save the stopped clock: 1 is saved
// and the scale becomes 0, then 0 is saved, and showing the window would leave the game stopped.
void GameApp::SetWindowShown(bool shown) {
    if (shown == !hidden_) return;
    hidden_ = !shown;
    auto& clock = CurrentWorld().clock;
    if (hidden_) {
        scaleBeforeHidden_ = clock.timeScale;
        clock.timeScale = 0;
    } else {
        clock.timeScale = scaleBeforeHidden_;
    }
}

void GameApp::SetFocus(bool hasFocus) {
    lifecycle_.OnApplicationFocus.Invoke(hasFocus);
}

// Only records the request. Step switches after the world has finished its frame, so a component
// can call this from its own Update without being destroyed under itself. A newer request replaces
// a pending one and restarts the progress.
void GameApp::LoadSceneAsync(const std::string& name) {
    pendingScene_ = name;
    loadProgress_ = 0;
}

// The process world goes first, so replies posted there are handled before the scene's frame.
// keyboardPresent is set each time because a switch brings a new world with its own input. The
// reference w is dead once SwitchScene has run.
void GameApp::Step() {
    engine::World& w = CurrentWorld();
    w.input.keyboardPresent = options_.keyboard;
    process_.Step();
    if (analytics_) analytics_->servicesAnalytic()->Pump();
    if (battle_)
        battle_->Step();
    else
        world_->Step();
    ++frame_;
    if (!pendingScene_) return;
    // A request made during a frame reaches 0.45 in that same Step and 0.9 in the next; the third
    // Step switches.
    if (loadProgress_ < 0.9f) {
        loadProgress_ = std::min(0.9f, loadProgress_ + kLoadProgressPerFrame);
        return;
    }
    SwitchScene(*pendingScene_);
}

void GameApp::SwitchScene(const std::string& name) {
    // The game clock's time scale belongs to the game, not to a scene: it carries over, and the
    // loaded scene's controller decides whether to restart it.
    carriedTimeScale_ = CurrentWorld().clock.timeScale;
    session_->meta.sceneController = nullptr;
    sceneController_ = nullptr;
    firstLoader_ = nullptr;
    watchdog_ = nullptr;
    battle_.reset();
    // The meta game's draws come from the meta world's generator; it goes with the world, and the
    // battle's own generator is no stand-in (a meta draw would change the match).
    session_->meta.random = nullptr;
    world_.reset();
    pendingScene_.reset();
    loadProgress_ = 0;
    if (name == kGameSceneName)
        BuildGame();
    else if (name == kMetaSceneName)
        BuildMeta();
    else
        BuildFirstLoading();
    CurrentWorld().clock.timeScale = carriedTimeScale_;
    OnSceneLoaded.Invoke(name);
}

void GameApp::BuildFirstLoading() {
    sceneName_ = kFirstLoadingSceneName;
    world_ = std::make_unique<engine::World>(options_.seed);
    firstLoader_ =
        world_->CreateObject("FirstLoader")->AddComponent<FirstLoader>(this, &session_->commonData);
}

void GameApp::BuildMeta() {
    sceneName_ = kMetaSceneName;
    world_ = std::make_unique<engine::World>(options_.seed + frame_);
    sceneController_ =
        world_->CreateObject("SceneController")->AddComponent<SceneController>(this, session_.get());
    auto& meta = session_->meta;
    meta.loadFinished = false;
    meta.sceneController = sceneController_;
    meta.random = &world_->random;
    AddVillage(*world_, *session_, *meta_, &battle_data_->gameOptions.allHeroesTransforms,
               options_.autoplay && options_.autoplayVillage);
    auto* scene = world_->CreateObject("MetaGameManager")->AddComponent<MetaScene>(this);
    scene->autoplay = options_.autoplay;
    scene->delay = options_.autoplayFightDelay;
    AddConnectionWatchdog(*world_);
}

namespace {
// The retry's restart: the whole game from its first scene, with the new sign-in.
online::Task<void> RestartAtFirstScene(GameApp* app) {
    app->LoadSceneAsync(kFirstLoadingSceneName);
    co_return;
}
}  // namespace

void GameApp::AddConnectionWatchdog(engine::World& world) {
    // Without services (offline play) there is no connection to watch.
    online::GameServices* services = onlineServices_;
    if (!services) return;
    auto* root = world.CreateObject("CheckConnection");
    auto* popUp = world.CreateObject("NoConnection", root);
    auto* retry = world.CreateObject("Retry", popUp);
    popUp->SetActive(false);
    watchdog_ = root->AddComponent<online::CheckConnection>();
    watchdog_->services = services;
    watchdog_->popUp = popUp;
    watchdog_->_retryButton = retry;
    watchdog_->destroyTutorialInstance = [this] { session_->RecreateTutorial(); };
    watchdog_->loadFirstLoadingScene = [this] { return RestartAtFirstScene(this); };
}

void GameApp::BuildGame() {
    sceneName_ = kGameSceneName;
    ++battlesStarted_;
    // The battle draws from the deck the player sees.
    session_->collection.UpdateHeroesForCore();
    RecordBattleUnderWay(*session_);
    battle_ = std::make_unique<BattleScene>(*battle_data_, options_.seed + uint64_t(battlesStarted_));
    battle_->ctx.setup = MatchSetupFor(*session_);
    battle_->ctx.host = matchHost_.get();
    battle_->ctx.guide = battleGuide_.get();
    std::string error;
    if (!battle_->Build(&error)) engine::log::Error("The battle scene cannot be built: " + error);
    auto& w = battle_->world;
    sceneController_ = w.CreateObject("SceneController")->AddComponent<SceneController>(this, session_.get());
#ifdef QB_HAS_BLUE_BOT
    if (options_.autoplay && battle_->game && battle_->board)
        w.CreateObject("BlueBot")->AddComponent<BlueBot>(&battle_->ctx, battle_->board);
#endif
    auto* exit = w.CreateObject("BattleExit")->AddComponent<BattleExit>(this);
    exit->autoplay = options_.autoplay;
    exit->delay = options_.autoplayResultDelay;
}

}  // namespace qb
