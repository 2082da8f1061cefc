/*
 * Follows game-services sign-ins with a login to the leaderboard backend, then sends names and
 * scores and reads rankings through the same client. A sign-in event drops the old credentials,
 * logs in with the player id and starts a server-time fetch. A BackendError is logged rather than
 * passed on, so a failed read looks to the caller like an empty ranking. The name, score and
 * ranking calls do not await WaitingLogin themselves; a caller that needs the login awaits it
 * first.
 */
#include "online/leaderboard_service.h"

#include "online/game_services.h"
#include "online/services_log.h"

namespace qb::online {

namespace {

template <typename... Args>
void BackendLog(std::string_view msg, Args&&... args) {
    Log(std::string(kBackendTag) + Format(msg, std::forward<Args>(args)...));
}

template <typename... Args>
void BackendErrorLine(std::string_view msg, Args&&... args) {
    Error(std::string(kBackendTag) + Format(msg, std::forward<Args>(args)...));
}

void ReportFailure(const BackendError& e) {
    BackendErrorLine("error: '" + e.GenerateErrorReport() + "'!");
}

}  // namespace

LeaderboardService::LeaderboardService(GameServices& services)
    : services_(services), backend_(services.Http(), services.Auth()) {
    authSubscription_ = services_.OnAuth.Subscribe([this] { (void)OnSignedIn(); });
}

// Classifies each sequence by its lead byte. Only four-byte sequences lie above U+FFFF and need a
// surrogate pair, hence two units: "aé😀" is 1 + 2 + 4 bytes and gives 1 + 1 + 2 = 4. A stray
// continuation byte counts as one unit and advances one byte, so the loop ends on malformed text
// too.
size_t LeaderboardService::Utf16Length(const std::string& utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        size_t len = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

void LeaderboardService::Clear() {
    backend_.ForgetAllCredentials();
}

Task<void> LeaderboardService::OnSignedIn() {
    // Credentials go before the new login is tried, so a failed login does not leave the previous
    // account's in place.
    Clear();
    std::string playerId = services_.PlayerId();
    BackendLog("Login with: " + playerId + "...");
    try {
        LoginResult result = co_await backend_.LoginWithCustomId(playerId, true);
        BackendLog("Success login, id: {0}, NewlyCreated: {1}", result.BackendId,
                   result.NewlyCreated ? "True" : "False");
        (void)services_.Clock().GetServerTimeFromBackend();
    } catch (const BackendError& e) {
        // A failed login also skips the time fetch, and nothing here retries it: the next attempt
        // comes with the next OnAuth event.
        ReportFailure(e);
    }
}

Task<void> LeaderboardService::WaitingLogin() {
    // There is no timeout: after a failed login this keeps waiting until a later one succeeds.
    co_await WaitUntil(services_.Loop(), [this] { return backend_.IsClientLoggedIn(); });
}

Task<bool> LeaderboardService::SetDisplayName(std::string name) {
    size_t length = Utf16Length(name);
    // Both bounds are inclusive and count UTF-16 units, not visible characters: "ab" (2) is
    // refused, while two emoji of two units each (4) pass.
    if (length < 3 || length > 25) {
        BackendErrorLine("Set display name: " + name +
                         " faild: display name for the user - must be between 3 and 25 characters");
        co_return false;
    }
    BackendLog("Set display name: " + name + "...");
    try {
        std::string shown = co_await backend_.UpdateUserTitleDisplayName(name);
        BackendLog("Set display name: " + shown + " success.");
        co_return true;
    } catch (const BackendError& e) {
        ReportFailure(e);
    }
    co_return false;
}

Task<void> LeaderboardService::SetScore(std::string leaderboardName, int score) {
    BackendLog("Set score for: {0} = {1}...", leaderboardName, score);
    try {
        std::vector<StatisticUpdate> update{StatisticUpdate{leaderboardName, score}};
        auto sent = co_await backend_.UpdatePlayerStatistics(std::move(update));
        for (const auto& s : sent)
            BackendLog("Update leaderboard {0} = {1} success.", s.StatisticName, s.Value);
    } catch (const BackendError& e) {
        ReportFailure(e);
    }
}

Task<std::vector<PlayerLeaderboardEntry>> LeaderboardService::GetLeaderboard(std::string leaderboardName,
                                                                             int startPosition,
                                                                             int countRecords) {
    BackendLog("Get leaderboard name: {0} from {1}, count: {2}.", leaderboardName, startPosition,
               countRecords);
    try {
        auto entries = co_await backend_.GetLeaderboard(leaderboardName, startPosition, countRecords);
        BackendLog("Get leaderboard {0}, count: {1} success.", leaderboardName, entries.size());
        co_return entries;
    } catch (const BackendError& e) {
        ReportFailure(e);
    }
    co_return std::vector<PlayerLeaderboardEntry>{};
}

Task<PlayerLeaderboardEntry> LeaderboardService::GetPlayerLeaderboard(std::string leaderboardName) {
    BackendLog("get player score for: " + leaderboardName + "...");
    try {
        auto entries = co_await backend_.GetLeaderboardAroundPlayer(leaderboardName, 1);
        BackendLog("Get leaderboard {0}, count: {1} success.", leaderboardName, entries.size());
        // An empty answer becomes a default entry, since front() on an empty vector is undefined.
        co_return entries.empty() ? PlayerLeaderboardEntry{} : entries.front();
    } catch (const BackendError& e) {
        ReportFailure(e);
    }
    co_return PlayerLeaderboardEntry{};
}

}  // namespace qb::online
