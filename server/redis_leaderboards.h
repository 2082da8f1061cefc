// Leaderboards in Redis sorted sets, shared by every server instance of one database. Each
// statistic is a sorted set whose score is the negated value and whose member is the account id
// as 20 zero-padded digits: ascending order is then higher value first and, among equal values,
// the smaller (older) account first, which is the order the in-process index keeps. Versions sit
// in a hash beside each set, and one script compares and writes them atomically.
//
// Redis is a cache of the database here, and the service must not stop with it. Commands have
// short time limits; after a few failures in a row a breaker opens and calls fail at once until a
// probe finds Redis again. A write that could not reach Redis is answered as committed (it is)
// and kept for the repair thread, which also refills every board from the database whenever
// Redis restarted or lost its data, and at start. Reads while Redis is away throw
// RanksUnavailable.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/connection_pool.h"
#include "server/leaderboards.h"

struct redisContext;

namespace qb::server {

struct RedisOptions {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string password;        // empty: no AUTH
    std::string prefix = "qb:";  // every key starts with it, so one Redis can hold several games
    size_t pool_size = 16;
    // A command that takes longer has failed: Redis answers in well under a millisecond when well,
    // and a busy machine should not pass for a failing Redis.
    std::chrono::milliseconds connect_timeout{500};
    std::chrono::milliseconds command_timeout{1000};
    // Failures in a row that open the breaker, and how often the repair thread looks at Redis
    // (a probe while the breaker is open; the restart and data-loss check while it is closed).
    int breaker_failures = 3;
    std::chrono::milliseconds check_interval{500};
    // Writes kept for the repair thread while Redis is away; past this a full refill is cheaper.
    size_t pending_limit = 10'000;
};

// "HOST:PORT" (or "PORT") into host and port; false when it is not that.
bool ParseRedisAddress(const std::string& text, RedisOptions& options);

class RedisLeaderboards final : public Leaderboards {
public:
    // Connects to nothing yet: the service starts whether Redis is there or not. A refused
    // password shows in the log and in State().
    explicit RedisLeaderboards(RedisOptions options);
    ~RedisLeaderboards() override;

    // Never throws for Redis: what cannot be written now is kept and written by the repair thread.
    void Apply(const std::vector<StatRecord>& written) override;
    void RemoveAccount(AccountId account) override;
    std::optional<RankedEntry> Find(const std::string& statistic, AccountId account) const override;
    std::vector<RankedEntry> Range(const std::string& statistic, int64_t start, int64_t count) const override;

    void StartRepair(Replay replay) override;
    void RequestRepair() override;
    DependencyState State() const override;

    // Full refills done so far (the first one included), for tests and the log.
    int64_t Refills() const { return refills_.load(); }

private:
    class Connection;
    using Lease = ConnectionPool<Connection>::Lease;

    std::unique_ptr<Connection> Connect(std::chrono::milliseconds command_timeout) const;
    // Runs fn on a pooled connection through the breaker. A connection that Redis closed (it
    // restarted) is replaced and fn run once more; any other failure counts against the breaker
    // and throws RanksUnavailable.
    template <class Fn>
    auto WithConnection(Fn&& fn) const;
    void Succeeded() const;
    void Failed(const std::exception& e) const;
    int64_t Interval() const;

    void RepairLoop();
    void RepairOnce(Connection& conn);
    void Refill(Connection& conn);
    void Keep(const std::vector<StatRecord>& written, const std::vector<AccountId>& removed);

    RedisOptions options_;
    mutable ConnectionPool<Connection> pool_;

    mutable std::atomic<int> failures_{0};
    mutable std::atomic<bool> open_{false};
    mutable std::atomic<int64_t> retry_at_{0};  // steady nanoseconds: the next call let through
    std::atomic<bool> rebuilding_{false};
    std::atomic<int64_t> refills_{0};

    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable wake_;
    std::vector<StatRecord> pending_writes_;
    std::vector<AccountId> pending_removals_;
    bool refill_wanted_ = false;
    bool requested_ = false;  // by a failed request: done no sooner than a gap after the last
    std::chrono::steady_clock::time_point last_refill_{};
    uint64_t storage_errors_seen_ = 0;
    bool stop_ = false;
    std::string run_id_;  // of the Redis last seen: a new one means it restarted
    mutable std::string last_error_;
    Replay replay_;
    std::thread repair_;
};

}  // namespace qb::server
