// The process-wide face of the online services: start-up, automatic sign-in, relogins, linking
// and unlinking the platform games account, account deletion, and OnAuth after every successful
// sign-in, on which the cloud profile and the leaderboards hang.
//
// Every operation is a Task on the main loop; network calls run on worker threads and resume
// here. Errors the operations expect are logged and the operation ends normally, as the game
// logic never handles exceptions from the services.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/event.h"
#include "engine/preferences.h"
#include "online/auth_provider.h"
#include "online/leaderboard_service.h"
#include "online/platform_layers.h"
#include "online/profile_cloud_save.h"
#include "online/server_time.h"
#include "online/services_auth.h"
#include "online/services_http.h"

namespace qb::online {

struct GameServicesOptions {
    std::string baseUrl;                    // e.g. "http://127.0.0.1:8420"
    std::filesystem::path credentialsFile;  // where the device's session is cached
    size_t workers = 4;
    // The device's wall clock (none: the system's).
    const engine::WallClock* clock = nullptr;
};

class GameServices {
public:
    GameServices(engine::World& world, GameServicesOptions options);
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    engine::Event<> OnAuth;

    static constexpr const char* Environment = "production";
    static const char* Env() { return Environment; }

    LeaderboardService& Leaderboards() { return *leaderboards_; }
    ProfileCloudSave& Profile() { return *profile_; }
    ServerClock& Clock() { return *clock_; }
    SocialSdk& Social() { return social_; }
    ServicesAnalytics& Analytics() { return *analytics_; }
    NetworkReachability& Reachability() { return *reachability_; }
    AuthenticationService& Auth() { return *auth_; }
    ServicesHttp& Http() { return *http_; }
    const MainLoop& Loop() const { return loop_; }

    const std::string& PlayerId() const { return auth_->PlayerId(); }
    const std::string& AccessToken() const { return auth_->AccessToken(); }
    bool IsSignedIn() const { return auth_->IsSignedIn(); }
    bool IsAuthorized() const { return auth_->IsAuthorized(); }
    const std::optional<online::PlayerInfo>& PlayerInfo() const { return auth_->GetPlayerInfo(); }
    bool IsLinked() const { return LinkedId().has_value(); }
    std::optional<std::string> LinkedId() const { return GetLinkedId(AuthProvider::Default); }
    std::optional<std::string> GetLinkedId(Provider provider) const;

    Task<void> Initialization();
    Task<void> AutoLoginAsync();
    Task<void> ReloginAsync();
    Task<void> ReloginToLinkedAccountAsync();
    Task<void> ReloginToAnonymousAccountAsync();
    Task<void> SignInSocialAsync();
    Task<void> SignInAnonymouslyAsync();
    Task<void> LoginBySocialIdAsync(std::string id, Provider provider);
    Task<void> LinkAsync();
    Task<void> LinkSocialAsync(std::string id, Provider provider);
    Task<void> UnlinkAsync();
    Task<void> UnlinkSocialAsync(Provider provider);
    Task<void> DeleteAccountAsync();
    Task<void> LogAccout();

    // Sets the game's time scale while the social network's overlay hides the game.
    std::function<void(float)> setTimeScale;

private:
    Task<void> SignOutIfSignedIn();
    // Refreshes the access token shortly before it expires, so a long session stays authorised.
    Task<void> KeepSessionFresh();
    bool keepingFresh_ = false;

    MainLoop loop_;
    engine::PreferencesStore credentials_;
    const engine::WallClock* clockSource_;
    std::unique_ptr<ServicesHttp> http_;
    std::unique_ptr<AuthenticationService> auth_;
    std::unique_ptr<ProfileCloudSave> profile_;
    std::unique_ptr<LeaderboardService> leaderboards_;
    std::unique_ptr<ServerClock> clock_;
    std::unique_ptr<ServicesAnalytics> analytics_;
    std::unique_ptr<NetworkReachability> reachability_;
    SocialSdk social_;
    std::vector<engine::Subscription> authEvents_;
};

}  // namespace qb::online
