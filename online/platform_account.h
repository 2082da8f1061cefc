// The desktop's platform games account: a stand-in for the phone's games service. It is set up
// by a setting (an account name and the signing key it shares with the services) and issues
// short-lived signed ID tokens for that account. With no account set up, sign-in fails and the
// game plays anonymously.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "server/platform_id_token.h"

namespace qb::online {

struct PlatformAccountSettings {
    std::string accountName;  // empty: no platform account on this device
    std::optional<platform_token::Key> key;
    std::string provider = "google";

    bool Configured() const { return !accountName.empty() && key.has_value(); }

    // Environment first (QB_PLATFORM_ACCOUNT, QB_PLATFORM_KEY as 64 hex digits), then the file
    // "platform_account.json" in the data directory: {"account": "...", "key_file": "..."} where
    // key_file is absolute or relative to the data directory. The key is never in the settings
    // file itself, so the settings can be shown or shared without it.
    static PlatformAccountSettings Load(const std::filesystem::path& dataDir, std::string* error = nullptr);
};

class PlatformAccount {
public:
    explicit PlatformAccount(PlatformAccountSettings settings) : settings_(std::move(settings)) {}

    // The local player's ID token, or nullopt when there is no platform account on this device.
    std::optional<std::string> Authenticate(int64_t now) const;
    std::string LocalPlayerName() const { return settings_.accountName; }
    const PlatformAccountSettings& settings() const { return settings_; }

private:
    PlatformAccountSettings settings_;
};

// The device's platform account, set once at start (the app sets it from the settings).
PlatformAccount& DevicePlatformAccount();
void SetDevicePlatformAccount(PlatformAccountSettings settings);

}  // namespace qb::online
