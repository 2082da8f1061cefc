// The full game of `quillbarrow play`: the entry scene, the meta scene, battles and the profile,
// one fixed frame at a time. Headless, it runs until --frames (or forever); the window plugs its
// drawing and input into the same loop.
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "app/play.h"
#include "meta/core/cloud_profile_online.h"
#include "meta/core/game_app.h"
#include "online/game_services.h"
#include "server/embedded_services.h"

namespace qb::app {

namespace {

// The online services of one run: sign-in, the cloud profile, the leaderboard and the server
// clock, on the loop's process world.
struct Online {
    std::unique_ptr<online::GameServices> services;
    std::unique_ptr<OnlineCloudProfile> cloud;
    std::unique_ptr<OnlineLeaderboard> leaderboard;
};

// The online half of a profile deletion: the account goes, and a new one signs in.
online::Task<void> ReplaceAccount(online::GameServices& services) {
    try {
        co_await services.DeleteAccountAsync();
        co_await services.AutoLoginAsync();
    } catch (const std::exception&) {
        // The services log their own failures.
    }
}

std::unique_ptr<Online> ConnectServices(GameApp& game, const std::string& url,
                                        const std::filesystem::path& dir) {
    auto o = std::make_unique<Online>();
    online::GameServicesOptions options;
    options.baseUrl = url;
    options.credentialsFile = dir / "credentials.json";
    o->services = std::make_unique<online::GameServices>(game.ProcessWorld(), options);
    online::GameServices::SetInstance(o->services.get());
    o->cloud = std::make_unique<OnlineCloudProfile>(o->services->Profile());
    o->leaderboard = std::make_unique<OnlineLeaderboard>(o->services->Leaderboards());
    game.SetCloud(o->cloud.get());
    auto& session = game.session();
    session.rating.leaderboard = o->leaderboard.get();
    online::ServerClock* clock = &o->services->Clock();
    session.deviceTime.serverTime = [clock] {
        return clock->currentServerTimestamp > 0 ? clock->GetCurrentTimestamp() : 0;
    };
    online::GameServices* services = o->services.get();
    session.saveManager.deleteOnlineAccount = [services] { (void)ReplaceAccount(*services); };
    return o;
}

}  // namespace

int RunGame(const PlayOptions& options) {
    if (!options.headless) {
        std::cerr << "quillbarrow play: the window is not built yet; use --headless\n";
        return 1;
    }
    GameAppOptions o;
    o.dataDir = options.dataDir;
    o.profileDir =
        options.profileDir.empty() ? DefaultProfileDir() : std::filesystem::path(options.profileDir);
    o.autoplay = options.autoplay;
    o.skipTutorial = options.skipTutorial;
    o.seed = options.seed ? options.seed : 1;
    GameApp game(o);
    // Without a services address the game runs its own services in-process, with their database
    // in the player's data directory; "none" plays offline, where the cloud reload counts as
    // failed and the profile on this device is the one in use.
    std::string url = options.services;
    std::unique_ptr<server::BackendServer> embedded;
    if (url.empty()) {
        try {
            embedded = server::StartEmbeddedServices(o.profileDir, std::nullopt);
            url = embedded->BaseUrl();
        } catch (const std::exception& e) {
            std::cerr << "quillbarrow play: the in-process services did not start (" << e.what()
                      << "); playing offline\n";
        }
    } else if (url == "none") {
        url.clear();
    }
    std::unique_ptr<Online> online;
    if (!url.empty()) online = ConnectServices(game, url, o.profileDir);
    std::string error;
    if (!game.Start(&error)) {
        std::cerr << error;
        return 2;
    }
    online::Task<void> signIn;
    if (online) signIn = online->services->Initialization();
    for (int64_t frame = 0; options.frames <= 0 || frame < options.frames; ++frame) {
        game.Step();
        if (online)
            game.session().meta.currentServerTimestamp = online->services->Clock().currentServerTimestamp;
        // Headless frames run far faster than real time; while the game waits on the network,
        // give the replies real time to arrive.
        if (online && !game.session().saveManager.LoadReady())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Save& save = *game.session().saveManager.save;
    std::cout << "frames " << game.frame() << "  scene " << game.CurrentSceneName() << "  battles "
              << game.battlesStarted() << "  fightCount " << save.fightCount << "  rating " << save.rating
              << "  gold " << save.currency_soft_core << "\n";
    if (online) online::GameServices::SetInstance(nullptr);
    return 0;
}

}  // namespace qb::app
