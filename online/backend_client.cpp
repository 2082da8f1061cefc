/*
 * Turns calls into HTTP requests to the leaderboard backend and refused replies into BackendError.
 * LoginWithCustomId exchanges a game-services access token for a session ticket, which Call then
 * attaches to the display-name, statistics and leaderboard requests; GetTime goes round Call and
 * needs no ticket. The generation counter, raised when credentials are forgotten, keeps a late
 * login reply from bringing an old account's ticket back.
 */
#include "online/backend_client.h"

#include <cstdio>

namespace qb::online {

namespace {

// Percent-encodes byte by byte, so a UTF-8 "é" (C3 A9) becomes %C3%A9 and a "&" in a statistic
// name cannot start a new query parameter. The bytes are read as unsigned because isalnum is
// undefined for negative values other than EOF.
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

[[noreturn]] void Throw(const HttpReply& reply) {
    throw BackendError(reply.status, reply.Code(), reply.Message());
}

}  // namespace

Task<HttpReply> BackendClient::Call(std::string method, std::string path, nlohmann::json body) {
    if (ticket_.empty()) throw BackendError(401, "not_logged_in", "the backend client is not logged in");
    HttpReply reply = co_await http_.Request(method, path, body, ticket_);
    if (!reply.Ok()) Throw(reply);
    co_return reply;
}

Task<LoginResult> BackendClient::LoginWithCustomId(std::string customId, bool createAccount) {
    // Taken before the first await. If ForgetAllCredentials runs while the login is out, so that 4
    // becomes 5, the check below throws "superseded" and ticket_ stays untouched.
    uint64_t generation = generation_;
    std::string access;
    try {
        access = co_await auth_.FreshAccessToken();
    } catch (const ServicesError& e) {
        // LeaderboardService catches BackendError, so a failure to get the access token is passed
        // on as one, with its status and code.
        throw BackendError(e.status, e.code, e.what());
    }
    nlohmann::json body = {{"custom_id", customId}, {"create_account", createAccount}};
    HttpReply reply = co_await http_.Request("POST", "/v1/backend/login", std::move(body), access);
    if (!reply.Ok()) Throw(reply);
    if (generation != generation_) throw BackendError(0, "superseded", "a newer sign-in replaced this one");
    // A reply without a ticket stores an empty one, which leaves IsClientLoggedIn false.
    ticket_ = reply.body.value("session_ticket", "");
    co_return LoginResult{reply.body.value("player_id", ""), reply.body.value("newly_created", false)};
}

Task<std::string> BackendClient::UpdateUserTitleDisplayName(std::string name) {
    nlohmann::json body = {{"display_name", name}};
    HttpReply reply = co_await Call("POST", "/v1/backend/display_name", std::move(body));
    co_return reply.body.value("display_name", "");
}

Task<std::vector<StatisticUpdate>> BackendClient::UpdatePlayerStatistics(
    std::vector<StatisticUpdate> statistics) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& s : statistics) list.push_back({{"name", s.StatisticName}, {"value", s.Value}});
    nlohmann::json body = {{"statistics", list}};
    co_await Call("POST", "/v1/backend/statistics", std::move(body));
    // Hands back what was sent; the reply's body is not read.
    co_return statistics;
}

std::vector<PlayerLeaderboardEntry> BackendClient::Entries(const nlohmann::json& body) {
    std::vector<PlayerLeaderboardEntry> out;
    for (const auto& e : body.value("entries", nlohmann::json::array()))
        out.push_back({e.value("display_name", ""), e.value("position", 0), e.value("stat_value", 0),
                       e.value("player_id", "")});
    return out;
}

Task<std::vector<PlayerLeaderboardEntry>> BackendClient::GetLeaderboard(std::string statistic,
                                                                        int startPosition, int maxCount) {
    HttpReply reply = co_await Call("GET",
                                    "/v1/backend/leaderboard?statistic=" + Escape(statistic) + "&start=" +
                                        std::to_string(startPosition) + "&count=" + std::to_string(maxCount),
                                    nullptr);
    co_return Entries(reply.body);
}

Task<std::vector<PlayerLeaderboardEntry>> BackendClient::GetLeaderboardAroundPlayer(std::string statistic,
                                                                                    int maxCount) {
    HttpReply reply = co_await Call("GET",
                                    "/v1/backend/leaderboard/around?statistic=" + Escape(statistic) +
                                        "&count=" + std::to_string(maxCount),
                                    nullptr);
    co_return Entries(reply.body);
}

Task<int64_t> BackendClient::GetTime() {
    HttpReply reply = co_await http_.Request("GET", "/v1/time");
    if (!reply.Ok()) Throw(reply);
    co_return reply.body.value("unix", int64_t{0});
}

}  // namespace qb::online
