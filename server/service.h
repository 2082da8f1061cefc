// The rules of the online services, apart from HTTP: who may do what, what a valid request is,
// and what each call stores. Handlers in http_api.cpp only move JSON in and out of this class.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/leaderboards.h"
#include "server/platform_id_token.h"
#include "server/score_rules.h"
#include "server/storage.h"

namespace qb::server {

using nlohmann::json;

// A refused request: HTTP status, a stable machine-readable code, a message for people, and for
// validation failures one detail per offending key and field.
struct ApiError : std::runtime_error {
    ApiError(int status, std::string code, const std::string& message, json details = json::array())
        : std::runtime_error(message), status(status), code(std::move(code)), details(std::move(details)) {}
    int status;
    std::string code;
    json details;
    int64_t retry_after = 0;  // seconds, for 429
};

// What one account may keep. Far above what a player of the game stores (a handful of keys, a few
// statistics, a few events a match), so only abuse meets them.
struct Quotas {
    int64_t cloud_keys = 256;
    int64_t cloud_bytes = 8 << 20;
    int64_t statistics = 200;
    int64_t events = 200'000;
    // Analytics in bytes (name, parameters and id of each event): all an account keeps, and what
    // it may send in one UTC day, so a flood of large events cannot fill the disk.
    int64_t event_bytes = 32 << 20;
    int64_t event_bytes_per_day = 2 << 20;
};

struct ServiceConfig {
    // The public key of the platform's identity provider (quillbarrow-idp): it verifies ID tokens
    // and cannot make them. Without it platform sign-in and linking are refused.
    std::optional<platform_token::PublicKey> platform_key;
    int64_t access_ttl = 3600;
    int64_t session_ttl = 180 * 24 * 3600;
    int64_t backend_ttl = 24 * 3600;
    std::vector<std::string> required_consents;
    Quotas quotas;
    // How far a rating may move between two updates (the league table); none: any 32-bit value.
    std::optional<ScoreRules> score_rules;
    // Unix seconds; tests replace it to move time.
    std::function<int64_t()> clock;
    // Seconds added to the time the game reads (the time call): a staging server or a test moves
    // its players through days with it. Tokens and stored records keep the real clock.
    int64_t clock_offset = 0;
};

// Limits that shape requests. Exposed so tests and the README agree with the code.
struct Limits {
    static constexpr size_t kMaxBody = 1 << 20;
    static constexpr size_t kMaxKeysPerRequest = 64;
    static constexpr size_t kMaxKeyLength = 255;
    static constexpr size_t kMaxValueBytes = 512 * 1024;
    static constexpr size_t kMaxStatisticsPerUpdate = 25;
    static constexpr int64_t kMaxLeaderboardCount = 100;
    static constexpr size_t kMaxEventsPerRequest = 100;
    static constexpr size_t kMaxParamsPerEvent = 50;
    static constexpr size_t kMaxParamString = 1024;
    static constexpr size_t kMinDisplayName = 3;
    static constexpr size_t kMaxDisplayName = 25;
    // Deeper JSON is refused before it is parsed: every later step (copies, dump) recurses.
    static constexpr int kMaxJsonDepth = 64;
};

// Parses a request body, refusing text that is not JSON or nests deeper than kMaxJsonDepth
// (400 invalid_json) without ever building the deep value. Empty text is an empty object.
json ParseRequestJson(std::string_view text);

// The stored form of a display name, or nullopt with reason set: surrounding spaces trimmed;
// refused when blank, not UTF-8, holding control, invisible or bidirectional-override characters,
// or in a form that Unicode normalisation (NFC) would change, so two names that look the same
// are the same bytes.
std::optional<std::string> NormalizeDisplayName(const std::string& name, std::string& reason);

class Service {
public:
    // ranks: where leaderboard order lives; without one the service keeps its own in memory.
    Service(Storage& storage, ServiceConfig config, Leaderboards* ranks = nullptr);

    int64_t Now() const { return config_.clock(); }

    // Resolves a bearer token of the given kind to its account, or throws 401.
    AccountId Authenticate(const std::string& token, TokenKind kind);

    // Game-services accounts.
    // `before_new_account` runs just before an account is made, whatever shape the body has, so
    // the caller can count sign-ups (and refuse by throwing) without guessing from the body.
    json SignInAnonymously(const json& body, const std::function<void()>& before_new_account = {});
    json SignInWithPlatform(const json& body);
    json Refresh(const json& body);
    // Revokes the access token and the account's backend tickets. A body naming the device's
    // session token (of the same account) revokes that too and answers a new one in its place, so
    // a credential copied before the sign-out opens nothing while the device can still return.
    json SignOut(const std::string& access_token, const json& body);
    json Link(AccountId account, const json& body);
    json Unlink(AccountId account, const json& body);
    json AccountInfo(AccountId account);
    void DeleteAccount(AccountId account);

    // Cloud store. Every stored value has a version that each write of its key raises by one (0:
    // never written). A save may name, per key, the version it replaces (`expected_versions`); when
    // the stored one differs the whole save is refused with 409 `version_conflict`, so an older
    // upload never replaces a newer one.
    json LoadItems(AccountId account, const json& body);
    json SaveItems(AccountId account, const json& body);
    json GetItem(AccountId account, const std::string& key);
    json PutItem(AccountId account, const std::string& key, const json& body);

    // Backend.
    json BackendLogin(const std::string& access_token, const json& body);
    json SetDisplayName(AccountId account, const json& body);
    json UpdateStatistics(AccountId account, const json& body);
    json GetStatistics(AccountId account);
    json Leaderboard(const std::string& statistic, int64_t start, int64_t count);
    json LeaderboardAroundPlayer(AccountId account, const std::string& statistic, int64_t count);
    json Time() const;

    // Analytics intake.
    json Consents(AccountId account);
    json GrantConsents(AccountId account, const json& body);
    json AddEvents(AccountId account, const json& body);

    // Rebuilds the rank index from the database; run once before serving.
    void LoadRankIndex();
    const Leaderboards& Ranks() const { return *ranks_; }

    static bool ValidKey(const std::string& key);
    static bool ValidName(const std::string& name);  // statistic, event, consent and param names
    static bool ValidEventId(const std::string& id);
    // Length in UTF-16 code units (what a display name limit counts), or -1 for text that is not
    // valid UTF-8 or holds control characters.
    static int64_t DisplayNameLength(const std::string& name);

private:
    json IssueSession(AccountId account, bool created);
    std::string IssueToken(AccountId account, TokenKind kind, int64_t ttl);
    platform_token::Claims VerifyPlatformToken(const json& body, std::string& provider);
    AccountRecord RequireAccount(AccountId account);
    void MaybePrune();
    std::optional<AccountId> NewAccount(const std::optional<Identity>& identity);

    Storage& storage_;
    ServiceConfig config_;
    std::unique_ptr<Leaderboards> own_ranks_;
    Leaderboards* ranks_;
    std::atomic<int64_t> last_prune_{0};
};

}  // namespace qb::server
