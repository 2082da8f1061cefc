// The desktop's platform games account: a stand-in for the phone's games service. It is set up
// by a setting (an account name and the device's secret for it) and asks the platform's identity
// provider (quillbarrow-idp, or the one the game runs beside its in-process services) for a
// signed ID token when the game signs in. The device holds no key that signs anything: the
// provider alone signs, and a token opens one sign-in. With no account set up, sign-in fails and
// the game plays anonymously.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "online/task.h"

namespace qb::online {

struct PlatformAccountSettings {
    std::string accountName;  // empty: no platform account on this device
    // The device's sign-in to its platform account, a random string (see Load); never logged.
    std::string secret;
    std::string provider = "google";
    // The identity provider's address; empty: the one beside the game's in-process services.
    std::string identityProvider;

    bool Configured() const { return !accountName.empty() && !secret.empty(); }

    // Environment first (QB_PLATFORM_ACCOUNT, QB_PLATFORM_SECRET, QB_PLATFORM_IDP), then the file
    // "platform_account.json" in the data directory: {"account": "...", "secret_file": "...",
    // "identity_provider": "http://..."} where secret_file is absolute or relative to the data
    // directory and identity_provider is optional. A secret_file that does not exist yet is made
    // with a fresh random secret (mode 600): the device's first sign-in then creates the platform
    // account with it. The secret is never in the settings file itself, so the settings can be
    // shown or shared without it.
    static PlatformAccountSettings Load(const std::filesystem::path& dataDir, std::string* error = nullptr);
};

class PlatformAccount {
public:
    explicit PlatformAccount(PlatformAccountSettings settings) : settings_(std::move(settings)) {}

    // A fresh ID token for the local player from the identity provider, or the empty string when
    // there is no platform account on this device or the provider refused or could not be reached.
    Task<std::string> Authenticate(MainLoop loop) const;
    std::string LocalPlayerName() const { return settings_.accountName; }
    const PlatformAccountSettings& settings() const { return settings_; }

private:
    PlatformAccountSettings settings_;
};

// The device's platform account, set once at start (the app sets it from the settings).
PlatformAccount DevicePlatformAccount();
void SetDevicePlatformAccount(PlatformAccountSettings settings);
// The identity provider the game runs beside its in-process services: used by a platform account
// whose settings name none.
void SetDefaultIdentityProvider(std::string url);

}  // namespace qb::online
