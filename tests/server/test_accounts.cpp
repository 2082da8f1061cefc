/*
 * Drives the account routes over HTTP against a running server: signing in, linking, expiry,
 * sign-out, deletion and refused requests. A test gets a Player from SignInAnonymously or
 * SignInPlatform and presents its strings as credentials: access for account, cloud and analytics
 * routes, ticket for backend routes, session to come back to the account. Platform tokens are
 * signed here with key_, whose public half the server holds, and take their times from now_, which
 * is also the server's clock. Both suites are instantiated for both storages, so an expectation
 * has to hold on SQLite and on PostgreSQL with Redis alike.
 */
#include <thread>
#include <vector>

#include "server_fixture.h"

namespace qb::server::testing {
namespace {

// Adds nothing to the fixture, but the suite needs a type of its own: QB_ON_EVERY_STORAGE and
// TEST_P find each other by this name, and without the instantiation the tests would not run.
class AccountsTest : public OnEveryStorage<> {};
QB_ON_EVERY_STORAGE(AccountsTest);

TEST_P(AccountsTest, AnonymousSignInReturnsToTheSameAccountWithTheDeviceSession) {
    Player first = SignInAnonymously();
    ASSERT_FALSE(first.player_id.empty());
    auto again = api_->Post("/v1/auth/anonymous", {{"session_token", first.session}});
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["player_id"], first.player_id);
    EXPECT_EQ(again.body["created"], false);
    // Coming back issues a new access token rather than handing out the first one again.
    EXPECT_NE(again.body["access_token"], first.access);

    // Without the device session, it is a different player.
    EXPECT_NE(SignInAnonymously().player_id, first.player_id);

    // An unknown session is an error, not a silent new account. A client gets a new player by
    // leaving the field out, as the call above does.
    auto unknown = api_->Post("/v1/auth/anonymous", {{"session_token", "qs_forged"}});
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body["code"], "invalid_session_token");
}

TEST_P(AccountsTest, PlatformSignInReachesTheSameAccountFromAnyDevice) {
    // Each call signs a new token with an id of its own, so the second sign-in is not refused as a
    // reuse of the first.
    Player device_a = SignInPlatform("alice");
    Player device_b = SignInPlatform("alice");
    EXPECT_EQ(device_a.player_id, device_b.player_id);
    EXPECT_NE(SignInPlatform("bob").player_id, device_a.player_id);

    auto info = api_->Get("/v1/account", device_b.access);
    ASSERT_EQ(info.status, 200);
    // Signing in twice must not add a second identity. The assertion also stops the test before
    // entry 0 of an empty list is read.
    ASSERT_EQ(info.body["identities"].size(), 1u);
    EXPECT_EQ(info.body["identities"][0]["type_id"], "google");
    EXPECT_EQ(info.body["identities"][0]["user_id"], "alice");
    // Exact equality works because nothing in this test moves now_ after the account is made.
    EXPECT_EQ(info.body["created_at"], now_.load());
}

// Each case spoils one property of an acceptable token, and the reply is the same 401 and code for
// them all, so a caller is not told which check failed.
TEST_P(AccountsTest, RefusedPlatformTokens) {
    std::string good = PlatformToken("alice");
    std::string tampered = good;
    // The swap changes the character whatever stood there: 'A' becomes 'B', anything else becomes
    // 'A'.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    idp::SecretKey other_key{};
    platform_token::PublicKey other_public{};
    // A second key pair that the server knows nothing of. Its token carries ordinary claims, so
    // the signature is what has to fail.
    crypto_sign_keypair(other_public.data(), other_key.data());
    // Issued 120 s ago and ended 60 s ago: the lifetime of 60 s is unremarkable, so the refusal
    // has to come from the end time. The next token has good times and an empty id.
    platform_token::Claims expired{"google", "alice", "", now_ - 120, now_ - 60, idp::NewTokenId()};
    platform_token::Claims no_id{"google", "alice", "", now_, now_ + 60, ""};
    // The name in what is printed on failure, as the replies are alike. The long lifetime is 10 *
    // 24 * 3600 = 864,000 s, against the 600 s that PlatformToken gives by default.
    struct Case {
        const char* what;
        std::string provider;
        std::string token;
    } cases[] = {
        {"tampered claims", "google", tampered},
        {"signed with another key", "google",
         idp::SignIdToken(other_key,
                          {"google", "alice", "", now_.load(), now_.load() + 60, idp::NewTokenId()})},
        {"expired", "google", idp::SignIdToken(key_, expired)},
        {"without a token id", "google", idp::SignIdToken(key_, no_id)},
        {"lifetime too long", "google", PlatformToken("alice", "google", 10 * 24 * 3600)},
        {"issued for another provider", "apple", good},
        {"not a token", "google", "hello"},
    };
    for (const auto& c : cases) {
        auto r = api_->Post("/v1/auth/platform", {{"provider", c.provider}, {"id_token", c.token}});
        EXPECT_EQ(r.status, 401) << c.what;
        EXPECT_EQ(r.body["code"], "invalid_id_token") << c.what;
    }
    // A provider the server does not know makes the request itself bad, 400, while "apple" with a
    // token issued for google was a bad token, 401. The token was not spent by that earlier
    // refusal in any way this check depends on.
    auto bad_provider = api_->Post("/v1/auth/platform", {{"provider", "dummy"}, {"id_token", good}});
    EXPECT_EQ(bad_provider.status, 400);
}

// A subject is text: with a NUL in it one storage would cut it short and hand "zed\0evil" the
// account of "zed". Refused before any storage sees it, on every storage these tests run on.
TEST_P(AccountsTest, SubjectsWithNulOrControlBytesAreRefused) {
    // This account has to exist first: a subject cut short at the NUL would then land on it, which
    // the player_id checks below would show.
    Player zed = SignInPlatform("zed");
    // The explicit lengths 8 and 4 keep the NUL inside the string; built from the bare literal,
    // both would end at "zed". The bytes C2 85 are U+0085 in UTF-8, a control character that a
    // test of single bytes below 0x20 would miss.
    const std::string subjects[] = {
        std::string("zed\0evil", 8), std::string("zed\0", 4), "zed\x01", "zed\n", "zed\x7f", "zed\xC2\x85"};
    for (const auto& subject : subjects) {
        auto r =
            api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", PlatformToken(subject)}});
        EXPECT_EQ(r.status, 401) << json(subject).dump();
        EXPECT_EQ(r.body["code"], "invalid_id_token") << json(subject).dump();
        // An error body without a player_id yields "", which differs from zed's id, so this fails
        // just when the reply names zed's account.
        EXPECT_NE(r.body.value("player_id", ""), zed.player_id);
        Player other = SignInAnonymously();
        // The link is tried from a new account with no identities, so no conflict can stand in for
        // the refusal, and with a newly signed token, so neither can reuse.
        auto link = api_->Post("/v1/auth/link",
                               {{"provider", "google"}, {"id_token", PlatformToken(subject)}}, other.access);
        EXPECT_EQ(link.status, 401) << json(subject).dump();
    }
    EXPECT_EQ(SignInPlatform("zed").player_id, zed.player_id);
}

// A token opens one sign-in or one link. A copy taken on its way (a proxy log, a shared screen)
// was good for its whole lifetime, to anyone; now it is spent by its first use.
TEST_P(AccountsTest, APlatformTokenIsTakenOnce) {
    // Kept in a variable because the point is to send the same token again; the SignInPlatform
    // helper would sign a new one.
    std::string token = PlatformToken("alice");
    auto first = api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", token}});
    ASSERT_EQ(first.status, 200);
    auto replay = api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", token}});
    EXPECT_EQ(replay.status, 401);
    EXPECT_EQ(replay.body["code"], "invalid_id_token");
    Player other = SignInAnonymously();
    // The token's subject already belongs to the first account, so a conflict would answer 409.
    // Expecting 401 means that the spent token is refused before the link is considered.
    EXPECT_EQ(api_->Post("/v1/auth/link", {{"provider", "google"}, {"id_token", token}}, other.access).status,
              401);
    EXPECT_TRUE(api_->Get("/v1/account", other.access).body["identities"].empty());
    // Also after a restart, and after the token's id has been kept as long as the token lives.
    RestartServer();
    // now_ has not moved, so the token is still inside its 600 s and expiry cannot explain the
    // refusal. The record of its use has to outlive the server object that took it.
    EXPECT_EQ(api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", token}}).status, 401);
    // A fresh token from the platform signs in as usual.
    EXPECT_EQ(SignInPlatform("alice").player_id, first.body["player_id"]);
}

// Runs the server without a public key to check platform tokens against.
class NoPlatformKeyTest : public OnEveryStorage<> {
protected:
    // Starts from the fixture's options so that storage, clock and limits stay as they are.
    // StartServer calls this virtual method, so the key is already absent when the server is
    // built.
    ServerOptions Options() override {
        auto options = ServerTest::Options();
        options.service.platform_key.reset();
        return options;
    }
};
QB_ON_EVERY_STORAGE(NoPlatformKeyTest);

TEST_P(NoPlatformKeyTest, PlatformSignInIsRefusedButAnonymousWorks) {
    // The token is properly signed and in date, so the 503 speaks of the server's setup and not of
    // the caller's token.
    auto r = api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", PlatformToken("alice")}});
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body["code"], "platform_unavailable");
    EXPECT_FALSE(SignInAnonymously().player_id.empty());
}

TEST_P(AccountsTest, LinkConflictIsRefusedWithItsOwnCodeAndMovesNothing) {
    Player owner = SignInAnonymously();
    // Every link request in this test signs its own token, since a token is spent by its first
    // use. Reusing one would give 401 and hide the link rules under test.
    ASSERT_EQ(api_->Post("/v1/auth/link", {{"provider", "google"}, {"id_token", PlatformToken("alice")}},
                         owner.access)
                  .status,
              200);
    // Linking again to the same account is harmless.
    EXPECT_EQ(api_->Post("/v1/auth/link", {{"provider", "google"}, {"id_token", PlatformToken("alice")}},
                         owner.access)
                  .status,
              200);

    Player other = SignInAnonymously();
    auto conflict = api_->Post("/v1/auth/link",
                               {{"provider", "google"}, {"id_token", PlatformToken("alice")}}, other.access);
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.body["code"], "account_already_linked");
    // The refusal must leave both sides as they were: the second account gains no identity, and
    // alice still signs in to the first.
    EXPECT_TRUE(api_->Get("/v1/account", other.access).body["identities"].empty());
    EXPECT_EQ(SignInPlatform("alice").player_id, owner.player_id);

    // Nobody holds "bob", so the conflict lies in the account: it already has a google identity
    // and takes no second one from the same provider. The code differs from the one above, so a
    // client can tell the two apart.
    auto second_google = api_->Post(
        "/v1/auth/link", {{"provider", "google"}, {"id_token", PlatformToken("bob")}}, owner.access);
    EXPECT_EQ(second_google.status, 409);
    EXPECT_EQ(second_google.body["code"], "provider_already_linked");
}

TEST_P(AccountsTest, UnlinkKeepsTheAccountAndFreesTheIdentity) {
    Player p = SignInAnonymously();
    ASSERT_EQ(
        api_->Post("/v1/auth/link", {{"provider", "google"}, {"id_token", PlatformToken("alice")}}, p.access)
            .status,
        200);
    // The provider's name is enough to pick the identity, because an account holds at most one for
    // each provider.
    auto unlinked = api_->Post("/v1/auth/unlink", {{"provider", "google"}}, p.access);
    ASSERT_EQ(unlinked.status, 200);
    EXPECT_TRUE(unlinked.body["identities"].empty());
    EXPECT_EQ(unlinked.body["player_id"], p.player_id);

    // Unlike linking twice, unlinking twice is reported: 404 with its own code.
    auto again = api_->Post("/v1/auth/unlink", {{"provider", "google"}}, p.access);
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(again.body["code"], "identity_not_linked");

    // The device session still returns to the now anonymous account.
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", p.session}}).body["player_id"],
              p.player_id);
    // And the platform account, free again, gets an account of its own.
    EXPECT_NE(SignInPlatform("alice").player_id, p.player_id);
}

TEST_P(AccountsTest, AccessTokensExpireAndTheDeviceSessionRefreshesThem) {
    Player p = SignInAnonymously();
    EXPECT_EQ(api_->Get("/v1/account", p.access).status, 200);
    // Moves the server's clock from 1,700,000,000 to 1,700,003,600. An access token has to have
    // ended by then, so its lifetime may be at most an hour for this test to hold.
    now_ += 3600;
    auto expired = api_->Get("/v1/account", p.access);
    EXPECT_EQ(expired.status, 401);
    // Not the invalid_token that a made-up token gets: this code tells the client that a refresh
    // will help.
    EXPECT_EQ(expired.body["code"], "token_expired");

    // The session is the whole credential here. No access token is sent, as the one at hand has
    // just expired.
    auto refreshed = api_->Post("/v1/auth/refresh", {{"session_token", p.session}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(refreshed.body["player_id"], p.player_id);
    EXPECT_EQ(api_->Get("/v1/account", refreshed.body["access_token"].get<std::string>()).status, 200);
}

// Signing out ends what the sign-in opened: the access token, the backend ticket and the device
// session presented with it. The device gets a new session in its place, so it returns to the
// same account, while a copy of the old one opens nothing.
TEST_P(AccountsTest, SignOutRevokesTheTicketAndTheSessionAndHandsTheDeviceANewSession) {
    Player p = SignInAnonymously();
    BackendLogin(p);
    // The access token says who signs out, and the session in the body says which device session
    // to replace.
    auto out = api_->Post("/v1/auth/signout", {{"session_token", p.session}}, p.access);
    ASSERT_EQ(out.status, 200) << out.body.dump();
    std::string renewed = out.body.value("session_token", "");
    ASSERT_FALSE(renewed.empty());
    EXPECT_NE(renewed, p.session);
    // From here each old credential is tried on a route that took it before, the session on both
    // sign-in and refresh, and then the renewed session must lead back to the same player.
    EXPECT_EQ(api_->Get("/v1/account", p.access).status, 401);
    EXPECT_EQ(api_->Get("/v1/backend/statistics", p.ticket).status, 401);
    auto stale = api_->Post("/v1/auth/anonymous", {{"session_token", p.session}});
    EXPECT_EQ(stale.status, 401);
    EXPECT_EQ(stale.body["code"], "invalid_session_token");
    EXPECT_EQ(api_->Post("/v1/auth/refresh", {{"session_token", p.session}}).status, 401);
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", renewed}}).body["player_id"], p.player_id);

    // Another account's session is not this sign-out's to end.
    Player a = SignInAnonymously(), b = SignInAnonymously();
    // The access token is a's and the session is b's. The mismatch is refused, and the next line
    // shows that b's session still works.
    EXPECT_EQ(api_->Post("/v1/auth/signout", {{"session_token", b.session}}, a.access).status, 401);
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", b.session}}).status, 200);
    // A sign-out that names no session still ends the access token and the tickets.
    BackendLogin(a);
    // The login just before used a's access token, so it also shows that the refused sign-out left
    // that token valid.
    ASSERT_EQ(api_->Post("/v1/auth/signout", json::object(), a.access).status, 200);
    EXPECT_EQ(api_->Get("/v1/backend/statistics", a.ticket).status, 401);
}

TEST_P(AccountsTest, ProtectedRoutesNeedTheRightKindOfToken) {
    Player p = SignInAnonymously();
    BackendLogin(p);
    // The flag says which credential the route takes: true for the backend ticket, false for the
    // access token.
    struct Route {
        const char* method;
        const char* path;
        bool backend;
    } routes[] = {
        {"GET", "/v1/account", false},
        {"DELETE", "/v1/account", false},
        {"POST", "/v1/auth/link", false},
        {"POST", "/v1/auth/unlink", false},
        {"POST", "/v1/cloud/load", false},
        {"POST", "/v1/cloud/save", false},
        {"GET", "/v1/cloud/items/Save", false},
        {"PUT", "/v1/cloud/items/Save", false},
        {"GET", "/v1/analytics/consents", false},
        {"POST", "/v1/analytics/events", false},
        {"POST", "/v1/backend/display_name", true},
        {"POST", "/v1/backend/statistics", true},
        {"GET", "/v1/backend/statistics", true},
        {"GET", "/v1/backend/leaderboard?statistic=PlayerScore", true},
        {"GET", "/v1/backend/leaderboard/around?statistic=PlayerScore", true},
    };
    // The bodies are mere placeholders, and many would be refused for their content. A 401 for
    // each of them therefore also shows that the token is checked before the body.
    auto call = [&](const Route& r, const std::string& token) {
        std::string m = r.method;
        if (m == "GET") return api_->Get(r.path, token);
        if (m == "DELETE") return api_->Delete(r.path, token);
        if (m == "PUT") return api_->Put(r.path, json{{"value", 1}}, token);
        return api_->Post(r.path, json::object(), token);
    };
    for (const auto& r : routes) {
        // A live credential of the same player, but of the other kind: neither kind may stand in
        // for the other.
        std::string wrong_kind = r.backend ? p.access : p.ticket;
        // Four bad tokens on each of 15 routes make 60 requests. The device session is among them
        // because it opens neither kind of route.
        for (const std::string& token : {std::string(), std::string("qa_made_up"), p.session, wrong_kind}) {
            auto reply = call(r, token);
            EXPECT_EQ(reply.status, 401) << r.method << " " << r.path;
            EXPECT_EQ(reply.body.value("code", ""), "invalid_token") << r.method << " " << r.path;
        }
    }
    EXPECT_EQ(api_->Get("/v1/account", p.access).status, 200);  // none of that touched the account
}

TEST_P(AccountsTest, DeletingAnAccountRemovesItsDataAndCredentials) {
    // Gives the account a display name, a score of 500 and a ticket, so that there is something to
    // remove on the backend side as well.
    Player p = BackendPlayer("Doomed", 500);
    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 1}}}}}}, p.access).status, 200);
    ASSERT_EQ(api_->Delete("/v1/account", p.access).status, 200);

    EXPECT_EQ(api_->Get("/v1/account", p.access).status, 401);
    EXPECT_EQ(api_->Get("/v1/backend/statistics", p.ticket).status, 401);
    EXPECT_EQ(api_->Post("/v1/auth/anonymous", {{"session_token", p.session}}).status, 401);

    // The deleted player's ticket is dead, so reading the board takes another player. With a score
    // of 1 against 500, a left-over "Doomed" would be listed first and make two entries.
    Player viewer = BackendPlayer("Viewer", 1);
    auto top = api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=10", viewer.ticket);
    ASSERT_EQ(top.body["entries"].size(), 1u);
    EXPECT_EQ(top.body["entries"][0]["display_name"], "Viewer");
}

// Whether a write lands before, during or after the deletion is left to the scheduler, so the test
// runs five rounds and fixes the set of allowed replies, not their order.
TEST_P(AccountsTest, WritesRacingTheAccountsDeletionAreToldItIsGone) {
    for (int round = 0; round < 5; ++round) {
        Player p = SignInAnonymously();
        BackendLogin(p);
        int port = server_->Port();
        std::atomic<bool> deleted{false};
        // One list for each writer, so the threads share no vector and need no lock. The lists are
        // read after the joins.
        std::vector<int> statuses[4];
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w)
            writers.emplace_back([&, w] {
                // Each thread opens its own client, since api_ is busy with the deletion on the
                // main thread.
                Api api(port);
                for (int n = 0; n < 30; ++n) {
                    // Writers 1 and 3 post statistics with the ticket, 0 and 2 save to the cloud
                    // with the access token, so both kinds of write race the deletion.
                    statuses[w].push_back(
                        w % 2
                            ? api.Post("/v1/backend/statistics",
                                       {{"statistics", {{{"name", "PlayerScore"}, {"value", n}}}}}, p.ticket)
                                  .status
                            : api.Post("/v1/cloud/save", {{"items", {{"Save", n}}}}, p.access).status);
                    // Stops early once the deletion is known, but not before n is 21, so a thread
                    // makes between 22 and 30 writes and some are likely to follow the deletion.
                    if (deleted && n > 20) break;
                }
            });
        // Gives the writers a moment to get going, so that the deletion tends to fall among their
        // writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(api_->Delete("/v1/account", p.access).status, 200);
        deleted = true;
        for (auto& t : writers) t.join();
        // 200 is a write that came first; 401 and 404 are writes that came too late. Anything
        // else, such as a 500 from a half-removed account, fails.
        for (const auto& list : statuses)
            for (int s : list) EXPECT_TRUE(s == 200 || s == 401 || s == 404) << "status " << s;
    }
}

TEST_P(AccountsTest, MalformedAndOversizedRequestsAreRefused) {
    EXPECT_EQ(api_->PostRaw("/v1/auth/anonymous", "{not json").status, 400);
    // This is valid JSON, but an array where the route expects an object.
    EXPECT_EQ(api_->PostRaw("/v1/auth/anonymous", "[1,2]").status, 400);
    // Blanks are not a JSON document, so a body that got as far as the parser would give 400. The
    // 413 means that size is judged first.
    auto big = api_->PostRaw("/v1/auth/anonymous", std::string(Limits::kMaxBody + 10, ' '));
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(api_->Get("/v1/nothing-here").body["code"], "not_found");
}

}  // namespace
}  // namespace qb::server::testing
