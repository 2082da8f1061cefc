// Leaderboards in Redis sorted sets, shared by every server instance of one database. Each
// statistic is a sorted set whose score is the negated value and whose member is the account id
// as 20 zero-padded digits: ascending order is then higher value first and, among equal values,
// the smaller (older) account first, which is the order the in-process index keeps. Versions sit
// in a hash beside each set, and one script compares and writes them atomically.
#pragma once

#include <memory>
#include <string>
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
};

// "HOST:PORT" (or "PORT") into host and port; false when it is not that.
bool ParseRedisAddress(const std::string& text, RedisOptions& options);

class RedisLeaderboards final : public Leaderboards {
public:
    // Connects once to check the address and password. Throws StorageError when it cannot.
    explicit RedisLeaderboards(RedisOptions options);
    ~RedisLeaderboards() override;

    void Apply(const std::vector<StatRecord>& written) override;
    void RemoveAccount(AccountId account) override;
    std::optional<RankedEntry> Find(const std::string& statistic, AccountId account) const override;
    std::vector<RankedEntry> Range(const std::string& statistic, int64_t start, int64_t count) const override;

private:
    class Connection;
    using Lease = ConnectionPool<Connection>::Lease;

    std::unique_ptr<Connection> Connect() const;

    RedisOptions options_;
    mutable ConnectionPool<Connection> pool_;
};

}  // namespace qb::server
