// Requests a hostile client sends, each with the answer it must get, and the server still serving
// afterwards. Sizes are those that broke or bloated earlier versions of the server.
#include <sys/resource.h>

#include <limits>

#include "raw_http.h"
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

using HostileRequestsTest = ServerTest;

// Builds the raw bytes of one request. The length is taken from the body, so rows that need a
// false or doubled length are written by hand instead. An empty token leaves the Authorization
// line out, and extra_headers is pasted in unchanged, so each header in it must bring its own
// "\r\n".
std::string Request(const std::string& method, const std::string& target, const std::string& token,
                    const std::string& body, const std::string& extra_headers = "") {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
    r += extra_headers;
    r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
    return r;
}

// Nested(3) gives "[[[]]]". The brackets balance and the JSON is well formed, so a refusal can
// only be for the depth or for an array standing where another type belongs.
std::string Nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Builds a request that declares no total size, so the server learns how much is coming only by
// reading. The total is rounded up to whole 64 KiB pieces: 3 << 20 makes 48 of them.
std::string Chunked(const std::string& target, const std::string& token, size_t total) {
    std::string r = "POST " + target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                    "\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string piece(64 << 10, ' ');
    char size[16];
    // A chunk opens with its size in hexadecimal: 65536 is written as "10000" and its line end,
    // seven characters and the terminator, well inside the 16 bytes.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (size_t sent = 0; sent < total; sent += piece.size()) r += size + piece + "\r\n";
    // A chunk of size zero ends the body. Without it the request would be unfinished rather than
    // too large.
    return r + "0\r\n\r\n";
}

// Sends each row of one table to the same running server, in order and for the same player, so an
// accepted row leaves its data for the checks after the loop.
TEST_F(HostileRequestsTest, EveryBadRequestGetsItsAnswerAndTheServerKeepsServing) {
    Player p = SignInAnonymously();
    BackendLogin(p);
    int port = server_->Port();
    // The cloud and analytics routes get the access token and the backend routes the ticket. A new
    // row needs the one its route takes, or it tests the authentication instead of the body.
    const std::string a = p.access, t = p.ticket;
    std::string headers_flood;
    // All 200 lines come to 2690 bytes, so this row leans on the number of headers, while the 20
    // KB row leans on the size of a single one.
    for (int i = 0; i < 200; ++i) headers_flood += "X-Pad-" + std::to_string(i) + ": v\r\n";
    // A gzip stream of zeros; its content never matters, only that it is compressed.
    const std::string gzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x63\x60\x18\x05\xa3\x60\x14\x0c\x54\x00\x00", 21);
    // Signs with the fixture's key and a new token id each time, so the rows that use it differ
    // only in the two times.
    auto token_at = [&](int64_t iat, int64_t exp) {
        return json{
            {"provider", "google"},
            {"id_token", idp::SignIdToken(key_, {"google", "mallory", "", iat, exp, idp::NewTokenId()})}}
            .dump();
    };
    // The value is pasted in as text, not passed through the JSON library, so a literal such as
    // 18446744073709551615 or 50,000 brackets reaches the server exactly as written.
    auto stat = [](const std::string& value) {
        return R"({"statistics": [{"name": "PlayerScore", "value": )" + value + "}]}";
    };
    // This one does go through dump(), which throws on malformed UTF-8. The names given to it are
    // valid UTF-8 with troublesome code points; the row with broken bytes spells out its body by
    // hand.
    auto name = [](const std::string& text) { return json{{"display_name", text}}.dump(); };

    // One row: the label printed on failure, the full bytes to send and the status expected.
    // Neighbouring rows pin a limit from both sides, as 2147483647 gets 200 and 2147483648 gets
    // 422.
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        // Nesting that would recurse the stack away, with and without a token.
        {"deep cloud value",
         Request("POST", "/v1/cloud/save", a, R"({"items": {"Save": )" + Nested(50'000) + "}}"), 400},
        {"deep load keys", Request("POST", "/v1/cloud/load", a, R"({"keys": )" + Nested(50'000) + "}"), 400},
        {"deep statistic", Request("POST", "/v1/backend/statistics", t, stat(Nested(50'000))), 400},
        {"deep body, no token", Request("POST", "/v1/auth/anonymous", "", Nested(50'000)), 400},
        {"deep event params",
         Request("POST", "/v1/analytics/events", a,
                 R"({"events": [{"name": "e", "params": {"p": )" + Nested(100) + "}}]}"),
         400},
        // Bodies: compressed, oversized, chunked past the limit, negative length.
        {"gzip body, no token", Request("POST", "/v1/auth/anonymous", "", gzip, "Content-Encoding: gzip\r\n"),
         415},
        {"gzip body", Request("POST", "/v1/cloud/save", a, gzip, "Content-Encoding: gzip\r\n"), 415},
        {"deflate transfer coding",
         "POST /v1/cloud/save HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 415},
        {"declared 20 MB", "POST /v1/cloud/save HTTP/1.1\r\nHost: x\r\nContent-Length: 20000000\r\n\r\n",
         413},
        {"chunked 3 MB", Chunked("/v1/cloud/save", a, 3 << 20), 413},
        {"expects 100-continue", Request("POST", "/v1/auth/anonymous", "", "{}", "Expect: 100-continue\r\n"),
         100},
        // Two lengths for one body: the way one request is smuggled inside another.
        {"length and chunked",
         "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nTransfer-Encoding: "
         "chunked\r\n\r\n0\r\n\r\n",
         400},
        {"two lengths",
         "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}x",
         400},
        {"negative length", "POST /v1/cloud/save HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
        // Headers and targets.
        {"200 headers", Request("GET", "/v1/time", "", "", headers_flood), 431},
        {"a 20 KB header",
         Request("GET", "/v1/time", "", "", "X-Big: " + std::string(20 << 10, 'b') + "\r\n"), 431},
        {"a 5000-byte target", Request("GET", "/v1/time?pad=" + std::string(5000, 'p'), "", ""), 414},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"broken escape in the query", Request("GET", "/v1/backend/leaderboard?statistic=%zz", t, ""), 400},
        // Routes and methods.
        {"unknown route", Request("GET", "/v1/nothing", "", ""), 404},
        {"wrong method on time", Request("DELETE", "/v1/time", "", ""), 405},
        {"wrong method on save", Request("GET", "/v1/cloud/save", a, ""), 405},
        // Text that is not UTF-8, and numbers that do not fit.
        {"invalid UTF-8 key in the path", Request("GET", "/v1/cloud/items/%C3%28", a, ""), 422},
        {"invalid UTF-8 in the body", Request("POST", "/v1/cloud/save", a, "{\"items\": {\"S\xC3\x28\": 1}}"),
         400},
        {"unsigned 2^64-1", Request("POST", "/v1/backend/statistics", t, stat("18446744073709551615")), 422},
        {"int32 max + 1", Request("POST", "/v1/backend/statistics", t, stat("2147483648")), 422},
        {"int32 min - 1", Request("POST", "/v1/backend/statistics", t, stat("-2147483649")), 422},
        {"a fraction", Request("POST", "/v1/backend/statistics", t, stat("1.5")), 422},
        {"int32 max", Request("POST", "/v1/backend/statistics", t, stat("2147483647")), 200},
        {"leaderboard count past int64",
         Request("GET", "/v1/backend/leaderboard?statistic=A&count=99999999999999999999", t, ""), 400},
        // Platform tokens with times that overflow a lifetime check.
        {"iat = INT64_MIN",
         Request("POST", "/v1/auth/platform", "", token_at(std::numeric_limits<int64_t>::min(), now_ + 60)),
         401},
        {"exp = INT64_MAX",
         Request("POST", "/v1/auth/platform", "", token_at(now_, std::numeric_limits<int64_t>::max())), 401},
        {"exp before iat", Request("POST", "/v1/auth/platform", "", token_at(now_ + 100, now_ + 50)), 401},
        // Display names that look blank or like someone else's.
        {"blank name", Request("POST", "/v1/backend/display_name", t, name("      ")), 422},
        {"invisible name", Request("POST", "/v1/backend/display_name", t, name("\u200B\u200B\u200B\u200B")),
         422},
        {"right-to-left override", Request("POST", "/v1/backend/display_name", t, name("Anna\u202Elaer")),
         422},
        {"zero-width joiner inside", Request("POST", "/v1/backend/display_name", t, name("An\u200Dna")), 422},
        {"hangul filler", Request("POST", "/v1/backend/display_name", t, name("\u3164\u3164\u3164")), 422},
        {"composed accent", Request("POST", "/v1/backend/display_name", t, name("Zo\u00EBy")), 200},
    };
    for (const auto& c : cases) {
        std::string answer = Exchange(port, c.request);
        // Only the first 300 bytes of the answer are printed, which keeps a failure readable.
        EXPECT_EQ(RawConnection::Status(answer), c.status) << c.what << "\n" << answer.substr(0, 300);
        int status = RawConnection::Status(answer);
        if (status >= 400) {
            // With exceptions turned off, a body that is not JSON parses to a discarded value.
            // That is not an object, so the row fails its check by name instead of throwing out of
            // the test.
            auto body = json::parse(RawConnection::Body(answer), nullptr, false);
            EXPECT_TRUE(body.is_object() && body.contains("code") && body.contains("message")) << c.what;
            // The whole answer is searched, headers as well as body, so the word may not turn up
            // in either.
            EXPECT_EQ(answer.find("EXCEPTION"), std::string::npos) << c.what;
        }
        if (status == 405) {
            // HTTP requires a 405 to list the methods the target does take.
            EXPECT_FALSE(RawConnection::Header(answer, "Allow").empty()) << c.what;
        }
        // An ASSERT, so the run ends at the row that stopped the server; otherwise every later row
        // would fail too and hide which one did it.
        ASSERT_EQ(api_->Get("/v1/time").status, 200) << "the server stopped serving after: " << c.what;
    }

    // What was accepted was stored as it should be, and nothing refused was.
    auto stats = api_->Get("/v1/backend/statistics", t);
    // Every statistics row writes the same name, so a single entry must remain, holding the one
    // value that was accepted. The ASSERT also guards the index on the next line.
    ASSERT_EQ(stats.body["statistics"].size(), 1u);
    EXPECT_EQ(stats.body["statistics"][0]["value"], std::numeric_limits<int32_t>::max());
    // "Save" is the key the deeply nested row tried to write.
    EXPECT_TRUE(api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, a).body["items"].empty());

    // The server runs inside this process, so its memory is part of the figure. The peak covers
    // the whole life of the process, earlier tests included, and Linux reports it in KiB. It is
    // printed, not checked.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("[ figure ] peak RSS of the test process through the corpus: %.1f MB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
}

TEST_F(HostileRequestsTest, DisplayNamesAreTrimmedAndQueryValuesKeepTheirEqualsSigns) {
    Player p = SignInAnonymously();
    BackendLogin(p);
    // ASCII spaces, a no-break space and an ideographic space surround the name. All of them go
    // from both ends, while the space between the words stays.
    auto r = api_->Post("/v1/backend/display_name", {{"display_name", "  \u00A0Anna Lee \u3000"}}, p.ticket);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["display_name"], "Anna Lee");
    // Gives the player a score, so the leaderboard read below has an entry to carry the name.
    EXPECT_EQ(api_->Post("/v1/backend/statistics",
                         {{"statistics", {{{"name", "PlayerScore"}, {"value", 5}}}}}, p.ticket)
                  .status,
              200);
    auto top = api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&count=5", p.ticket);
    EXPECT_EQ(top.body["entries"][0]["display_name"], "Anna Lee");

    // Two spellings of one name, a decomposed accent and the precomposed letter (or a Kelvin sign
    // and a K), are stored as the same composed name.
    struct Spelling {
        const char* typed;
        const char* stored;
    };
    // The e followed by U+0308 becomes the single letter U+00EB, and the Kelvin sign U+212A
    // becomes a plain K. The third name is composed already and must come back unchanged.
    for (const Spelling& c : {Spelling{"Zoe\u0308y", "Zo\u00EBy"}, Spelling{"\u212Aai", "Kai"},
                              Spelling{"Jos\u00E9", "Jos\u00E9"}}) {
        auto named = api_->Post("/v1/backend/display_name", {{"display_name", c.typed}}, p.ticket);
        ASSERT_EQ(named.status, 200) << named.body.dump();
        EXPECT_EQ(named.body["display_name"], c.stored) << c.typed;
    }

    // The router alone: a value holding '=' (raw or escaped) and '+' come through intact.
    Router router;
    // Echoes what the router parsed, the query pairs and the part matched by the star, so the test
    // sees the decoded values directly.
    router.Add("GET", "/echo/*", [](const HttpRequest& req, HttpResponse& res) {
        json q = json::object();
        for (const auto& [k, v] : req.query) q[k] = v;
        res.body = json{{"query", q}, {"param", req.params.at(0)}}.dump();
    });
    HttpServer http(router, HttpLimits{}, 2, 1);
    // Port 0 lets the system pick a free port, and Listen returns the one it got.
    int port = http.Listen("127.0.0.1", 0);
    http.Start();
    std::string answer =
        Exchange(port, "GET /echo/a%2Fb?sig=ab=cd==&x=%3D&plus=a+b&empty= HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(RawConnection::Status(answer), 200) << answer;
    auto echoed = json::parse(RawConnection::Body(answer));
    // Only the first '=' separates key from value, so the later ones belong to the value.
    EXPECT_EQ(echoed["query"]["sig"], "ab=cd==");
    EXPECT_EQ(echoed["query"]["x"], "=");
    // A '+' in a query value is read as a space, so a+b arrives as "a b".
    EXPECT_EQ(echoed["query"]["plus"], "a b");
    EXPECT_EQ(echoed["query"]["empty"], "");
    // The escaped slash is decoded without splitting the path, so the star still yields one
    // parameter.
    EXPECT_EQ(echoed["param"], "a/b");
}

TEST(PlatformKeyTest, AnAllZeroKeyIsRefused) {
    EXPECT_FALSE(platform_token::ParsePublicKey(std::string(64, '0')));
    // This key has the same 64 characters and differs from the refused one in its last digit
    // alone, so the refusal is for the value, not for length or alphabet.
    EXPECT_TRUE(platform_token::ParsePublicKey(std::string(63, '0') + "1"));
}

// Limits per client, made small so a test can reach them.
class ClientLimitsTest : public ServerTest {
protected:
    // Rates this small give back next to nothing while a test runs, so the bursts decide: 3
    // sign-ups and 5 account requests. Tests in this class count on those exact numbers.
    ServerOptions Options() override {
        ServerOptions options = ServerTest::Options();
        options.clients.signup_rate = 0.001;
        options.clients.signup_burst = 3;
        options.clients.account_rate = 0.001;
        options.clients.account_burst = 5;
        // This replaces the whole quota struct, so a member not named here takes its default, not
        // the value from ServerTest.
        options.service.quotas = {.cloud_keys = 3, .cloud_bytes = 1000, .statistics = 2, .events = 4};
        return options;
    }
};

TEST_F(ClientLimitsTest, SignUpsAndRequestsBeyondTheirRateWaitWithRetryAfter) {
    Player p = SignInAnonymously();
    SignInAnonymously();
    SignInAnonymously();
    // The fourth sign-up, one past the burst of 3. It is sent raw because the test needs the
    // Retry-After header.
    std::string refused = Exchange(server_->Port(), Request("POST", "/v1/auth/anonymous", "", "{}"));
    EXPECT_EQ(RawConnection::Status(refused), 429);
    // atoi gives 0 for a missing or non-numeric header, so this one check also proves that a
    // number of seconds is there.
    EXPECT_GT(std::atoi(RawConnection::Header(refused, "Retry-After").c_str()), 0) << refused;
    // Returning to an existing account is no sign-up.
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", p.session}}).status, 200);

    // Both outcomes are counted, so any third status leaves the sums short of 5 and 3. That all
    // five pass also shows that signing up and returning took nothing from the account's
    // allowance.
    int ok = 0, limited = 0;
    for (int i = 0; i < 8; ++i) {
        int status = api_->Get("/v1/account", p.access).status;
        ok += status == 200;
        limited += status == 429;
    }
    EXPECT_EQ(ok, 5);
    EXPECT_EQ(limited, 3);
}

// Whatever the body says, a sign-in that makes an account is a sign-up: a null, empty or
// mistyped session token once let any number of accounts past the limit.
TEST_F(ClientLimitsTest, EveryBodyThatMakesAnAccountCountsAsASignUp) {
    // Three sign-ups use up the burst, so a body below that is treated as a sign-up must get 429.
    Player p = SignInAnonymously();
    SignInAnonymously();
    SignInAnonymously();
    const char* bodies[] = {
        R"({"session_token": null})", R"({})", "", R"({"session_token": null, "x": 1})",
        R"({"other": "qs_x"})",
    };
    for (const char* body : bodies) {
        std::string answer = Exchange(server_->Port(), Request("POST", "/v1/auth/anonymous", "", body));
        EXPECT_EQ(RawConnection::Status(answer), 429) << body << ": " << answer;
    }
    // Shapes that make no account are refused for what they are, never counted as sign-ups.
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", 5}}).status, 400);
    // The sign-up allowance is already spent here, so 401 instead of 429 shows that an unknown
    // session token is judged before the limit is applied.
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", "qs_forged"}}).status, 401);
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", p.session}}).status, 200);
}

TEST_F(ClientLimitsTest, QuotasStopGrowthButNotOverwrites) {
    // A fresh player for each part, so the per-account rate stays out of the way.
    Player cloud = SignInAnonymously();
    auto save = [&](const json& items) {
        return api_->Post("/v1/cloud/save", {{"items", items}}, cloud.access);
    };
    // Three keys fill the key quota exactly, so the next new key is refused although its value is
    // tiny.
    EXPECT_EQ(save({{"A", 1}, {"B", 2}, {"C", 3}}).status, 200);
    auto more = save({{"D", 4}});
    EXPECT_EQ(more.status, 403);
    EXPECT_EQ(more.body["code"], "quota_exceeded");
    EXPECT_EQ(save({{"A", std::string(900, 'x')}}).status, 200);  // replacing a key is fine
    // B exists already, so the count stays at three keys and it is the 1000-byte quota that
    // refuses. An overwrite passes only while the new total fits.
    EXPECT_EQ(save({{"B", std::string(900, 'x')}}).body["code"], "quota_exceeded");  // 1800 bytes

    Player stats = SignInAnonymously();
    BackendLogin(stats);
    auto update = [&](std::initializer_list<std::string> names) {
        json list = json::array();
        for (const auto& n : names) list.push_back({{"name", n}, {"value", 1}});
        return api_->Post("/v1/backend/statistics", {{"statistics", list}}, stats.ticket);
    };
    EXPECT_EQ(update({"A", "B"}).status, 200);
    EXPECT_EQ(update({"C"}).body["code"], "quota_exceeded");
    // Repeating the two stored names adds no statistic, so a full quota does not stop the update.
    EXPECT_EQ(update({"A", "B"}).status, 200);

    json three = {{"events", {{{"name", "match_end"}}, {{"name", "match_end"}}, {{"name", "match_end"}}}}};
    EXPECT_EQ(api_->Post("/v1/analytics/events", three, stats.access).status, 200);
    // The quota is 4 events: the first batch brings the count to 3, and a second would make it 6.
    EXPECT_EQ(api_->Post("/v1/analytics/events", three, stats.access).body["code"], "quota_exceeded");
}

}  // namespace
}  // namespace qb::server::testing
