// quillbarrow-idp: the desktop's stand-in for the phone's platform games service. It knows the
// platform accounts (a name and the device's secret for it) and signs short-lived ID tokens for
// them with an Ed25519 key that never leaves it: the services verify with the public key only, so
// nothing a game install or a server holds can sign in as another player.
//
//   POST /v1/token  {"account", "secret"}  -> {"id_token", "expires_in", "subject", "name"}
//   GET  /v1/keys                           -> {"algorithm": "Ed25519", "public_key": "<hex>"}
//
// A name asked for the first time becomes an account with the secret that came with it, the way a
// platform account is made once on the phone; after that only that secret opens it. Secrets are
// random strings the device keeps (not passwords people choose), stored here as BLAKE2b hashes.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "server/http_server.h"
#include "server/platform_id_token.h"
#include "server/rate_limit.h"

namespace qb::idp {

using SecretKey = std::array<unsigned char, crypto_sign_SECRETKEYBYTES>;

// Signs claims into a token of the shared wire format.
std::string SignIdToken(const SecretKey& key, const platform_token::Claims& claims);

// A fresh random token id for the claims' `token_id`.
std::string NewTokenId();

struct IdentityProviderOptions {
    // Holds signing.key (mode 600, made at the first start), signing.pub (the public key, for the
    // services) and accounts.json.
    std::filesystem::path dir;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free one
    int64_t token_lifetime = 600;
    std::string provider = "google";
    // Token requests a second per client address (0: no limit), against guessing secrets.
    double rate_per_address = 5;
    double burst_per_address = 30;
    std::function<int64_t()> clock;  // Unix seconds; tests move it
};

class IdentityProvider {
public:
    // Reads or makes the key in options.dir. Throws std::runtime_error when it cannot.
    explicit IdentityProvider(IdentityProviderOptions options);
    ~IdentityProvider();
    IdentityProvider(const IdentityProvider&) = delete;
    IdentityProvider& operator=(const IdentityProvider&) = delete;

    // Binds and serves on a thread of its own; returns the port.
    int Start();
    void Stop();
    std::string BaseUrl() const;
    const platform_token::PublicKey& PublicKey() const { return public_key_; }
    std::filesystem::path PublicKeyFile() const { return options_.dir / "signing.pub"; }

    // The token call apart from HTTP: the answer, or a refusal as {status, code, message}.
    struct Answer {
        int status = 200;
        nlohmann::json body;
    };
    Answer IssueToken(const nlohmann::json& request);

private:
    int64_t Now() const;
    void SaveAccounts();

    IdentityProviderOptions options_;
    SecretKey secret_key_{};
    platform_token::PublicKey public_key_{};
    std::mutex accounts_mutex_;
    nlohmann::json accounts_ = nlohmann::json::object();
    server::RateLimiter limiter_;
    server::Router router_;
    std::unique_ptr<server::HttpServer> http_;
    int port_ = 0;
};

}  // namespace qb::idp
