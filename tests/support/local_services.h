// The game's services server on loopback over a database file in a test's folder, started and
// answering: what the game tests sign in to and sync with.
#pragma once

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "server/backend_server.h"
#include "server/idp/identity_provider.h"
#include "server/platform_id_token.h"

namespace qb::test {

// `platform_key`, when given, is the public key of the identity provider whose ID tokens the
// services take (StartLocalIdentityProvider's).
inline std::unique_ptr<server::BackendServer> StartLocalServices(
    const std::filesystem::path& dir, int threads,
    const std::optional<platform_token::PublicKey>& platform_key = std::nullopt) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
    spdlog::set_level(spdlog::level::off);
    server::ServerOptions options;
    options.db_path = (dir / "services.db").string();
    options.threads = threads;
    options.service.platform_key = platform_key;
    auto services = std::make_unique<server::BackendServer>(options);
    services->Start();
    return services;
}

// The platform account stand-in on loopback, its key and accounts in `dir`/idp; platform
// accounts of the tests sign in through it with `kPlatformSecret`.
inline constexpr const char* kPlatformSecret = "test-device-secret-0123456789";
inline std::unique_ptr<idp::IdentityProvider> StartLocalIdentityProvider(const std::filesystem::path& dir) {
    idp::IdentityProviderOptions options;
    options.dir = dir / "idp";
    options.rate_per_address = 0;
    auto provider = std::make_unique<idp::IdentityProvider>(options);
    provider->Start();
    return provider;
}

}  // namespace qb::test
