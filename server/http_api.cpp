#include "server/http_api.h"

#include <spdlog/spdlog.h>

#include <charconv>

namespace qb::server {

namespace {

void WriteJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    // Text from the request (a key in the path) may be invalid UTF-8; never let echoing it fail.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void WriteError(httplib::Response& res, const ApiError& e) {
    WriteJson(res, e.status, {{"code", e.code}, {"message", e.what()}, {"details", e.details}});
}

std::string BearerToken(const httplib::Request& req) {
    const std::string& h = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "Bearer ";
    if (h.size() <= kScheme.size() || h.compare(0, kScheme.size(), kScheme) != 0) return {};
    return h.substr(kScheme.size());
}

json ParseBody(const httplib::Request& req) {
    return ParseRequestJson(req.body);
}

int64_t QueryInt(const httplib::Request& req, const char* name, int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    std::string text = req.get_param_value(name);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw ApiError(400, "invalid_request", std::string("'") + name + "' must be an integer");
    return value;
}

// Every handler runs inside this guard, so a refused request, a storage failure or a bug answers
// with a JSON error instead of a dropped connection, and nothing about the request is logged
// beyond its method, path and outcome (never a header or body: they carry tokens).
template <typename Fn>
httplib::Server::Handler Guard(Fn fn) {
    return [fn](const httplib::Request& req, httplib::Response& res) {
        try {
            fn(req, res);
        } catch (const ApiError& e) {
            WriteError(res, e);
        } catch (const StorageGone&) {
            // The account was deleted while this request was on its way: nothing failed.
            WriteError(res, ApiError(404, "account_not_found", "the account does not exist"));
        } catch (const StorageError& e) {
            spdlog::error("storage failure on {} {}: {}", req.method, req.path, e.what());
            WriteError(res, ApiError(503, "storage_unavailable", "the service could not reach its storage"));
        } catch (const std::exception& e) {
            spdlog::error("unexpected failure on {} {}: {}", req.method, req.path, e.what());
            WriteError(res, ApiError(500, "internal_error", "unexpected server error"));
        }
    };
}

}  // namespace

void RegisterRoutes(httplib::Server& http, Service& service) {
    auto authed = [&service](TokenKind kind, auto fn) {
        return Guard([&service, kind, fn](const httplib::Request& req, httplib::Response& res) {
            AccountId account = service.Authenticate(BearerToken(req), kind);
            fn(account, req, res);
        });
    };
    auto access = [&](auto fn) { return authed(TokenKind::Access, fn); };
    auto backend = [&](auto fn) { return authed(TokenKind::Backend, fn); };

    // ---- game-services accounts ----
    http.Post("/v1/auth/anonymous", Guard([&](const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.SignInAnonymously(ParseBody(req)));
              }));
    http.Post("/v1/auth/platform", Guard([&](const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.SignInWithPlatform(ParseBody(req)));
              }));
    http.Post("/v1/auth/refresh", Guard([&](const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.Refresh(ParseBody(req)));
              }));
    http.Post("/v1/auth/signout", Guard([&](const httplib::Request& req, httplib::Response& res) {
                  service.SignOut(BearerToken(req));
                  WriteJson(res, 200, {{"signed_out", true}});
              }));
    http.Post("/v1/auth/link", access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.Link(a, ParseBody(req)));
              }));
    http.Post("/v1/auth/unlink",
              access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.Unlink(a, ParseBody(req)));
              }));
    http.Get("/v1/account", access([&](AccountId a, const httplib::Request&, httplib::Response& res) {
                 WriteJson(res, 200, service.AccountInfo(a));
             }));
    http.Delete("/v1/account", access([&](AccountId a, const httplib::Request&, httplib::Response& res) {
                    service.DeleteAccount(a);
                    WriteJson(res, 200, {{"deleted", true}});
                }));

    // ---- cloud store ----
    http.Post("/v1/cloud/load", access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.LoadItems(a, ParseBody(req)));
              }));
    http.Post("/v1/cloud/save", access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.SaveItems(a, ParseBody(req)));
              }));
    http.Get(R"(/v1/cloud/items/([^/]+))",
             access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                 WriteJson(res, 200, service.GetItem(a, req.matches[1].str()));
             }));
    http.Put(R"(/v1/cloud/items/([^/]+))",
             access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                 WriteJson(res, 200, service.PutItem(a, req.matches[1].str(), ParseBody(req)));
             }));

    // ---- backend ----
    http.Post("/v1/backend/login", Guard([&](const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.BackendLogin(BearerToken(req), ParseBody(req)));
              }));
    http.Post("/v1/backend/display_name",
              backend([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.SetDisplayName(a, ParseBody(req)));
              }));
    http.Post("/v1/backend/statistics",
              backend([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.UpdateStatistics(a, ParseBody(req)));
              }));
    http.Get("/v1/backend/statistics",
             backend([&](AccountId a, const httplib::Request&, httplib::Response& res) {
                 WriteJson(res, 200, service.GetStatistics(a));
             }));
    http.Get("/v1/backend/leaderboard",
             backend([&](AccountId, const httplib::Request& req, httplib::Response& res) {
                 WriteJson(res, 200,
                           service.Leaderboard(req.get_param_value("statistic"), QueryInt(req, "start", 0),
                                               QueryInt(req, "count", 10)));
             }));
    http.Get("/v1/backend/leaderboard/around",
             backend([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                 WriteJson(res, 200,
                           service.LeaderboardAroundPlayer(a, req.get_param_value("statistic"),
                                                           QueryInt(req, "count", 1)));
             }));
    http.Get("/v1/time", Guard([&](const httplib::Request&, httplib::Response& res) {
                 WriteJson(res, 200, service.Time());
             }));

    // ---- analytics intake ----
    http.Get("/v1/analytics/consents",
             access([&](AccountId a, const httplib::Request&, httplib::Response& res) {
                 WriteJson(res, 200, service.Consents(a));
             }));
    http.Post("/v1/analytics/consents",
              access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.GrantConsents(a, ParseBody(req)));
              }));
    http.Post("/v1/analytics/events",
              access([&](AccountId a, const httplib::Request& req, httplib::Response& res) {
                  WriteJson(res, 200, service.AddEvents(a, ParseBody(req)));
              }));

    // Unknown routes and refusals made by the HTTP layer itself (such as an oversized body) still
    // answer in the API's error shape.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        std::string code = res.status == 404   ? "not_found"
                           : res.status == 413 ? "payload_too_large"
                           : res.status == 405 ? "method_not_allowed"
                                               : "http_error";
        res.set_content(json{{"code", code}, {"message", code}, {"details", json::array()}}.dump(),
                        "application/json");
    });
}

}  // namespace qb::server
