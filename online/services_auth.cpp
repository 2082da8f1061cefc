/*
 * Keeps the device's account with the services: signs the player in and out, renews the access
 * token and edits the linked identities. Sign-ins end in FinishSignIn, which raises a refusal or
 * passes the answer to Adopt, where a refresh ends too. Calls on an existing account take their
 * token from FreshAccessToken first. The player id and session token are written to the
 * preferences store, while the access token lives in memory alone, so a restart begins signed out
 * but able to refresh.
 */
#include "online/services_auth.h"

#include <algorithm>

#include "engine/wall_clock.h"

namespace qb::online {

namespace {
constexpr const char* kPlayerIdKey = "services.player_id";
constexpr const char* kSessionKey = "services.session";

nlohmann::json PlatformBody(const std::string& provider, const std::string& idToken) {
    return {{"provider", provider}, {"id_token", idToken}};
}
}  // namespace

AuthenticationService::AuthenticationService(ServicesHttp& http, engine::PreferencesStore& credentials)
    : http_(http), credentials_(credentials) {
    playerId_ = credentials_.GetString(kPlayerIdKey);
    sessionToken_ = credentials_.GetString(kSessionKey);
}

int64_t AuthenticationService::Now() const {
    if (clock) return clock();
    return engine::SystemClock().Now();
}

void AuthenticationService::Throw(const HttpReply& reply) {
    // A lost connection (0) or a 503 says nothing about the credential, so it must not look like a
    // refusal; a 401 or 409 does become an AuthenticationException. Callers check Ok() first.
    if (reply.status == 0 || reply.status >= 500)
        throw RequestFailedException(reply.status, reply.Code(), reply.Message());
    throw AuthenticationException(reply.status, reply.Code(), reply.Message(),
                                  reply.body.value("details", nlohmann::json::array()));
}

// Writes whatever the members hold, empty strings included: clearing them and calling this is how
// the device forgets an account.
void AuthenticationService::CacheCredentials() {
    credentials_.SetString(kPlayerIdKey, playerId_);
    credentials_.SetString(kSessionKey, sessionToken_);
    credentials_.Save();
}

void AuthenticationService::Adopt(const nlohmann::json& session) {
    try {
        playerId_ = session.at("player_id").get<std::string>();
        accessToken_ = session.at("access_token").get<std::string>();
        sessionToken_ = session.at("session_token").get<std::string>();
        // Expiry counts on this device's clock from the answer, so a skewed device clock does not
        // make a fresh token look expired; a little early (a tenth of the life, at most 30 s), so a
        // request never leaves with a token about to lapse.
        int64_t expiresIn = std::max<int64_t>(0, session.at("expires_in").get<int64_t>());
        // An answer of 3600 s counts as 3570, one of 120 s as 108. A negative life becomes 0,
        // which IsAuthorized() treats as expired at once. RefreshLead() is a quarter of this
        // value, 892 s for 3570.
        accessLifetime_ = expiresIn - std::min<int64_t>(30, expiresIn / 10);
        accessExpiresAt_ = Now() + accessLifetime_;
    } catch (const nlohmann::json::exception& e) {
        // Covers a missing key and a wrong type alike. ProtocolError is not a ServicesError, so
        // handlers of refusals do not catch it.
        throw ProtocolError(std::string("unreadable sign-in answer: ") + e.what());
    }
    // The answer's session token has replaced the old one in memory; the store must follow, or the
    // next start would send the previous one.
    CacheCredentials();
}

PlayerInfo AuthenticationService::ParseInfo(const nlohmann::json& body) {
    PlayerInfo info;
    info.id = body.value("player_id", "");
    info.createdAt = body.value("created_at", int64_t{0});
    for (const auto& i : body.value("identities", nlohmann::json::array()))
        info.identities.push_back({i.value("type_id", ""), i.value("user_id", "")});
    return info;
}

Task<void> AuthenticationService::SignInWith(std::string path, nlohmann::json body) {
    HttpReply reply = co_await http_.Request("POST", path, body);
    co_await FinishSignIn(std::move(reply));
}

Task<void> AuthenticationService::FinishSignIn(HttpReply reply) {
    if (!reply.Ok()) {
        // Throw picks the exception type; catching it here lets listeners see the error before the
        // bare rethrow passes it on with its type intact.
        try {
            Throw(reply);
        } catch (const ServicesError& e) {
            SignInFailed.Invoke(e);
            throw;
        }
    }
    Adopt(reply.body);
    // The account details are optional: if this request fails the player is still signed in. It
    // comes before SignedIn so that listeners can already read the fetched details.
    HttpReply info = co_await http_.Request("GET", "/v1/account", nullptr, accessToken_);
    if (info.Ok()) playerInfo_ = ParseInfo(info.body);
    SignedIn.Invoke();
}

Task<void> AuthenticationService::SignInAnonymouslyAsync() {
    if (!sessionToken_.empty()) {
        nlohmann::json body = {{"session_token", sessionToken_}};
        HttpReply reply = co_await http_.Request("POST", "/v1/auth/anonymous", std::move(body));
        // Only this code gives up the cached account. Any other failure, such as "network_error",
        // goes to FinishSignIn and leaves the session token in place, so an outage does not move
        // the player to a new account.
        if (!reply.Ok() && reply.Code() == "invalid_session_token") {
            // The cached account is gone (deleted from another device, or its session lapsed):
            // this device starts a new one.
            sessionToken_.clear();
            playerId_.clear();
            CacheCredentials();
        } else {
            co_await FinishSignIn(std::move(reply));
            co_return;
        }
    }
    co_await SignInWith("/v1/auth/anonymous", nlohmann::json::object());
}

Task<void> AuthenticationService::SignInWithGoogleAsync(std::string idToken) {
    nlohmann::json body = PlatformBody("google", idToken);
    // The cached session is not sent along; on success Adopt overwrites it with the session of the
    // platform account.
    co_await SignInWith("/v1/auth/platform", std::move(body));
}

Task<void> AuthenticationService::SignInWithAppleAsync(std::string idToken) {
    nlohmann::json body = PlatformBody("apple", idToken);
    co_await SignInWith("/v1/auth/platform", std::move(body));
}

// Also works when signed out, as long as a session token is cached; the refresh then sets the
// access token without raising SignedIn.
Task<std::string> AuthenticationService::FreshAccessToken() {
    if (IsAuthorized()) co_return accessToken_;
    co_await RefreshAsync();
    co_return accessToken_;
}

Task<void> AuthenticationService::RefreshAsync() {
    // Fails without a request and without raising Expired. The exception is stored in the Task and
    // surfaces where it is awaited.
    if (sessionToken_.empty())
        throw AuthenticationException(401, "not_signed_in", "the player is not signed in");
    nlohmann::json body = {{"session_token", sessionToken_}};
    HttpReply reply = co_await http_.Request("POST", "/v1/auth/refresh", std::move(body));
    if (!reply.Ok()) {
        // Only a 401 means the session itself was refused. After a 503 or no answer the same
        // session token can be tried again later.
        if (reply.status == 401) Expired.Invoke();
        Throw(reply);
    }
    Adopt(reply.body);
}

// The strings are taken by value because they are read after the first wait, when a caller's own
// strings may be gone.
Task<void> AuthenticationService::LinkWith(std::string provider, std::string idToken) {
    std::string token = co_await FreshAccessToken();
    nlohmann::json body = PlatformBody(provider, idToken);
    HttpReply reply = co_await http_.Request("POST", "/v1/auth/link", std::move(body), token);
    if (!reply.Ok()) Throw(reply);
    // The answer is read as the whole account, so it replaces the cached details instead of adding
    // to them.
    playerInfo_ = ParseInfo(reply.body);
}

Task<void> AuthenticationService::LinkWithGoogleAsync(std::string idToken) {
    return LinkWith("google", std::move(idToken));
}
Task<void> AuthenticationService::LinkWithAppleAsync(std::string idToken) {
    return LinkWith("apple", std::move(idToken));
}

Task<void> AuthenticationService::Unlink(std::string provider) {
    std::string token = co_await FreshAccessToken();
    nlohmann::json body = {{"provider", provider}};
    HttpReply reply = co_await http_.Request("POST", "/v1/auth/unlink", std::move(body), token);
    if (!reply.Ok()) Throw(reply);
    playerInfo_ = ParseInfo(reply.body);
}

Task<void> AuthenticationService::UnlinkGoogleAsync() {
    return Unlink("google");
}
Task<void> AuthenticationService::UnlinkAppleAsync() {
    return Unlink("apple");
}

Task<PlayerInfo> AuthenticationService::GetPlayerInfoAsync() {
    std::string token = co_await FreshAccessToken();
    HttpReply reply = co_await http_.Request("GET", "/v1/account", nullptr, token);
    if (!reply.Ok()) Throw(reply);
    playerInfo_ = ParseInfo(reply.body);
    co_return *playerInfo_;
}

Task<void> AuthenticationService::DeleteAccountAsync() {
    std::string token = co_await FreshAccessToken();
    HttpReply reply = co_await http_.Request("DELETE", "/v1/account", nullptr, token);
    // Throws before anything is cleared, so a failed deletion leaves the player signed in.
    if (!reply.Ok()) Throw(reply);
    // The account is gone: nothing of it stays cached on this device.
    playerId_.clear();
    sessionToken_.clear();
    accessToken_.clear();
    accessExpiresAt_ = 0;
    playerInfo_.reset();
    // Stores the emptied values before SignedOut is raised. With no session token left, the next
    // anonymous sign-in asks for a new account.
    CacheCredentials();
    SignedOut.Invoke();
}

Task<void> AuthenticationService::SignOut() {
    if (!IsSignedIn()) co_return;
    // The player counts as signed out before the request leaves, whatever its outcome; the local
    // copy still authorises that request.
    std::string token = std::exchange(accessToken_, {});
    accessExpiresAt_ = 0;
    playerInfo_.reset();
    SignedOut.Invoke();
    nlohmann::json body = nlohmann::json::object();
    // Kept for the comparison after the wait: if S1 is sent and a sign-in meanwhile adopts S2, the
    // two differ and S2 stays.
    std::string session = sessionToken_;
    if (!session.empty()) body["session_token"] = session;
    HttpReply reply = co_await http_.Request("POST", "/v1/auth/signout", std::move(body), token);
    // The session is traded only when the services answered with the new one; without an answer
    // the old one was not revoked and stays in use. A sign-in meanwhile may have cached another.
    if (reply.Ok() && reply.body.is_object() && reply.body.contains("session_token") &&
        reply.body["session_token"].is_string() && sessionToken_ == session) {
        sessionToken_ = reply.body["session_token"].get<std::string>();
        CacheCredentials();
    }
}

}  // namespace qb::online
