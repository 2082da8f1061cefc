/*
 * Decides which local account can sign in on this device and issues signed tokens for it. Load
 * builds the settings from the environment or a JSON file, SetDevicePlatformAccount puts them into
 * one process-wide account behind a mutex, and Authenticate signs with the key held there. Until
 * settings are set, that account is unconfigured and Authenticate returns nullopt.
 */
#include "online/platform_account.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qb::online {

namespace {

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::mutex g_mutex;
PlatformAccount& Slot() {
    static PlatformAccount account{PlatformAccountSettings{}};
    return account;
}

}  // namespace

PlatformAccountSettings PlatformAccountSettings::Load(const std::filesystem::path& dataDir,
                                                      std::string* error) {
    PlatformAccountSettings s;
    // Returns fresh settings, so an account name already read into s is not kept without its key.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return PlatformAccountSettings{};
    };
    const char* envName = std::getenv("QB_PLATFORM_ACCOUNT");
    const char* envKey = std::getenv("QB_PLATFORM_KEY");
    // An empty variable counts as unset. Once the name is set, the environment decides alone: a
    // missing or bad key fails and the file is not tried.
    if (envName && *envName) {
        s.accountName = envName;
        if (!envKey || !*envKey) return fail("QB_PLATFORM_ACCOUNT is set but QB_PLATFORM_KEY is not");
        s.key = platform_token::ParseKey(envKey);
        if (!s.key) return fail("QB_PLATFORM_KEY must be 64 hexadecimal digits");
        return s;
    }
    auto text = ReadFile(dataDir / "platform_account.json");
    if (!text) return s;  // no platform account on this device
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // takes the same error path as wrong fields.
    auto body = nlohmann::json::parse(*text, nullptr, false);
    if (!body.is_object() || !body.contains("account") || !body["account"].is_string() ||
        !body.contains("key_file") || !body["key_file"].is_string())
        return fail("platform_account.json needs \"account\" and \"key_file\" strings");
    s.accountName = body["account"].get<std::string>();
    std::filesystem::path keyPath = body["key_file"].get<std::string>();
    if (keyPath.is_relative()) keyPath = dataDir / keyPath;
    auto keyText = ReadFile(keyPath);
    if (!keyText) return fail("cannot read the platform key file " + keyPath.string());
    s.key = platform_token::ParseKey(*keyText);
    if (!s.key) return fail(keyPath.string() + " must hold 64 hexadecimal digits");
    return s;
}

std::optional<std::string> PlatformAccount::Authenticate(int64_t now) const {
    if (!settings_.Configured()) return std::nullopt;
    return platform_token::Issue(
        *settings_.key, {settings_.provider, settings_.accountName, settings_.accountName, now, now + 600});
}

PlatformAccount& DevicePlatformAccount() {
    std::lock_guard lock(g_mutex);
    return Slot();
}

void SetDevicePlatformAccount(PlatformAccountSettings settings) {
    std::lock_guard lock(g_mutex);
    // Assigns into the same object, so references handed out earlier show the new settings.
    Slot() = PlatformAccount(std::move(settings));
}

}  // namespace qb::online
