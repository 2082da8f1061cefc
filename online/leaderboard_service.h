// The global ranking by rating. Signs in to the leaderboard backend with the game-services
// account id after every game-services sign-in, so the backend account follows the game account.
#pragma once

#include <string>
#include <vector>

#include "engine/event.h"
#include "online/backend_client.h"

namespace qb::online {

class GameServices;

class LeaderboardService {
public:
    explicit LeaderboardService(GameServices& services);

    Task<void> WaitingLogin();
    // True once the service holds the name (false: refused before sending, or the call failed).
    Task<bool> SetDisplayName(std::string name);
    Task<void> SetScore(std::string leaderboardName, int score);
    Task<std::vector<PlayerLeaderboardEntry>> GetLeaderboard(std::string leaderboardName, int startPosition,
                                                             int countRecords);
    Task<PlayerLeaderboardEntry> GetPlayerLeaderboard(std::string leaderboardName);
    void Clear();

    bool IsLoggedIn() const { return backend_.IsClientLoggedIn(); }
    BackendClient& Backend() { return backend_; }

    // Length of a name in UTF-16 code units, as the backend counts it.
    static size_t Utf16Length(const std::string& utf8);

private:
    Task<void> OnSignedIn();

    GameServices& services_;
    BackendClient backend_;
    engine::Subscription authSubscription_;
};

}  // namespace qb::online
