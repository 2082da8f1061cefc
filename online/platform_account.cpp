/*
 * Loads the device's platform account, holds it for the whole process and exchanges its name and
 * secret for an ID token. Load takes the environment or the settings file and creates a missing
 * secret file; the result is stored with SetDevicePlatformAccount and handed out as copies. The
 * default provider is looked up only when Authenticate runs, so it may be set after the account
 * but must be there before a sign-in whose settings name none.
 */
#include "online/platform_account.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "online/services_http.h"

namespace qb::online {

namespace {

// nullopt means the file could not be opened; an empty file gives an empty string. Load depends on
// the difference: only the first case leads to making a new secret.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Strips the newline that MakeSecretFile writes, or one left by an editor. Leading spaces and tabs
// stay part of the secret.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A new random secret in a file only this user can read; false when the file cannot be made.
bool MakeSecretFile(const std::filesystem::path& path, std::string& secret) {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) return false;
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    // Two hex digits per byte plus the terminator: 24 bytes need 49 chars and give a 48-character
    // secret, well over the minimum of 16 that Load checks.
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    secret = hex;
    // O_EXCL makes this fail when the path already exists, so a secret file that is there but
    // could not be read is not overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string line = secret + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // fsync stands first so that it runs even after a short write; either failure makes the result
    // false.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok;
}

// Guards both the stored settings and the default provider address below.
std::mutex g_mutex;
PlatformAccountSettings& Slot() {
    static PlatformAccountSettings settings;
    return settings;
}
std::string& DefaultProvider() {
    static std::string url;
    return url;
}

}  // namespace

PlatformAccountSettings PlatformAccountSettings::Load(const std::filesystem::path& dataDir,
                                                      std::string* error) {
    PlatformAccountSettings s;
    // Returns new blank settings, not the half-filled s, so Configured() is false after any
    // failure.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return PlatformAccountSettings{};
    };
    const char* envName = std::getenv("QB_PLATFORM_ACCOUNT");
    // A non-empty account name here settles the source: the file is not consulted, even when the
    // secret is missing.
    if (envName && *envName) {
        const char* envSecret = std::getenv("QB_PLATFORM_SECRET");
        if (!envSecret || !*envSecret)
            return fail("QB_PLATFORM_ACCOUNT is set but QB_PLATFORM_SECRET is not");
        s.accountName = envName;
        s.secret = envSecret;
        if (const char* idp = std::getenv("QB_PLATFORM_IDP")) s.identityProvider = idp;
        return s;
    }
    auto text = ReadFile(dataDir / "platform_account.json");
    if (!text) return s;  // no platform account on this device
    // With exceptions turned off, malformed JSON gives a discarded value, which fails the
    // is_object test below.
    auto body = nlohmann::json::parse(*text, nullptr, false);
    if (!body.is_object() || !body.contains("account") || !body["account"].is_string() ||
        !body.contains("secret_file") || !body["secret_file"].is_string())
        return fail("platform_account.json needs \"account\" and \"secret_file\" strings");
    if (body.contains("identity_provider")) {
        if (!body["identity_provider"].is_string())
            return fail("platform_account.json: \"identity_provider\" must be a URL string");
        s.identityProvider = body["identity_provider"].get<std::string>();
    }
    std::filesystem::path secretPath = body["secret_file"].get<std::string>();
    if (secretPath.is_relative()) secretPath = dataDir / secretPath;
    if (auto secret = ReadFile(secretPath)) {
        s.secret = Trimmed(*secret);
    } else if (!MakeSecretFile(secretPath, s.secret)) {
        return fail("cannot read or make the platform secret file " + secretPath.string());
    }
    // An empty or very short secret file is refused here, not replaced with a new secret.
    if (s.secret.size() < 16)
        return fail(secretPath.string() + " must hold a secret of at least 16 characters");
    s.accountName = body["account"].get<std::string>();
    return s;
}

Task<std::string> PlatformAccount::Authenticate(MainLoop loop) const {
    if (!settings_.Configured()) co_return std::string();
    std::string url = settings_.identityProvider;
    if (url.empty()) {
        // The lock ends with this block, before the co_await below: a mutex held across a
        // suspension could block other callers or be released on another thread.
        std::lock_guard lock(g_mutex);
        url = DefaultProvider();
    }
    if (url.empty()) co_return std::string();
    // One worker for this one request; it lives in this frame until the answer is back.
    auto http = std::make_shared<ServicesHttp>(loop, url, 1);
    nlohmann::json body = {{"account", settings_.accountName}, {"secret", settings_.secret}};
    HttpReply reply = co_await http->Request("POST", "/v1/token", std::move(body));
    if (!reply.Ok() || !reply.body.is_object() || !reply.body.contains("id_token") ||
        !reply.body["id_token"].is_string())
        co_return std::string();
    co_return reply.body["id_token"].get<std::string>();
}

// Returns a copy, so a later SetDevicePlatformAccount does not change an account already handed
// out.
PlatformAccount DevicePlatformAccount() {
    std::lock_guard lock(g_mutex);
    return PlatformAccount(Slot());
}

void SetDevicePlatformAccount(PlatformAccountSettings settings) {
    std::lock_guard lock(g_mutex);
    Slot() = std::move(settings);
}

void SetDefaultIdentityProvider(std::string url) {
    std::lock_guard lock(g_mutex);
    DefaultProvider() = std::move(url);
}

}  // namespace qb::online
