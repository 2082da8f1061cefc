// Small layers of ours for the platform pieces the online start-up calls: the social network
// SDK, the services' analytics (consent check and custom events) and network reachability.
#pragma once

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/wall_clock.h"
#include "online/services_auth.h"
#include "online/services_http.h"

namespace qb::online {

// The social network's SDK on the desktop: nothing to talk to, but the game's start-up sees the
// same life cycle (initialise, app activation, a visibility callback that the window drives).
class SocialSdk {
public:
    bool IsInitialized() const { return initialized_; }
    // onInit runs once initialised; onVisibility(shown) whenever the window is hidden or shown.
    void Init(std::function<void()> onInit, std::function<void(bool shown)> onVisibility);
    void ActivateApp();
    // Called by the window layer.
    void NotifyWindowVisibility(bool shown);

    bool failInit = false;  // stands for an SDK that cannot start
    int activations = 0;

private:
    bool initialized_ = false;
    std::function<void(bool)> onVisibility_;
};

// The services' analytics: which data-collection consents are still needed, granting them, and
// custom events with typed parameters (bool, integer, number, string).
class ServicesAnalytics {
public:
    ServicesAnalytics(ServicesHttp& http, AuthenticationService& auth) : http_(http), auth_(auth) {}
    // The consents the server still needs from this player.
    Task<std::vector<std::string>> CheckForRequiredConsents();
    Task<void> GrantConsents(std::vector<std::string> names);
    Task<void> CustomData(std::string name, nlohmann::json params);

private:
    ServicesHttp& http_;
    AuthenticationService& auth_;
};

// Whether the device has a network: a network interface other than loopback is up, or the
// configured server answers. The server probe runs off the main loop; the answer is cached and
// refreshed at most every two seconds.
class NetworkReachability {
public:
    explicit NetworkReachability(ServicesHttp& http, const engine::WallClock* clock = nullptr)
        : http_(http), clock_(clock ? *clock : engine::SystemClock()) {}
    bool IsReachable();
    static bool NonLoopbackInterfaceUp();

    // Tests force the answer.
    std::function<bool()> overrideForTests;

private:
    ServicesHttp& http_;
    const engine::WallClock& clock_;
    std::atomic<bool> serverAnswers_{false};
    std::atomic<bool> probing_{false};
    double lastProbe_ = -1e9;
};

}  // namespace qb::online
