/*
 * Connects a game to its backend services and detaches it again. ConnectServices builds the
 * services on the process world, then gives the game and its session raw pointers and callbacks
 * into the returned bundle, so the bundle must outlive their use. SignIn runs on those services
 * afterwards, while the platform account is set on its own beforehand.
 */
#include "game/online_services.h"

#include "game/game_app.h"
#include "online/platform_account.h"

namespace qb {

namespace {

// The online half of a profile deletion: the account goes, and a new one signs in.
online::Task<void> ReplaceAccount(online::GameServices& services) {
    // A deletion that throws skips the sign-in, so a new account is asked for only after the old
    // one went.
    try {
        co_await services.DeleteAccountAsync();
        co_await services.AutoLoginAsync();
    } catch (const std::exception&) {
        // The services log their own failures.
    }
}

}  // namespace

std::unique_ptr<OnlineServices> ConnectServices(GameApp& game, const std::string& url,
                                                const std::filesystem::path& dir, size_t workers) {
    auto o = std::make_unique<OnlineServices>();
    online::GameServicesOptions options;
    options.baseUrl = url;
    options.credentialsFile = dir / "credentials.json";
    options.clock = &game.Clock();
    options.workers = workers;
    o->services = std::make_unique<online::GameServices>(game.ProcessWorld(), options);
    o->game = &game;
    game.SetOnlineServices(o->services.get());
    o->cloud = std::make_unique<OnlineCloudProfile>(o->services->Profile());
    o->leaderboard = std::make_unique<OnlineLeaderboard>(o->services->Leaderboards());
    game.SetCloud(o->cloud.get());
    auto& session = game.session();
    session.rating.leaderboard = o->leaderboard.get();
    online::ServerClock* clock = &o->services->Clock();
    // Yields 0 until a server timestamp above 0 is known.
    session.deviceTime.serverTime = [clock] {
        return clock->currentServerTimestamp > 0 ? clock->GetCurrentTimestamp() : 0;
    };
    online::GameServices* services = o->services.get();
    // The task is dropped, not awaited: the save manager learns no outcome, and exceptions end
    // inside ReplaceAccount.
    session.saveManager.deleteOnlineAccount = [services] { (void)ReplaceAccount(*services); };
    // While the profile is connected to the platform games account, the player goes by that
    // account's name.
    session.saveManager.platformUserName = [services] {
        return services->IsLinked() ? online::DevicePlatformAccount().LocalPlayerName() : std::string();
    };
    return o;
}

void DisconnectServices(OnlineServices& online) {
    // Only a matching pointer is cleared, so services connected since then stay in place.
    if (online.game && online.game->OnlineServices() == online.services.get())
        online.game->SetOnlineServices(nullptr);
}

// `ended` is shared by value, so the flag stays valid if the caller drops its copy.
online::Task<void> SignIn(online::GameServices& services, std::shared_ptr<bool> ended) {
    co_await services.Initialization();
    *ended = true;
}

bool LoadDevicePlatformAccount(const std::filesystem::path& dataDir, std::string* error) {
    std::string why;
    online::PlatformAccountSettings settings = online::PlatformAccountSettings::Load(dataDir, &why);
    // Set before the check, so the settings Load returned apply even when it gave a reason.
    online::SetDevicePlatformAccount(settings);
    if (!why.empty()) {
        if (error) *error = why;
        return false;
    }
    return true;
}

}  // namespace qb
