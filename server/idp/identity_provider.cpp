/*
 * Issues signed identity tokens over HTTP to callers who present an account name and a secret. The
 * constructor loads or creates the signing key, writes out its public half and reads the accounts
 * into memory; Start then opens the listener. A token request passes the address limiter, has its
 * name and secret checked, is matched against or added to the accounts, and ends in a signed
 * token. The keys stay fixed while requests run, whereas accounts_ changes and is guarded by
 * accounts_mutex_.
 */
#include "server/idp/identity_provider.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qb::idp {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Gives nullopt when the file does not open, so a caller can tell that from a file that opens with
// bad contents.
std::optional<std::string> ReadText(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written whole under a temporary name and renamed over the old file, so a crash never leaves
// half a file; created with `mode` from the start, never readable by others even for a moment.
void WriteFileAtomically(const fs::path& path, const std::string& text, mode_t mode) {
    fs::path tmp = path;
    tmp += ".tmp";
    // O_TRUNC clears what an interrupted write may have left. The mode given here is cut by the
    // umask and ignored for an existing file, hence the fchmod that follows.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
    ::fchmod(fd, mode);
    const char* p = text.data();
    size_t left = text.size();
    // write may take only part of the data: with 100 bytes left and 60 taken, p moves on 60 and
    // the loop runs again for 40. A signal before any byte is written just repeats the call.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
        }
        p += n;
        left -= size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
    fs::rename(tmp, path);
}

std::string Hex(const unsigned char* data, size_t size) {
    // sodium_bin2hex also writes a terminating NUL, so 32 bytes need a buffer of 65; pop_back then
    // leaves the 64 digits.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// The result is what accounts.json keeps, so changing the hash or its length would lock out every
// stored account.
std::string SecretHash(const std::string& secret) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
    return Hex(hash, sizeof hash);
}

// Account names are what a subject is made of: plain, short and the same bytes everywhere.
bool ValidAccountName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    // Taken as unsigned char because isalnum is undefined for the negative values a plain char can
    // hold.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

// The accepted range starts just above the space (0x20) and ends just below DEL (0x7F), so bytes
// of non-ASCII text are refused too.
bool ValidSecret(const std::string& secret) {
    if (secret.size() < 16 || secret.size() > 256) return false;
    for (unsigned char c : secret)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

IdentityProvider::Answer Refusal(int status, const char* code, const std::string& message) {
    return {status, {{"code", code}, {"message", message}, {"details", json::array()}}};
}

}  // namespace

// The signature covers the exact bytes of signed_part, which must go into the token unchanged. A
// detached Ed25519 signature has a fixed size, so its length is not asked for.
std::string SignIdToken(const SecretKey& key, const platform_token::Claims& claims) {
    std::string signed_part = platform_token::SignedPart(claims);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(signed_part.data()),
                         signed_part.size(), key.data());
    return signed_part + "." + platform_token::detail::Base64Url(signature, sizeof signature);
}

// 18 random bytes are 144 bits, and being a multiple of three they encode to 24 characters with no
// padding.
std::string NewTokenId() {
    unsigned char bytes[18];
    randombytes_buf(bytes, sizeof bytes);
    return platform_token::detail::Base64Url(bytes, sizeof bytes);
}

IdentityProvider::IdentityProvider(IdentityProviderOptions options)
    : options_(std::move(options)), limiter_(options_.rate_per_address, options_.burst_per_address) {
    // Must precede every other libsodium call here; a repeated call returns 1, so only a negative
    // result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
    fs::create_directories(options_.dir);
    fs::permissions(options_.dir, fs::perms::owner_all, fs::perm_options::replace);
    fs::path key_path = options_.dir / "signing.key";
    if (auto text = ReadText(key_path)) {
        std::string hex = *text;
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
        size_t len = 0;
        // A damaged key stops the start instead of being replaced, since a new key would
        // invalidate the tokens already issued.
        if (hex.size() != secret_key_.size() * 2 ||
            sodium_hex2bin(secret_key_.data(), secret_key_.size(), hex.data(), hex.size(), nullptr, &len,
                           nullptr) != 0 ||
            len != secret_key_.size())
            throw std::runtime_error(key_path.string() + " does not hold an Ed25519 signing key");
        crypto_sign_ed25519_sk_to_pk(public_key_.data(), secret_key_.data());
    } else {
        crypto_sign_keypair(public_key_.data(), secret_key_.data());
        // Stored before the public half is written, so services are not handed a key that a
        // restart would lose.
        WriteFileAtomically(key_path, Hex(secret_key_.data(), secret_key_.size()) + "\n", 0600);
    }
    // The public half, for the services to verify with; anyone may read it.
    WriteFileAtomically(PublicKeyFile(), platform_token::KeyHex(public_key_) + "\n", 0644);
    if (auto text = ReadText(options_.dir / "accounts.json")) {
        accounts_ = json::parse(*text, nullptr, false);
        // Parsing without exceptions turns malformed text into a discarded value, which fails this
        // check as well.
        if (!accounts_.is_object())
            throw std::runtime_error((options_.dir / "accounts.json").string() + " is not a JSON object");
    }
}

IdentityProvider::~IdentityProvider() {
    // Running handlers sign with the key, so the server has to stop before the key is wiped.
    Stop();
    sodium_memzero(secret_key_.data(), secret_key_.size());
}

int64_t IdentityProvider::Now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Once the server runs, call this with accounts_mutex_ held: it reads accounts_, and two writers
// would share one temporary file.
void IdentityProvider::SaveAccounts() {
    WriteFileAtomically(options_.dir / "accounts.json", accounts_.dump(1), 0600);
}

IdentityProvider::Answer IdentityProvider::IssueToken(const json& request) {
    if (!request.is_object() || !request.contains("account") || !request["account"].is_string() ||
        !request.contains("secret") || !request["secret"].is_string())
        return Refusal(400, "invalid_request", "the body must be {\"account\": ..., \"secret\": ...}");
    const std::string& name = request["account"].get_ref<const std::string&>();
    const std::string& secret = request["secret"].get_ref<const std::string&>();
    if (!ValidAccountName(name))
        return Refusal(400, "invalid_request", "an account name is 1 to 64 letters, digits, '_', '-' or '.'");
    if (!ValidSecret(secret))
        return Refusal(400, "invalid_request", "a secret is 16 to 256 printable characters without spaces");
    std::string hash = SecretHash(secret);
    {
        // Held from lookup through save, so of two first requests for one name, one creates the
        // account and the other is checked against it.
        std::lock_guard lock(accounts_mutex_);
        auto it = accounts_.find(name);
        if (it == accounts_.end()) {
            accounts_[name] = {{"secret_blake2b", hash}, {"created_at", Now()}};
            try {
                SaveAccounts();
            } catch (const std::exception& e) {
                // Undone in memory too, or the name would work until a restart and then be gone.
                accounts_.erase(name);
                spdlog::error("idp: the new account could not be stored: {}", e.what());
                return Refusal(503, "storage_unavailable", "the account could not be stored");
            }
            spdlog::info("idp: new platform account {}", name);
        } else {
            std::string stored = it->value("secret_blake2b", "");
            // Lengths are compared first because sodium_memcmp reads hash.size() bytes from both
            // sides; it takes the same time wherever they differ.
            if (stored.size() != hash.size() || sodium_memcmp(stored.data(), hash.data(), hash.size()) != 0)
                return Refusal(401, "invalid_credentials", "the account name or its secret is wrong");
        }
    }
    platform_token::Claims claims{options_.provider, name, name, Now(), Now() + options_.token_lifetime,
                                  NewTokenId()};
    return {200,
            {{"id_token", SignIdToken(secret_key_, claims)},
             {"expires_in", options_.token_lifetime},
             {"subject", claims.subject},
             {"name", claims.name}}};
}

int IdentityProvider::Start() {
    // Starts from an empty router, so starting again after Stop does not register the routes
    // twice.
    router_ = server::Router();
    router_.Add("POST", "/v1/token", [this](const server::HttpRequest& req, server::HttpResponse& res) {
        // A nonzero result is the wait sent as Retry-After: 3 gives a 429 with "Retry-After: 3",
        // before the body is parsed.
        if (int64_t wait = limiter_.Take(req.client)) {
            server::WriteHttpError(res, 429, "rate_limited", "too many token requests from this address");
            res.headers.emplace_back("Retry-After", std::to_string(wait));
            return;
        }
        json body = json::parse(req.body, nullptr, false);
        Answer answer = IssueToken(body);
        res.status = answer.status;
        res.body = answer.body.dump();
    });
    // Reads only the fixed public key, so it needs no lock and can run on the I/O thread, while
    // token requests may wait on a disk write.
    router_.Add(
        "GET", "/v1/keys",
        [this](const server::HttpRequest&, server::HttpResponse& res) {
            res.body =
                json{{"algorithm", "Ed25519"}, {"public_key", platform_token::KeyHex(public_key_)}}.dump();
        },
        true);
    server::HttpLimits limits;
    limits.max_body = 16 << 10;
    http_ = std::make_unique<server::HttpServer>(router_, limits, 2, 1);
    // With port 0 the system picks a free one, so the returned port is kept for BaseUrl.
    port_ = http_->Listen(options_.host, options_.port);
    http_->Start();
    spdlog::info("idp: listening on {}", BaseUrl());
    return port_;
}

// Does nothing when no server is running, so the destructor may call it after an explicit Stop.
void IdentityProvider::Stop() {
    if (http_) {
        http_->Stop();
        http_.reset();
    }
}

std::string IdentityProvider::BaseUrl() const {
    return "http://" + options_.host + ":" + std::to_string(port_);
}

}  // namespace qb::idp
