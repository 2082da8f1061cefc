// SQLite behind the Storage interface: one file in WAL mode, one writer thread that commits the
// writes of concurrent requests together (group commit), and a pool of reader connections.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/connection_pool.h"
#include "server/sqlite_db.h"
#include "server/storage.h"

namespace qb::server {

class SqliteStorage final : public Storage {
public:
    // full_sync: fsync every commit (the default); off trades power-cut safety for speed.
    // Throws StorageError when another process (or another SqliteStorage) serves the same file, or
    // when the file fails SQLite's integrity check. Applies the schema steps the file lacks, and
    // throws SchemaTooNew (changing nothing) when a newer server's steps are in it.
    explicit SqliteStorage(const std::string& path, bool full_sync = true);
    ~SqliteStorage() override;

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
    struct Job {
        std::function<void(SqliteConnection&)> work;
        std::promise<void> done;
    };

    // Runs work on the writer thread inside its own savepoint and returns once the batch holding it
    // is committed; an exception thrown by work rolls back only that job and is rethrown here.
    void Write(std::function<void(SqliteConnection&)> work);
    void WriterLoop();
    void CompleterLoop();

    using ReaderLease = ConnectionPool<SqliteConnection>::Lease;
    ReaderLease Reader() { return ReaderLease(readers_); }

    std::string path_;
    bool full_sync_;
    int lock_fd_ = -1;
    std::unique_ptr<SqliteConnection> writer_;
    int64_t next_version_ = 1;  // writer thread only

    std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread writer_thread_;

    // Committed (or failed) batches whose callers are still to be told, in commit order.
    struct Finished {
        std::vector<Job> jobs;
        std::vector<std::exception_ptr> errors;  // per job; null: stored
    };
    std::mutex finished_mutex_;
    std::condition_variable finished_cv_;
    std::deque<Finished> finished_;
    bool writer_done_ = false;
    std::thread completer_thread_;

    // As many readers as requests read at once; WAL lets them all read beside the writer.
    ConnectionPool<SqliteConnection> readers_;
};

}  // namespace qb::server
