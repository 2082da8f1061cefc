// The full game of `quillbarrow play`: the entry scene, the meta scene, battles and the profile,
// one fixed frame at a time. Headless, it runs until --frames (or forever); the window plugs its
// drawing and input into the same loop: poll the window, step the game, update and draw the
// screen of the running scene.
#include <SDL.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "analytics/services_analytic.h"
#include "app/frame_pacer.h"
#include "app/layout_file.h"
#include "app/play.h"
#include "engine/assets.h"
#include "engine/preferences.h"
#include "frontend/audio.h"
#include "frontend/game_view.h"
#include "frontend/script.h"
#include "frontend/window.h"
#include "game/cloud_profile_online.h"
#include "game/game_app.h"
#include "game/online_services.h"
#include "game/simulated_clock.h"
#include "online/check_connection.h"
#include "online/game_services.h"
#include "online/platform_account.h"
#include "server/clock_offset.h"
#include "server/embedded_services.h"

namespace qb::app {

namespace {

const char* ScreenName(frontend::GameView::Screen s) {
    switch (s) {
        case frontend::GameView::Screen::Loading:
            return "Loading";
        case frontend::GameView::Screen::Meta:
            return "Meta";
        case frontend::GameView::Screen::Battle:
            return "Battle";
    }
    return "";
}

}  // namespace

int RunGame(const PlayOptions& options) {
    // Headless draws only when something will look at the frames: a screenshot or a script
    // aimed at the screens.
    const bool drawn = !options.headless || !options.screenshot.empty() || !options.script.empty();
    InstallStopSignals();
    std::string error;
    int64_t clockOffset = 0;
    if (!options.clockOffset.empty()) {
        if (!options.services.empty()) {
            std::cerr << "quillbarrow play: --clock-offset moves the clock of the in-process services only; "
                         "it cannot be used with --services (start that server with --clock-offset "
                         "instead)\n";
            return 2;
        }
        auto offset = server::ParseClockOffset(options.clockOffset, &error);
        if (!offset) {
            std::cerr << "quillbarrow play: " << error << "\n";
            return 2;
        }
        clockOffset = *offset;
    }
    if (options.simulatedClock != 0 && (!options.headless || !options.services.empty())) {
        std::cerr << "quillbarrow play: --simulated-clock runs headless with the in-process services only\n";
        return 2;
    }
    // The simulated clock starts where the offset puts it; the services read that clock, so the
    // offset is not added twice.
    std::unique_ptr<engine::SimulatedWallClock> simulated;
    if (options.simulatedClock != 0) {
        simulated = std::make_unique<engine::SimulatedWallClock>(options.simulatedClock + clockOffset);
        clockOffset = 0;
    }
    frontend::Script script;
    if (!options.script.empty() && !script.Load(options.script, &error)) {
        std::cerr << "quillbarrow play: " << error << "\n";
        return 2;
    }
    // The window first: without a display the run ends before any service or profile is touched.
    std::unique_ptr<frontend::Window> window;
    if (drawn) {
        frontend::WindowOptions wo;
        wo.headless = options.headless;
        wo.width = options.windowWidth;
        wo.height = options.windowHeight;
        wo.renderer = options.renderer;
        window = frontend::Window::Create(wo, &error);
        if (!window) {
            std::cerr << "quillbarrow play: " << error << "\n";
            return 3;
        }
    }

    GameAppOptions o;
    o.dataDir = options.dataDir;
    o.profileDir =
        options.profileDir.empty() ? DefaultProfileDir() : std::filesystem::path(options.profileDir);
    o.autoplay = options.autoplay;
    o.clock = simulated.get();
    // A screen to open on is for looking at it: no tutorial in the way.
    o.skipTutorial = options.skipTutorial || !options.open.empty();
    // The development keys (and the opponent's board view) are for the game's developers only;
    // each window run meets new battles unless a seed is asked for.
    o.keyboard = options.dev;
    o.seed = options.seed       ? options.seed
             : options.headless ? 1
                                : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    // One game per profile: a second one would write over the first one's progress.
    auto profileLock = engine::ProfileLock::Acquire(o.profileDir, &error);
    if (!profileLock) {
        std::cerr << "quillbarrow play: " << error << "\n";
        return 2;
    }
    // The device's platform games account, read before any sign-in may ask for it.
    if (!LoadDevicePlatformAccount(o.profileDir, &error))
        std::cerr << "quillbarrow play: the platform games account is not used: " << error << "\n";
    error.clear();
    GameApp game(o);
    game.session().meta.newProfileStartsInBattle = options.open.empty();
    // Without a services address the game runs its own services in-process, with their database
    // in the player's data directory; "none" plays offline, where the cloud reload counts as
    // failed and the profile on this device is the one in use.
    std::string url = options.services;
    std::unique_ptr<server::BackendServer> embedded;
    std::unique_ptr<idp::IdentityProvider> embeddedPlatform;
    if (url.empty()) {
        // The platform account stand-in comes with them, so the games account connects here too;
        // the services get its public key only.
        std::optional<platform_token::PublicKey> platformKey;
        std::function<int64_t()> serviceClock;
        if (simulated) serviceClock = [c = simulated.get()] { return c->Now(); };
        try {
            embeddedPlatform = server::StartEmbeddedIdentityProvider(o.profileDir, serviceClock);
            platformKey = embeddedPlatform->PublicKey();
            online::SetDefaultIdentityProvider(embeddedPlatform->BaseUrl());
        } catch (const std::exception& e) {
            std::cerr << "quillbarrow play: the platform account stand-in did not start (" << e.what()
                      << "); the games account cannot connect\n";
        }
        try {
            // The game's own league table bounds the ratings its services take.
            std::filesystem::path data =
                o.dataDir.empty() ? engine::AssetProvider::DefaultRoot() : std::filesystem::path(o.dataDir);
            std::string rulesError;
            auto rules =
                server::LoadScoreRules((data / "Options/Meta/RatingOptions.json").string(), rulesError);
            if (!rules) throw std::runtime_error(rulesError);
            embedded =
                server::StartEmbeddedServices(o.profileDir, platformKey, clockOffset, serviceClock, rules);
            url = embedded->BaseUrl();
        } catch (const std::exception& e) {
            std::cerr << "quillbarrow play: the in-process services did not start (" << e.what()
                      << "); playing offline\n";
        }
    } else if (url == "none") {
        url.clear();
    }
    std::unique_ptr<OnlineServices> online;
    if (!url.empty()) online = ConnectServices(game, url, o.profileDir, simulated ? 1 : 4);
    if (!game.Start(&error)) {
        std::cerr << error;
        return 2;
    }
    online::Task<void> signIn;
    if (online) {
        // When the sign-in gives up (the services cannot be reached), the cloud's reload never
        // starts: the profile on this device is the one to play with.
        auto ended = std::make_shared<bool>(false);
        online::GameServices* services = online->services.get();
        // A player who chose to play offline on the no-connection popup need not wait for the
        // sign-in's time-outs either.
        game.session().saveManager.cloudUnreachable = [ended, services, &game] {
            if (services->IsSignedIn()) return false;
            online::CheckConnection* watchdog = game.ConnectionWatchdog();
            return *ended || (watchdog && watchdog->Dismissed());
        };
        signIn = SignIn(*services, ended);
    }
    // The social layer hears when the window is hidden and shown again, as it would on a phone,
    // and its visibility callback pauses the running scene; offline the window pauses it itself.
    if (window && online) {
        online::GameServices* services = online->services.get();
        services->setTimeScale = [&game](float scale) { game.SetWindowShown(scale > 0); };
        window->onVisibility = [services](bool shown) { services->Social().NotifyWindowVisibility(shown); };
    } else if (window) {
        window->onVisibility = [&game](bool shown) { game.SetWindowShown(shown); };
    }

    // Leaving the window schedules the return notifications, coming back cancels them.
    if (window) window->onFocus = [&game](bool hasFocus) { game.SetFocus(hasFocus); };

    frontend::Audio audio;
    std::unique_ptr<frontend::GameView> view;
    if (window) {
        if (!options.headless) audio.Open();
        view = std::make_unique<frontend::GameView>(game, window->width(), window->height());
        view->motion = !options.headless;
        view->SetAudio(&audio);
        if (!options.open.empty()) view->meta().OpenOn(options.open);
    }
    std::unique_ptr<LayoutFile> layout;
    if (view && !options.layoutFile.empty()) {
        layout = std::make_unique<LayoutFile>(options.layoutFile);
        layout->renderer = window->rendererName();
    }
    bool layoutFailed = false;
    const double frameSeconds = 1.0 / 60.0;
    // Playing runs at the game's own pace; a frame budget runs as fast as it can.
    const bool paced = !options.headless && options.frames <= 0;
    int exitCode = 0;
    FramePacer pacer(frameSeconds);
    auto last = std::chrono::steady_clock::now();
    bool closed = false;  // the player closed the window or the game was told to stop
    for (int64_t frame = 0; options.frames <= 0 || frame < options.frames; ++frame) {
        if (StopRequested()) {
            closed = true;
            break;
        }
        if (view) {
            script.Feed(frame, *view, view->canvas());
            if (!window->PollEvents(*view)) {
                closed = true;
                break;
            }
        }
        if (simulated)
            StepOnSimulatedClock(game, online ? online->services.get() : nullptr, *simulated);
        else
            game.Step();
        if (online)
            game.session().meta.currentServerTimestamp = online->services->Clock().currentServerTimestamp;
        if (view) {
            auto now = std::chrono::steady_clock::now();
            view->AfterStep(paced ? std::chrono::duration<float>(now - last).count() : float(frameSeconds));
            last = now;
            const bool lastFrame = options.frames > 0 && frame + 1 >= options.frames;
            if (!window->headless() || (lastFrame && !options.screenshot.empty()))
                view->Draw(window->painter());
            if (lastFrame && !options.screenshot.empty() &&
                !window->SaveScreenshot(options.screenshot, &error)) {
                std::cerr << "quillbarrow play: " << error << "\n";
                exitCode = 2;
            }
            window->Present();
            if (layout) {
                const frontend::ScreenToWindow at = window->screenToWindow();
                layout->shownAt = {at.scale, at.x, at.y};
            }
            if (layout && !layoutFailed &&
                !layout->Publish(game.CurrentSceneName(), ScreenName(view->screen()), game.frame(),
                                 view->canvas(), &error)) {
                std::cerr << "quillbarrow play: " << error << "\n";
                layoutFailed = true;
            }
        }
        if (paced) {
            auto wait = pacer.WaitBeforeNextFrame(std::chrono::steady_clock::now());
            if (wait.count() > 0) SDL_Delay(Uint32(wait.count()));
        } else if (online && !simulated && !game.session().saveManager.LoadReady()) {
            // Unpaced frames run far faster than real time; while the game waits on the network,
            // give the replies real time to arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Closing the game in the middle of a battle gives that battle up, as LEAVE does; what the
    // player did since the meta scene's last save (it saves every second) is written now.
    if (closed) game.AbandonBattle();
    if (!options.headless || closed) game.session().meta.SaveData();
    // The uploads still on their way get a few seconds to land.
    if (online) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (online->cloud->Busy() && std::chrono::steady_clock::now() < deadline) {
            game.ProcessWorld().Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (online->cloud->Busy())
            std::cerr << "quillbarrow play: the last cloud upload did not finish in time; the next start "
                         "uploads the profile on this device\n";
        // The analytics events raised last get the same few seconds; what is left stays on disk
        // and goes with the next start.
        if (auto* a = game.Analytics(); a && online->services->IsSignedIn()) {
            auto* sa = a->servicesAnalytic();
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while ((sa->pendingCount() > 0 || sa->delivering()) && !sa->waitingForConsent() &&
                   std::chrono::steady_clock::now() < deadline) {
                game.ProcessWorld().Step();
                sa->Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    auto& saveManager = game.session().saveManager;
    if (saveManager.lastSaveFailed()) {
        std::cerr << "quillbarrow play: the profile could not be saved (" << saveManager.lastSaveError()
                  << "); what was played since the last save that worked is not on disk\n";
        if (exitCode == 0) exitCode = 4;
    }
    const Save& save = *saveManager.save;
    if (options.headless || options.frames > 0)
        std::cout << "frames " << game.frame() << "  scene " << game.CurrentSceneName() << "  battles "
                  << game.battlesStarted() << "  fightCount " << save.fightCount << "  rating " << save.rating
                  << "  gold " << save.currency_soft_core << "\n";
    for (const std::string& u : script.unresolved())
        std::cerr << "quillbarrow play: script " << u << " not found\n";
    if (online) DisconnectServices(*online);
    return exitCode;
}

}  // namespace qb::app
