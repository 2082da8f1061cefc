// PostgreSQL behind the Storage interface, so any number of server instances can share one
// database. Every call is one transaction on a pooled connection; statements are prepared once per
// connection and take every value as a parameter.
#pragma once

#include <memory>
#include <string>

#include "server/connection_pool.h"
#include "server/storage.h"

namespace qb::server {

class PostgresStorage final : public Storage {
public:
    // url: a libpq connection string or postgresql:// URL. A password is best left to libpq's own
    // PGPASSFILE or PGPASSWORD so it never shows in a command line. Applies the schema steps the
    // database lacks. Throws StorageError when the database cannot be reached, and SchemaTooNew
    // (changing nothing) when a newer server's steps are in it.
    explicit PostgresStorage(const std::string& url, size_t pool_size = 16);
    ~PostgresStorage() override;

    std::optional<AccountId> CreateAccount(const std::string& player_id, int64_t now,
                                           const std::optional<Identity>& identity) override;
    std::optional<AccountRecord> GetAccount(AccountId id) override;
    std::optional<AccountId> FindAccountByPlayerId(const std::string& player_id) override;
    std::optional<AccountId> FindAccountByIdentity(const std::string& provider,
                                                   const std::string& subject) override;
    LinkResult LinkIdentity(AccountId id, const Identity& identity) override;
    bool UnlinkIdentity(AccountId id, const std::string& provider) override;
    bool DeleteAccount(AccountId id) override;

    void PutToken(const std::string& hash, const TokenRecord& token) override;
    std::optional<TokenRecord> FindToken(const std::string& hash) override;
    void DeleteToken(const std::string& hash) override;
    void DeleteTokens(AccountId id, TokenKind kind) override;
    void ExtendToken(const std::string& hash, int64_t expires_at) override;
    void PruneExpiredTokens(int64_t now) override;
    bool TakeTokenIdOnce(const std::string& token_id, int64_t expires_at) override;

    std::map<std::string, std::string> LoadItems(AccountId id, const std::vector<std::string>& keys) override;
    void SaveItems(AccountId id, const std::map<std::string, std::string>& items, int64_t now,
                   const std::map<std::string, std::optional<std::string>>& unchanged = {}) override;

    std::optional<BackendPlayer> GetBackendPlayer(AccountId id) override;
    std::pair<BackendPlayer, bool> EnsureBackendPlayer(AccountId id, const std::string& backend_id,
                                                       int64_t now) override;
    void SetDisplayName(AccountId id, const std::string& name) override;
    std::vector<StatRecord> SetStatistics(AccountId id,
                                          const std::vector<std::pair<std::string, int64_t>>& stats,
                                          int64_t now = 0) override;
    std::vector<StatRecord> GetStatistics(AccountId id) override;
    void ForEachStatistic(const std::function<void(const StatRecord&)>& visit) override;
    std::map<AccountId, BackendPlayer> GetBackendPlayers(const std::vector<AccountId>& ids) override;

    std::vector<std::string> GetConsents(AccountId id) override;
    void GrantConsents(AccountId id, const std::vector<std::string>& names, int64_t now) override;
    size_t AddEvents(AccountId id, const std::vector<AnalyticsEvent>& events) override;
    EventsResult AddEventsWithin(AccountId id, const std::vector<AnalyticsEvent>& events,
                                 const EventQuota& quota) override;
    CloudSaveResult SaveCloud(AccountId id, const CloudSave& save) override;

    AccountUsage GetUsage(AccountId id, const std::vector<std::string>& cloud_keys) override;

private:
    struct Connection;
    template <class Txn, class Work>
    auto Run(Work&& work);

    std::unique_ptr<Connection> Connect();
    // A one-key save in two round trips and no transaction of its own; nullopt when the account
    // has no counters yet or other writes kept changing them (the caller then locks).
    std::optional<CloudSaveResult> SaveOneKey(AccountId id, const CloudSave& save);
    // Applies the schema steps the database lacks (see schema_migrations.h).
    void Migrate();

    std::string url_;
    ConnectionPool<Connection> pool_;
};

}  // namespace qb::server
