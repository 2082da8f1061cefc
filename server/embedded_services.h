// The game's default services: the same server, run in-process on loopback with its database in
// the player's data directory, for a player who has no server address to give.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "server/backend_server.h"
#include "server/idp/identity_provider.h"

namespace qb::server {

// Starts the service on 127.0.0.1 with a free port and "<dataDir>/services.db". The platform key
// is the public key of the identity provider the device's platform account signs in with (none:
// platform sign-in is refused).
// Throws when the database cannot open. BaseUrl() of the result is the address for the client.
// `clockOffset` shifts the time the game reads from them (`play --clock-offset`). `clock` (Unix
// seconds, read from the service's threads) is the game's own wall clock when it runs a simulated
// one: the services then live on it too, tokens and stored records included. `scoreRules`: the
// game's league table, which bounds how far each rating update may move.
std::unique_ptr<BackendServer> StartEmbeddedServices(const std::filesystem::path& dataDir,
                                                     std::optional<platform_token::PublicKey> platformKey,
                                                     int64_t clockOffset = 0,
                                                     std::function<int64_t()> clock = {},
                                                     std::optional<ScoreRules> scoreRules = std::nullopt);

// The platform account stand-in beside them, on 127.0.0.1 with a free port, its signing key and
// accounts in "<dataDir>/platform-idp" (the services get only its public key), on the same clock
// as the services. Throws when the folder cannot be used.
std::unique_ptr<idp::IdentityProvider> StartEmbeddedIdentityProvider(const std::filesystem::path& dataDir,
                                                                     std::function<int64_t()> clock = {});

}  // namespace qb::server
