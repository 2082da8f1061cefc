/*
 * Owns the online services and moves the player's session between signed-out, anonymous and
 * platform accounts. Start-up signs in, starts one token refresh loop, then checks consents and
 * brings up the social SDK. The sign-in, link and relogin steps build on each other and all act on
 * the one session held by `auth_`, whose events feed the log and OnAuth. Most steps log a service
 * error and return normally, so the step after them judges the outcome by the session's state, not
 * by a result.
 */
#include "online/game_services.h"

#include "online/services_log.h"

namespace qb::online {

GameServices::GameServices(engine::World& world, GameServicesOptions options)
    : loop_(world),
      credentials_(options.credentialsFile),
      clockSource_(options.clock ? options.clock : &engine::SystemClock()) {
    std::string error;
    if (!credentials_.Load(&error)) Error("{0}", error);  // an unreadable cache is no cache
    http_ = std::make_unique<ServicesHttp>(loop_, options.baseUrl, options.workers);
    auth_ = std::make_unique<AuthenticationService>(*http_, credentials_);
    // `profile_` and `leaderboards_` get this object while it is still being built, so `http_` and
    // `auth_` have to exist before them; `clock_` takes its backend from `leaderboards_` and has
    // to follow it.
    profile_ = std::make_unique<ProfileCloudSave>(*this);
    leaderboards_ = std::make_unique<LeaderboardService>(*this);
    clock_ = std::make_unique<ServerClock>(loop_, leaderboards_->Backend());
    analytics_ = std::make_unique<ServicesAnalytics>(*http_, *auth_);
    reachability_ = std::make_unique<NetworkReachability>(*http_, clockSource_);
    // One wall clock for the device's side of every timer: the token expiries, the server time
    // before the first fetch.
    auth_->clock = [c = clockSource_] { return c->Now(); };
    clock_->deviceClock = [c = clockSource_] { return c->Now(); };
    // Holds the world by reference, so the world must outlive every call of this hook.
    setTimeScale = [&world](float scale) { world.clock.timeScale = scale; };
}

GameServices::~GameServices() {
    // Replies still in flight must not resume anything of ours.
    loop_.Close();
    // Destroyed by hand ahead of the services that refer to it; declaration order would destroy it
    // after them. Their destructors must therefore not use it.
    http_.reset();
}

// Reads the player info `auth_` already holds and asks no server, so without that info even a
// linked account gives nullopt. Dummy has no identity type and gives nullopt as well.
std::optional<std::string> GameServices::GetLinkedId(Provider provider) const {
    const auto& info = PlayerInfo();
    if (!info) return std::nullopt;
    const char* type = provider == Provider::Google  ? "google"
                       : provider == Provider::Apple ? "apple"
                                                     : nullptr;
    if (!type) return std::nullopt;
    for (const auto& identity : info->identities)
        if (identity.typeId == type) return identity.userId;
    return std::nullopt;
}

Task<void> GameServices::Initialization() {
    Log("Initialization env: {0}...", Environment);
    // Subscribes on the first call only: a second set of handlers would invoke OnAuth twice for
    // one sign-in.
    if (authEvents_.empty()) {
        authEvents_.push_back(auth_->SignedIn.Subscribe([this] {
            Log("SignedIn, PlayerID: " + PlayerId());
            OnAuth.Invoke();
        }));
        authEvents_.push_back(
            auth_->SignInFailed.Subscribe([](const ServicesError& e) { Error("{0}", e.what()); }));
        authEvents_.push_back(auth_->SignedOut.Subscribe([] { Log("Player signed out."); }));
        authEvents_.push_back(
            auth_->Expired.Subscribe([] { Log("Player session could not be refreshed and expired."); }));
    }
    try {
        co_await AutoLoginAsync();
    } catch (const std::exception& e) {
        Error("{0}", e.what());
        // Ends start-up before the refresh loop and the social SDK; calling Initialization again
        // retries from the login.
        co_return;
    }
    // The refresh loop has no exit of its own, so it is not awaited, and the flag keeps a repeated
    // Initialization from starting a second one.
    if (!keepingFresh_) {
        keepingFresh_ = true;
        (void)KeepSessionFresh();
    }
    // A failed consent check is only logged; the social SDK starts regardless.
    try {
        auto missing = co_await analytics_->CheckForRequiredConsents();
        (void)missing;
    } catch (const std::exception& e) {
        Error("{0}", e.what());
    }
    if (social_.IsInitialized()) {
        social_.ActivateApp();
    } else {
        social_.Init(
            [this] {
                if (social_.IsInitialized())
                    social_.ActivateApp();
                else
                    Log("Failed to Initialize the Social SDK");
            },
            [this](bool shown) {
                // Hiding the game sets scale 0, which stops its scaled time; showing it again sets
                // 1.
                if (setTimeScale) setTimeScale(shown ? 1.0f : 0.0f);
            });
        if (!social_.IsInitialized()) Log("Failed to Initialize the Social SDK");
    }
    Log("Initialization completed!");
}

// Tries the platform account first when no player id is known, and falls back to an anonymous one.
// On a device with no id whose platform sign-in fails, SignInSocialAsync returns normally,
// IsSignedIn is still false, and the anonymous sign-in runs. With a known id the platform step is
// skipped.
Task<void> GameServices::AutoLoginAsync() {
    Log("Auto login...");
    if (IsAuthorized()) co_return;
    if (PlayerId().empty()) {
        Log("New account, try sign in...");
        co_await SignInSocialAsync();
    }
    if (!IsSignedIn()) {
        co_await SignInAnonymouslyAsync();
        (void)LogAccout();
        // An anonymous sign-in that comes back with a linked account is exchanged for a sign-in
        // through the platform. If that leaves no player id, the anonymous sign-in runs once more.
        if (IsLinked()) {
            co_await ReloginToLinkedAccountAsync();
            if (PlayerId().empty()) co_await SignInAnonymouslyAsync();
        }
    }
    Log("Current profile: '" + auth_->Profile() + "' for: " + PlayerId());
}

Task<void> GameServices::KeepSessionFresh() {
    // Never two refreshes closer than this, whatever lifetime the server gives its tokens; after
    // a failure, the watchdog meanwhile tells the player.
    constexpr int64_t kMinRefreshGap = 10;
    int64_t notBefore = 0;
    for (;;) {
        // `notBefore` is captured by reference, which holds because it lives in this coroutine's
        // frame while the wait is suspended.
        co_await WaitUntil(loop_,
                           [this, &notBefore] { return auth_->RefreshDue() && auth_->Now() >= notBefore; });
        // Set before the refresh, so the gap also follows a failure: an attempt at 1000 allows the
        // next at 1010, even if one is due at 1003.
        notBefore = auth_->Now() + kMinRefreshGap;
        try {
            co_await auth_->RefreshAsync();
        } catch (const std::exception& e) {
            Error("{0}", e.what());
        }
    }
}

Task<void> GameServices::SignOutIfSignedIn() {
    if (IsSignedIn()) co_await auth_->SignOut();
}

// The sign-out has to come first, as AutoLoginAsync returns at once while the session is
// authorised.
Task<void> GameServices::ReloginAsync() {
    co_await SignOutIfSignedIn();
    co_await AutoLoginAsync();
}

// Has no anonymous fallback of its own; AutoLoginAsync adds one after calling it.
Task<void> GameServices::ReloginToLinkedAccountAsync() {
    co_await SignOutIfSignedIn();
    co_await SignInSocialAsync();
}

Task<void> GameServices::ReloginToAnonymousAccountAsync() {
    co_await SignOutIfSignedIn();
    co_await SignInAnonymouslyAsync();
}

Task<void> GameServices::SignInSocialAsync() {
    Log("SignIn to {0}...", ProviderName(AuthProvider::Default));
    // The temporary provider lives until the end of this full expression, so it outlasts the
    // awaited SignIn that runs on it.
    std::string token = co_await AuthProvider::Create(AuthProvider::Default, loop_, clockSource_)->SignIn();
    if (token.empty()) {
        Log("SignIn is faild!");
        co_return;
    }
    co_await LoginBySocialIdAsync(token, AuthProvider::Default);
}

// Takes the token by value because a coroutine would keep a reference parameter as a mere
// reference across its suspensions.
Task<void> GameServices::LoginBySocialIdAsync(std::string id, Provider provider) {
    Log("Login to {0}...", ProviderName(provider));
    try {
        if (provider == Provider::Google)
            co_await auth_->SignInWithGoogleAsync(id);
        else if (provider == Provider::Apple)
            co_await auth_->SignInWithAppleAsync(id);
        Log("Login is successful.");
    } catch (const ServicesError& e) {
        Error("{0}", e.what());
    }
}

Task<void> GameServices::SignInAnonymouslyAsync() {
    try {
        co_await auth_->SignInAnonymouslyAsync();
        Log("Sign in anonymously succeeded!");
    } catch (const ServicesError& e) {
        Error("{0}", e.what());
    }
}

Task<void> GameServices::LinkAsync() {
    Log("Link to {0}...", ProviderName(AuthProvider::Default));
    std::string token = co_await AuthProvider::Create(AuthProvider::Default, loop_, clockSource_)->SignIn();
    if (token.empty()) {
        Log("Link is faild!");
        co_return;
    }
    co_await LinkSocialAsync(token, AuthProvider::Default);
}

Task<void> GameServices::LinkSocialAsync(std::string id, Provider provider) {
    Log("Link to {0}...", ProviderName(provider));
    // Carries the outcome out of the handler, since C++ allows no co_await inside a catch block.
    bool linkedElsewhere = false;
    try {
        if (provider == Provider::Google)
            co_await auth_->LinkWithGoogleAsync(id);
        else if (provider == Provider::Apple)
            co_await auth_->LinkWithAppleAsync(id);
        Log("Link is successful.");
    } catch (const AuthenticationException& e) {
        if (e.code != AuthenticationException::kAccountAlreadyLinked) {
            Error("{0}", e.what());
            co_return;
        }
        linkedElsewhere = true;
    } catch (const RequestFailedException& e) {
        Error("{0}", e.what());
        co_return;
    }
    if (linkedElsewhere) Error("This user is already linked with another account. Log in instead.");
    // Reached after a successful link and also when the identity belongs to another account; in
    // that case the player moves over to that account. SignInSocialAsync asks for a new token, as
    // the link has already used `id`.
    co_await ReloginToLinkedAccountAsync();
}

Task<void> GameServices::UnlinkAsync() {
    co_await UnlinkSocialAsync(AuthProvider::Default);
}

Task<void> GameServices::UnlinkSocialAsync(Provider provider) {
    Log("Unlink from {0}...", ProviderName(provider));
    // Only a successful unlink leads to the relogin; after a failure the current session stays.
    // Relogging outside the try keeps its exceptions from being logged as unlink errors.
    bool unlinked = false;
    try {
        if (provider == Provider::Google)
            co_await auth_->UnlinkGoogleAsync();
        else if (provider == Provider::Apple)
            co_await auth_->UnlinkAppleAsync();
        Log("Unlink is successful.");
        unlinked = true;
    } catch (const std::exception& e) {
        Error("{0}", e.what());
    }
    // Goes straight to the anonymous sign-in, because ReloginAsync may take the platform account
    // when no player id is known.
    if (unlinked) co_await ReloginToAnonymousAccountAsync();
}

// Catches nothing, unlike linking and unlinking: an exception reaches the caller and the last log
// line is skipped.
Task<void> GameServices::DeleteAccountAsync() {
    Log("Delete account: " + PlayerId() + "...");
    co_await auth_->DeleteAccountAsync();
    Log("Deleted!");
}

Task<void> GameServices::LogAccout() {
    // AutoLoginAsync drops this task without awaiting it, so failures have to be logged here.
    try {
        // The namespace is needed: inside the class, plain PlayerInfo names the member function.
        online::PlayerInfo info = co_await auth_->GetPlayerInfoAsync();
        Log("Account: {0}, {1}, linked: {2}", PlayerId(), info.createdAt, info.identities.size());
        for (const auto& identity : info.identities)
            Log("Link [" + identity.typeId + "]: " + identity.userId);
    } catch (const std::exception& e) {
        Error("{0}", e.what());
    }
}

}  // namespace qb::online
