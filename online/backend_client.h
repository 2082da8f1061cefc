// The leaderboard backend's client: custom-id sign-in (proved with the game-services access
// token), display name, statistics, leaderboards and the server's time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "online/services_auth.h"
#include "online/services_http.h"

namespace qb::online {

class BackendError : public std::runtime_error {
public:
    BackendError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status(status), code(std::move(code)) {}
    // The backend's report as one line of text.
    std::string GenerateErrorReport() const { return code + ": " + what(); }
    int status;
    std::string code;
};

struct LoginResult {
    std::string BackendId;  // the backend's own id of the player
    bool NewlyCreated = false;
};

struct StatisticUpdate {
    std::string StatisticName;
    int32_t Value = 0;
};

struct PlayerLeaderboardEntry {
    std::string DisplayName;
    int32_t Position = 0;
    int32_t StatValue = 0;
    std::string BackendId;
};

class BackendClient {
public:
    BackendClient(ServicesHttp& http, AuthenticationService& auth) : http_(http), auth_(auth) {}

    bool IsClientLoggedIn() const { return !ticket_.empty(); }
    // Forgets the backend credentials; an answer to a login started before this is dropped.
    void ForgetAllCredentials() {
        ticket_.clear();
        ++generation_;
    }

    Task<LoginResult> LoginWithCustomId(std::string customId, bool createAccount);
    Task<std::string> UpdateUserTitleDisplayName(std::string name);
    Task<std::vector<StatisticUpdate>> UpdatePlayerStatistics(std::vector<StatisticUpdate> statistics);
    Task<std::vector<PlayerLeaderboardEntry>> GetLeaderboard(std::string statistic, int startPosition,
                                                             int maxCount);
    Task<std::vector<PlayerLeaderboardEntry>> GetLeaderboardAroundPlayer(std::string statistic, int maxCount);
    // The server's UTC time in Unix seconds. Needs no sign-in.
    Task<int64_t> GetTime();

private:
    Task<HttpReply> Call(std::string method, std::string path, nlohmann::json body);
    static std::vector<PlayerLeaderboardEntry> Entries(const nlohmann::json& body);

    ServicesHttp& http_;
    AuthenticationService& auth_;
    std::string ticket_;
    uint64_t generation_ = 0;
};

}  // namespace qb::online
