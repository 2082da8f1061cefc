// What the service needs from its database, in its own terms. SQLite serves one machine; a
// PostgreSQL implementation can take its place behind the same interface when that is not enough.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/row_checksum.h"  // StorageCorrupt
#include "server/sqlite_db.h"     // StorageError

namespace qb::server {

using AccountId = int64_t;

struct Identity {
    std::string provider;  // "google" or "apple"
    std::string subject;   // the platform's user id
    int64_t linked_at = 0;
};

struct AccountRecord {
    AccountId id = 0;
    std::string player_id;
    int64_t created_at = 0;
    std::vector<Identity> identities;
};

enum class TokenKind : int { Session = 0, Access = 1, Backend = 2 };

struct TokenRecord {
    AccountId account = 0;
    TokenKind kind = TokenKind::Access;
    int64_t expires_at = 0;
};

enum class LinkResult { Linked, AlreadyLinkedHere, LinkedElsewhere, ProviderTaken, NoAccount };

struct BackendPlayer {
    AccountId account = 0;
    std::string backend_id;
    std::string display_name;
    int64_t created_at = 0;
};

struct StatRecord {
    AccountId account = 0;
    std::string name;
    int64_t value = 0;
    // Commit order of the write, so the in-memory rank index can drop updates that reach it late.
    int64_t version = 0;
    // When the value was last written (Unix seconds; 0: before this was kept).
    int64_t updated_at = 0;
};

struct AnalyticsEvent {
    std::string name;
    std::string params_json;
    int64_t received_at = 0;
    // The client's id of the event (empty: none) and the time it happened on the device (0:
    // unknown). An id the account delivered before is not stored again, so a retry counts once.
    std::string event_id;
    int64_t occurred_at = 0;
};

// The version of a cloud value lives in a row of its own beside it, under a key no request can
// name (keys are letters, digits, '_' and '-'), so it is written in the same commit as the value.
inline std::string CloudVersionKey(const std::string& key) {
    return "#version:" + key;
}

// One cloud save as the storage carries it out, in one transaction: the versions are checked, the
// quotas are checked against the account's counters, the values and their versions are written
// and the counters moved.
struct CloudSave {
    std::map<std::string, std::string> items;          // key -> JSON text
    std::map<std::string, int64_t> expected_versions;  // the versions the save replaces, by key
    int64_t now = 0;
    int64_t max_rows = 0;   // value and version rows the account may keep (two a key)
    int64_t max_bytes = 0;  // bytes of those rows
};

struct CloudSaveResult {
    enum class Outcome { Saved, VersionConflict, TooManyKeys, TooManyBytes };
    Outcome outcome = Outcome::Saved;
    // Saved: each key's new version. VersionConflict: the stored version of each stale key.
    std::map<std::string, int64_t> versions;
};

// What a batch of analytics events may add, checked in the transaction that stores them.
struct EventQuota {
    int64_t max_events = 0;     // stored per account
    int64_t max_bytes = 0;      // stored per account
    int64_t max_day_bytes = 0;  // received per account and UTC day
    int64_t day = 0;            // the UTC day of this batch (days since 1970-01-01)
};

struct EventsResult {
    enum class Outcome { Stored, TooManyEvents, TooManyBytes, TooManyBytesToday };
    Outcome outcome = Outcome::Stored;
    size_t stored = 0;  // new events (a repeat of a delivered id is not stored again)
};

// What one account holds, for its quotas. listed_* count only the cloud keys the caller named,
// so a save can tell how much it adds beyond what it replaces.
struct AccountUsage {
    int64_t cloud_keys = 0;
    int64_t cloud_bytes = 0;
    int64_t listed_keys = 0;
    int64_t listed_bytes = 0;
    int64_t statistics = 0;
    int64_t events = 0;
    int64_t event_bytes = 0;
};

// The bytes an event takes in the store, as the byte quotas count it.
inline int64_t EventBytes(const AnalyticsEvent& e) {
    return static_cast<int64_t>(e.name.size() + e.params_json.size() + e.event_id.size());
}

// Errors: StorageConflict when a unique value is taken, StorageGone when the account a write
// belongs to no longer exists, StorageError for everything else (the storage is failing).
class Storage {
public:
    virtual ~Storage() = default;

    // Accounts and identities. CreateAccount with an identity fails with nullopt when that
    // identity was linked by someone else in the meantime.
    virtual std::optional<AccountId> CreateAccount(const std::string& player_id, int64_t now,
                                                   const std::optional<Identity>& identity) = 0;
    virtual std::optional<AccountRecord> GetAccount(AccountId id) = 0;
    virtual std::optional<AccountId> FindAccountByPlayerId(const std::string& player_id) = 0;
    virtual std::optional<AccountId> FindAccountByIdentity(const std::string& provider,
                                                           const std::string& subject) = 0;
    virtual LinkResult LinkIdentity(AccountId id, const Identity& identity) = 0;
    virtual bool UnlinkIdentity(AccountId id, const std::string& provider) = 0;
    // Removes the account and everything it owns (tokens, cloud items, backend player, stats).
    virtual bool DeleteAccount(AccountId id) = 0;

    // Tokens are kept by hash only.
    virtual void PutToken(const std::string& hash, const TokenRecord& token) = 0;
    virtual std::optional<TokenRecord> FindToken(const std::string& hash) = 0;
    virtual void DeleteToken(const std::string& hash) = 0;
    virtual void DeleteTokens(AccountId id, TokenKind kind) = 0;
    virtual void ExtendToken(const std::string& hash, int64_t expires_at) = 0;
    // Also forgets the used ID token ids whose tokens have expired.
    virtual void PruneExpiredTokens(int64_t now) = 0;
    // Records a platform ID token's id until `expires_at`; false when it was recorded before.
    virtual bool TakeTokenIdOnce(const std::string& token_id, int64_t expires_at) = 0;

    // Cloud store: JSON texts by key.
    virtual std::map<std::string, std::string> LoadItems(AccountId id,
                                                         const std::vector<std::string>& keys) = 0;
    // Writes every item in one commit. When `unchanged` names rows, the write happens only if each
    // still holds the text given there (nullopt: the row is absent), checked in the same commit,
    // and throws StorageConflict otherwise: several server instances can then compare and set.
    virtual void SaveItems(AccountId id, const std::map<std::string, std::string>& items, int64_t now,
                           const std::map<std::string, std::optional<std::string>>& unchanged = {}) = 0;

    // Backend players and their statistics.
    virtual std::optional<BackendPlayer> GetBackendPlayer(AccountId id) = 0;
    // Returns the player and whether it was created by this call.
    virtual std::pair<BackendPlayer, bool> EnsureBackendPlayer(AccountId id, const std::string& backend_id,
                                                               int64_t now) = 0;
    virtual void SetDisplayName(AccountId id, const std::string& name) = 0;
    virtual std::vector<StatRecord> SetStatistics(AccountId id,
                                                  const std::vector<std::pair<std::string, int64_t>>& stats,
                                                  int64_t now = 0) = 0;
    virtual std::vector<StatRecord> GetStatistics(AccountId id) = 0;
    virtual void ForEachStatistic(const std::function<void(const StatRecord&)>& visit) = 0;
    virtual std::map<AccountId, BackendPlayer> GetBackendPlayers(const std::vector<AccountId>& ids) = 0;

    // Analytics intake.
    virtual std::vector<std::string> GetConsents(AccountId id) = 0;
    virtual void GrantConsents(AccountId id, const std::vector<std::string>& names, int64_t now) = 0;
    // Returns how many were stored: events whose id the account delivered before are skipped.
    virtual size_t AddEvents(AccountId id, const std::vector<AnalyticsEvent>& events) = 0;
    // The same within the quota, checked and counted in the transaction that stores them: a batch
    // that would pass it stores nothing.
    virtual EventsResult AddEventsWithin(AccountId id, const std::vector<AnalyticsEvent>& events,
                                         const EventQuota& quota) = 0;

    // A whole cloud save in one transaction (see CloudSave).
    virtual CloudSaveResult SaveCloud(AccountId id, const CloudSave& save) = 0;

    // Quotas, from the account's counters (kept by every write; an account from before them has
    // its counters counted once, on its first write).
    virtual AccountUsage GetUsage(AccountId id, const std::vector<std::string>& cloud_keys) = 0;
};

}  // namespace qb::server
