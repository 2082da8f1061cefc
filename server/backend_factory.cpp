#include "server/backend_factory.h"

#include <algorithm>

#include "server/postgres_storage.h"
#include "server/redis_leaderboards.h"
#include "server/sqlite_storage.h"

namespace qb::server {

namespace {

// A request holds one database connection at a time, so more connections than request threads
// would sit idle; the cap keeps three instances well inside PostgreSQL's connection limit.
size_t PoolSize(const ServerOptions& options) {
    return std::clamp<size_t>(options.threads, 2, 32);
}

}  // namespace

std::unique_ptr<Storage> OpenStorage(const ServerOptions& options) {
    if (!options.postgres_url.empty())
        return std::make_unique<PostgresStorage>(options.postgres_url, PoolSize(options));
    return std::make_unique<SqliteStorage>(options.db_path, options.full_sync);
}

std::unique_ptr<Leaderboards> OpenLeaderboards(const ServerOptions& options) {
    if (options.redis_address.empty()) return nullptr;
    RedisOptions redis;
    if (!ParseRedisAddress(options.redis_address, redis))
        throw StorageError("redis: the address must be HOST:PORT, not '" + options.redis_address + "'");
    redis.password = options.redis_password;
    redis.prefix = options.redis_prefix;
    redis.pool_size = PoolSize(options);
    return std::make_unique<RedisLeaderboards>(redis);
}

}  // namespace qb::server
