#include "server/http_api.h"

#include <spdlog/spdlog.h>

#include <charconv>

#include "server/leaderboards.h"
#include "server/metrics.h"

namespace qb::server {

namespace {

void WriteJson(HttpResponse& res, int status, const json& body) {
    res.status = status;
    // Text from the request (a key in the path) may be invalid UTF-8; never let echoing it fail.
    res.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
}

void WriteError(HttpResponse& res, const ApiError& e) {
    WriteJson(res, e.status, {{"code", e.code}, {"message", e.what()}, {"details", e.details}});
    if (e.retry_after > 0) res.headers.emplace_back("Retry-After", std::to_string(e.retry_after));
}

// Gives an empty string when the header is missing, names another scheme or has nothing after the
// space; callers pass that on to the service as it is. The comparison is exact, so "bearer x" in
// lower case gives an empty string too.
std::string BearerToken(const HttpRequest& req) {
    constexpr std::string_view kScheme = "Bearer ";
    const std::string& h = req.authorization;
    if (h.size() <= kScheme.size() || h.compare(0, kScheme.size(), kScheme) != 0) return {};
    return h.substr(kScheme.size());
}

json ParseBody(const HttpRequest& req) {
    return ParseRequestJson(req.body);
}

// A missing parameter and an empty one look the same to the caller.
std::string QueryString(const HttpRequest& req, const char* name) {
    const std::string* value = req.Query(name);
    return value ? *value : std::string();
}

// The fallback stands in for an absent parameter only: "count=" with no value is answered with
// 400. from_chars takes no leading space or plus sign, and the end check refuses leftovers, so 12x
// stops at the x and fails. A number beyond int64 fails through ec. Negative values pass through
// unchanged.
int64_t QueryInt(const HttpRequest& req, const char* name, int64_t fallback) {
    const std::string* text = req.Query(name);
    if (!text) return fallback;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size())
        throw ApiError(400, "invalid_request", std::string("'") + name + "' must be an integer");
    return value;
}

// wait is in seconds; it goes into the message and, through retry_after, into the Retry-After
// header that WriteError adds.
[[noreturn]] void RateLimited(int64_t wait, const char* what) {
    ApiError e(429, "rate_limited",
               std::string("too many ") + what + "; try again in " + std::to_string(wait) + " s");
    e.retry_after = wait;
    throw e;
}

using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Every handler runs inside this guard, so a refused request, a storage failure or a bug answers
// with a JSON error instead of a dropped connection. Failures on the server's side are logged with
// their cause; nothing about the request is logged beyond its method and route pattern (never a
// header or body: they carry tokens; nor a key from the path), so one failure on many requests
// is one repeated line the log folds, and no internal text reaches the client.
template <typename Fn>
Handler Guard(Fn fn) {
    return [fn](const HttpRequest& req, HttpResponse& res) {
        try {
            fn(req, res);
        } catch (const ApiError& e) {
            if (e.status >= 500)
                spdlog::error("{} {} answered {} {}: {}", req.method, req.route, e.status, e.code, e.what());
            WriteError(res, e);
        } catch (const StorageGone&) {
            // The account was deleted while this request was on its way: nothing failed.
            WriteError(res, ApiError(404, "account_not_found", "the account does not exist"));
        } catch (const RanksUnavailable&) {
            // Redis is away: this feature waits, the rest of the service does not.
            WriteError(res,
                       ApiError(503, "leaderboard_unavailable", "the leaderboards are unavailable for now"));
        } catch (const StorageCorrupt& e) {
            // A stored value that does not match its checksum is never served.
            Metrics::Global().CountStorageError();
            spdlog::error("{} {}: {}", req.method, req.path, e.what());
            WriteError(res, ApiError(500, "data_corrupt",
                                     "a stored value failed its integrity check; the operators were told"));
        } catch (const StorageError& e) {
            Metrics::Global().CountStorageError();
            spdlog::error("storage failure on {} {}: {}", req.method, req.route, e.what());
            WriteError(res, ApiError(503, "storage_unavailable", "the service could not reach its storage"));
        } catch (const std::exception& e) {
            spdlog::error("unexpected failure on {} {}: {}", req.method, req.route, e.what());
            WriteError(res, ApiError(500, "internal_error", "unexpected server error"));
        }
    };
}

}  // namespace

Api::Api(Service& service, const ClientLimits& limits)
    : service_(service),
      signup_(limits.signup_rate, limits.signup_burst),
      account_(limits.account_rate, limits.account_burst) {}

void Api::Register(Router& router) {
    Service& service = service_;
    RateLimiter& signup = signup_;
    RateLimiter& per_account = account_;
    auto authed = [&service, &per_account](TokenKind kind, auto fn) {
        return Guard([&service, &per_account, kind, fn](const HttpRequest& req, HttpResponse& res) {
            AccountId account = service.Authenticate(BearerToken(req), kind);
            if (int64_t wait = per_account.Take(std::to_string(account)))
                RateLimited(wait, "requests for this account");
            fn(account, req, res);
        });
    };
    auto access = [&](auto fn) { return authed(TokenKind::Access, fn); };
    auto backend = [&](auto fn) { return authed(TokenKind::Backend, fn); };
    auto signup_guard = [&signup](const HttpRequest& req) {
        if (int64_t wait = signup.Take(req.client)) RateLimited(wait, "new accounts from this address");
    };

    // ---- game-services accounts ----
    router.Add("POST", "/v1/auth/anonymous",
               Guard([&service, signup_guard](const HttpRequest& req, HttpResponse& res) {
                   // Only a sign-in that creates an account counts against sign-ups; the service
                   // says when it is about to make one, whatever the body looks like.
                   WriteJson(res, 200, service.SignInAnonymously(ParseBody(req), [&] { signup_guard(req); }));
               }));
    router.Add("POST", "/v1/auth/platform",
               Guard([&service, signup_guard](const HttpRequest& req, HttpResponse& res) {
                   json body = ParseBody(req);
                   signup_guard(req);
                   WriteJson(res, 200, service.SignInWithPlatform(body));
               }));
    router.Add("POST", "/v1/auth/refresh", Guard([&service](const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.Refresh(ParseBody(req)));
               }));
    router.Add("POST", "/v1/auth/signout", Guard([&service](const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.SignOut(BearerToken(req), ParseBody(req)));
               }));
    router.Add("POST", "/v1/auth/link",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.Link(a, ParseBody(req)));
               }));
    router.Add("POST", "/v1/auth/unlink",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.Unlink(a, ParseBody(req)));
               }));
    router.Add("GET", "/v1/account", access([&service](AccountId a, const HttpRequest&, HttpResponse& res) {
                   WriteJson(res, 200, service.AccountInfo(a));
               }));
    router.Add("DELETE", "/v1/account",
               access([&service](AccountId a, const HttpRequest&, HttpResponse& res) {
                   service.DeleteAccount(a);
                   WriteJson(res, 200, {{"deleted", true}});
               }));

    // ---- cloud store ----
    router.Add("POST", "/v1/cloud/load",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.LoadItems(a, ParseBody(req)));
               }));
    router.Add("POST", "/v1/cloud/save",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.SaveItems(a, ParseBody(req)));
               }));
    router.Add("GET", "/v1/cloud/items/*",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.GetItem(a, req.params.at(0)));
               }));
    router.Add("PUT", "/v1/cloud/items/*",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.PutItem(a, req.params.at(0), ParseBody(req)));
               }));

    // ---- backend ----
    // The routes that wait on the ranks (Redis in a cluster) run on a lane of their own.
    router.Add("POST", "/v1/backend/login", Guard([&service](const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.BackendLogin(BearerToken(req), ParseBody(req)));
               }));
    router.Add("POST", "/v1/backend/display_name",
               backend([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.SetDisplayName(a, ParseBody(req)));
               }));
    router.Add("POST", "/v1/backend/statistics",
               backend([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.UpdateStatistics(a, ParseBody(req)));
               }),
               Lane::Isolated);
    router.Add("GET", "/v1/backend/statistics",
               backend([&service](AccountId a, const HttpRequest&, HttpResponse& res) {
                   WriteJson(res, 200, service.GetStatistics(a));
               }));
    router.Add("GET", "/v1/backend/leaderboard",
               backend([&service](AccountId, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200,
                             service.Leaderboard(QueryString(req, "statistic"), QueryInt(req, "start", 0),
                                                 QueryInt(req, "count", 10)));
               }),
               Lane::Isolated);
    router.Add("GET", "/v1/backend/leaderboard/around",
               backend([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200,
                             service.LeaderboardAroundPlayer(a, QueryString(req, "statistic"),
                                                             QueryInt(req, "count", 1)));
               }),
               Lane::Isolated);
    // The time touches no storage: answered on the I/O thread, also while every worker waits on
    // the disk (the load balancer's health check asks it).
    router.Add("GET", "/v1/time", Guard([&service](const HttpRequest&, HttpResponse& res) {
                   WriteJson(res, 200, service.Time());
               }),
               true);

    // ---- analytics intake ----
    router.Add("GET", "/v1/analytics/consents",
               access([&service](AccountId a, const HttpRequest&, HttpResponse& res) {
                   WriteJson(res, 200, service.Consents(a));
               }));
    router.Add("POST", "/v1/analytics/consents",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.GrantConsents(a, ParseBody(req)));
               }));
    router.Add("POST", "/v1/analytics/events",
               access([&service](AccountId a, const HttpRequest& req, HttpResponse& res) {
                   WriteJson(res, 200, service.AddEvents(a, ParseBody(req)));
               }));
}

}  // namespace qb::server
