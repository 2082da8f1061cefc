/*
 * Fills in server options for a single local player and starts the service, or the identity
 * provider, inside the calling process. Both functions return an object that is already running,
 * and the caller owns it.
 */
#include "server/embedded_services.h"

namespace qb::server {

std::unique_ptr<BackendServer> StartEmbeddedServices(const std::filesystem::path& dataDir,
                                                     std::optional<platform_token::PublicKey> platformKey,
                                                     int64_t clockOffset, std::function<int64_t()> clock,
                                                     std::optional<ScoreRules> scoreRules) {
    std::filesystem::create_directories(dataDir);
    ServerOptions options;
    options.db_path = (dataDir / "services.db").string();
    options.host = "127.0.0.1";
    // The system picks a free port, so the caller has to ask the returned server for its address.
    options.port = 0;
    options.threads = 4;  // one player, a few connections
    options.io_threads = 1;
    // One local player: the limits against hostile clients have no one to stop here.
    options.http.address_rate = 0;
    options.clients.signup_rate = 0;
    options.clients.account_rate = 0;
    options.service.platform_key = platformKey;
    options.service.clock_offset = clockOffset;
    options.service.clock = std::move(clock);
    options.service.score_rules = std::move(scoreRules);
    // Should Start throw, the unique_ptr destroys the half-started server and the exception goes
    // on to the caller.
    auto server = std::make_unique<BackendServer>(options);
    server->Start();
    return server;
}

std::unique_ptr<idp::IdentityProvider> StartEmbeddedIdentityProvider(const std::filesystem::path& dataDir,
                                                                     std::function<int64_t()> clock) {
    idp::IdentityProviderOptions options;
    // A folder of its own keeps the provider's files apart from the services' database.
    options.dir = dataDir / "platform-idp";
    options.clock = std::move(clock);
    options.rate_per_address = 0;  // one local player
    auto provider = std::make_unique<idp::IdentityProvider>(options);
    provider->Start();
    return provider;
}

}  // namespace qb::server
