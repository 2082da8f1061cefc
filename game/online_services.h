// The game's online services for one run: sign-in, the cloud profile, the leaderboard and the
// server clock on the loop's process world, wired into the session, and the device's platform
// games account read from its settings.
//
//   LoadDevicePlatformAccount(profileDir);            // before the services start
//   auto online = ConnectServices(game, url, profileDir);
//   game.Start(); signIn = SignIn(*online->services, ended);
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "game/cloud_profile_online.h"
#include "online/game_services.h"

namespace qb {

class GameApp;

struct OnlineServices {
    GameApp* game = nullptr;  // the game they were connected to
    std::unique_ptr<online::GameServices> services;
    std::unique_ptr<OnlineCloudProfile> cloud;
    std::unique_ptr<OnlineLeaderboard> leaderboard;
};

// The services at `url`, with the credentials cached in `dir`: the game's services until
// DisconnectServices.
// `workers` requests run at once; a simulated run takes one, so its replies come in the order
// they were asked for.
std::unique_ptr<OnlineServices> ConnectServices(GameApp& game, const std::string& url,
                                                const std::filesystem::path& dir, size_t workers = 4);
// The game goes offline, when these are its services; call before the services go.
void DisconnectServices(OnlineServices& online);

// The start-up sign-in; `ended` turns true when it has run its course, signed in or not.
online::Task<void> SignIn(online::GameServices& services, std::shared_ptr<bool> ended);

// The device's platform games account from the environment or `platform_account.json` in the
// player's data directory; false with the reason when a setting is there but unusable (the
// game then plays without one).
bool LoadDevicePlatformAccount(const std::filesystem::path& dataDir, std::string* error);

}  // namespace qb
