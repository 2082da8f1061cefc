// Picks what stores the service's data and its leaderboard order, from the server's options:
// SQLite and an in-process index for one machine (the default, and what the game embeds);
// PostgreSQL and Redis for several stateless instances behind a proxy.
#pragma once

#include <memory>

#include "server/backend_server.h"
#include "server/leaderboards.h"
#include "server/storage.h"

namespace qb::server {

// Throws StorageError when the database cannot be opened or reached.
std::unique_ptr<Storage> OpenStorage(const ServerOptions& options);
// nullptr when the service should keep its own in-process index. Throws StorageError when Redis
// is asked for and cannot be reached.
std::unique_ptr<Leaderboards> OpenLeaderboards(const ServerOptions& options);

}  // namespace qb::server
