// The game-services authentication client: the account as this device knows it. The device's
// session (its credential) is cached in the preferences store and survives sign-outs, so a later
// anonymous sign-in returns to the same account.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/preferences.h"
#include "online/services_errors.h"
#include "online/services_http.h"

namespace qb::online {

struct LinkedIdentity {
    std::string typeId;  // "google" or "apple"
    std::string userId;
};

struct PlayerInfo {
    std::string id;
    int64_t createdAt = 0;  // Unix seconds
    std::vector<LinkedIdentity> identities;
};

class AuthenticationService {
public:
    AuthenticationService(ServicesHttp& http, engine::PreferencesStore& credentials);

    // Events of the authentication, raised on the main loop.
    engine::Event<> SignedIn;
    engine::Event<const ServicesError&> SignInFailed;
    engine::Event<> SignedOut;
    engine::Event<> Expired;

    const std::string& PlayerId() const { return playerId_; }
    const std::string& AccessToken() const { return accessToken_; }
    bool IsSignedIn() const { return !accessToken_.empty(); }
    bool IsAuthorized() const { return IsSignedIn() && Now() < accessExpiresAt_; }
    const std::optional<PlayerInfo>& GetPlayerInfo() const { return playerInfo_; }
    std::string Profile() const { return "default"; }

    Task<void> SignInAnonymouslyAsync();
    Task<void> SignInWithGoogleAsync(std::string idToken);
    Task<void> SignInWithAppleAsync(std::string idToken);
    Task<void> LinkWithGoogleAsync(std::string idToken);
    Task<void> LinkWithAppleAsync(std::string idToken);
    Task<void> UnlinkGoogleAsync();
    Task<void> UnlinkAppleAsync();
    Task<PlayerInfo> GetPlayerInfoAsync();
    Task<void> DeleteAccountAsync();
    // Ends the session at the services: the access token and the backend tickets are revoked, and
    // the device's session token is traded for a new one, which stays cached so that a later
    // anonymous sign-in returns to the same account. The access token is forgotten at once.
    Task<void> SignOut();

    // A valid access token, refreshed from the device's session when the old one has expired.
    // Throws AuthenticationException when the session cannot refresh it (Expired is raised).
    Task<std::string> FreshAccessToken();
    // Trades the device's session for a new access token now.
    Task<void> RefreshAsync();
    // Seconds until the access token expires (negative once it has).
    int64_t SecondsLeft() const { return accessExpiresAt_ - Now(); }
    // A token is renewed once three quarters of its life have passed, whatever that life is.
    int64_t RefreshLead() const { return accessLifetime_ / 4; }
    bool RefreshDue() const { return IsSignedIn() && SecondsLeft() <= RefreshLead(); }

    // Device clock used for token expiry (default: the system clock); the game hands in its wall
    // clock, tests move it.
    std::function<int64_t()> clock;
    int64_t Now() const;

private:
    Task<void> SignInWith(std::string path, nlohmann::json body);
    // The rest of every sign-in once the server answered: a refusal is raised, an answer adopted.
    Task<void> FinishSignIn(HttpReply reply);
    Task<void> LinkWith(std::string provider, std::string idToken);
    Task<void> Unlink(std::string provider);
    void Adopt(const nlohmann::json& session);
    void CacheCredentials();
    static PlayerInfo ParseInfo(const nlohmann::json& body);
    [[noreturn]] static void Throw(const HttpReply& reply);

    ServicesHttp& http_;
    engine::PreferencesStore& credentials_;
    std::string playerId_;
    std::string sessionToken_;
    std::string accessToken_;
    int64_t accessExpiresAt_ = 0;
    int64_t accessLifetime_ = 0;  // seconds, as counted on this device
    std::optional<PlayerInfo> playerInfo_;
};

}  // namespace qb::online
