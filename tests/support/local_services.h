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
#include "server/platform_id_token.h"

namespace qb::test {

// `platform_key`, when given, signs and checks the platform accounts' ID tokens.
inline std::unique_ptr<server::BackendServer> StartLocalServices(
    const std::filesystem::path& dir, int threads,
    const std::optional<platform_token::Key>& platform_key = std::nullopt) {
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

}  // namespace qb::test
