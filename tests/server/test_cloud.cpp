/*
 * Drives the cloud save and load routes over HTTP as a client would, against each storage the
 * suite is instantiated for. A test first signs in an anonymous player, because the access token
 * it gets decides whose items a request reads or writes. Values go in as JSON and come back as
 * JSON text, next to a version per key that lets a save refuse to overwrite newer data. Some tests
 * go past the API, by restarting the server or editing the tables directly, and then read through
 * the same routes to see what survived or is refused.
 */
#include <thread>

#include "server_fixture.h"

namespace qb::server::testing {
namespace {

class CloudTest : public OnEveryStorage<> {};
QB_ON_EVERY_STORAGE(CloudTest);

// A load leaves unknown keys out of the items object and still answers 200, so a new account needs
// no special case.
TEST_P(CloudTest, EmptyStoreAndUnknownKeysLoadNothing) {
    Player p = SignInAnonymously();
    auto r = api_->Post("/v1/cloud/load", {{"keys", {"Save", "Other_Type"}}}, p.access);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.body["items"].empty());

    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 5}}}}}}, p.access).status, 200);
    r = api_->Post("/v1/cloud/load", {{"keys", {"Save", "Other_Type"}}}, p.access);
    // Two keys were asked for and one exists: a size of 1 shows that the absent key is omitted,
    // not returned as null.
    ASSERT_EQ(r.body["items"].size(), 1u);
    // Values come back as the JSON text that was stored.
    EXPECT_EQ(json::parse(r.body["items"]["Save"].get<std::string>()), json({{"gold", 5}}));
}

TEST_P(CloudTest, ForceSaveReplacesValuesAndSingleKeyRoutesAgree) {
    Player p = SignInAnonymously();
    // In these brace lists, a list made up of pairs that start with a string becomes a JSON object
    // and anything else an array: Save is {"v":1} while Extra is [1,2].
    ASSERT_EQ(
        api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"v", 1}}}, {"Extra", {1, 2}}}}}, p.access).status,
        200);
    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"v", 2}}}}}}, p.access).status, 200);
    auto one = api_->Get("/v1/cloud/items/Save", p.access);
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(json::parse(one.body["value"].get<std::string>())["v"], 2);

    // The single-key route writes the same row the bulk route created, so the load below must see
    // the array replaced.
    ASSERT_EQ(api_->Put("/v1/cloud/items/Extra", {{"value", "text"}}, p.access).status, 200);
    auto both = api_->Post("/v1/cloud/load", {{"keys", {"Save", "Extra"}}}, p.access);
    // The stored form is JSON text, so a string keeps its quotes: text comes back as six
    // characters, not four.
    EXPECT_EQ(both.body["items"]["Extra"], "\"text\"");
    EXPECT_EQ(api_->Get("/v1/cloud/items/Missing", p.access).status, 404);
}

TEST_P(CloudTest, ValidationReportsEveryBadKeyAndFieldAndStoresNothing) {
    Player p = SignInAnonymously();
    // Only Save is acceptable. Huge has exactly kMaxValueBytes characters, and its JSON text is
    // two bytes longer because of the quotes.
    json items = {{"Save", {{"ok", true}}},
                  {"bad key", 1},
                  {"Save'; DROP TABLE cloud_items; --", 1},
                  {"Nothing", nullptr},
                  {"Huge", std::string(Limits::kMaxValueBytes, 'x')}};
    auto r = api_->Post("/v1/cloud/save", {{"items", items}}, p.access);
    ASSERT_EQ(r.status, 422);
    EXPECT_EQ(r.body["code"], "validation_error");
    // Collecting into a map makes the comparison independent of the order in which the details
    // arrive.
    std::map<std::string, std::string> fields;
    for (const auto& d : r.body["details"]) {
        fields[d["key"].get<std::string>()] = d["field"].get<std::string>();
        EXPECT_FALSE(d["messages"].empty());
    }
    // A malformed name is blamed on the key field; a null or oversized value under a good name is
    // blamed on the value field.
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"Huge", "value"},
                                                          {"Nothing", "value"},
                                                          {"Save'; DROP TABLE cloud_items; --", "key"},
                                                          {"bad key", "key"}}));
    // One bad item refuses the whole save: a profile is never stored half-written.
    EXPECT_TRUE(api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, p.access).body["items"].empty());

    auto bad_load = api_->Post("/v1/cloud/load", {{"keys", {"Save", "no/slash"}}}, p.access);
    EXPECT_EQ(bad_load.status, 422);
    // Save is well formed, so it gets no detail even though nothing is stored under it: being
    // absent is not a validation error.
    ASSERT_EQ(bad_load.body["details"].size(), 1u);
    EXPECT_EQ(bad_load.body["details"][0]["key"], "no/slash");
}

TEST_P(CloudTest, OneAccountCannotReadOrWriteAnothersData) {
    Player alice = SignInAnonymously();
    Player mallory = SignInAnonymously();
    ASSERT_EQ(
        api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"owner", "alice"}}}}}}, alice.access).status,
        200);

    // Another account's item looks just like one never written: an empty load and a 404, which
    // does not give away that it exists.
    EXPECT_TRUE(api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, mallory.access).body["items"].empty());
    EXPECT_EQ(api_->Get("/v1/cloud/items/Save", mallory.access).status, 404);
    ASSERT_EQ(
        api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"owner", "mallory"}}}}}}, mallory.access).status,
        200);

    // Both accounts used the key Save, so this read shows that the second write went to its own
    // row and did not replace the first.
    auto mine = api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, alice.access);
    EXPECT_EQ(json::parse(mine.body["items"]["Save"].get<std::string>())["owner"], "alice");

    // Mallory cannot borrow Alice's player id for the backend either.
    auto borrow = api_->Post("/v1/backend/login", {{"custom_id", alice.player_id}, {"create_account", true}},
                             mallory.access);
    // A valid token for a different account is 403; the same login with no token, below, is 401.
    // Knowing a player id is not enough in either case.
    EXPECT_EQ(borrow.status, 403);
    EXPECT_EQ(borrow.body["code"], "not_owner");
    auto bare_id =
        api_->Post("/v1/backend/login", {{"custom_id", alice.player_id}, {"create_account", true}});
    EXPECT_EQ(bare_id.status, 401);
}

TEST_P(CloudTest, ASaveNamingAnOlderVersionIsRefusedAndStoresNothing) {
    Player p = SignInAnonymously();
    // Each save writes both Save and Extra, so their versions rise together. A null expected
    // leaves the field out, which makes the save unconditional.
    auto save = [&](json value, json expected) {
        json body = {{"items", {{"Save", std::move(value)}, {"Extra", 1}}}};
        if (!expected.is_null()) body["expected_versions"] = std::move(expected);
        return api_->Post("/v1/cloud/save", body, p.access);
    };
    auto stored = [&] {
        auto r = api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, p.access);
        // The pair deduces its types by value, so the version is copied out before r is destroyed.
        return std::pair{json::parse(r.body["items"]["Save"].get<std::string>()), r.body["versions"]["Save"]};
    };
    // A key never written is version 0; each write raises it, conditional or not.
    auto first = save({{"n", 1}}, {{"Save", 0}});
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body["versions"], json({{"Extra", 1}, {"Save", 1}}));
    ASSERT_EQ(save({{"n", 2}}, nullptr).status, 200);
    EXPECT_EQ(stored(), std::pair(json({{"n", 2}}), json(2)));

    struct Case {
        const char* name;
        json expected;
        int status;
        const char* code;
    };
    // Both keys stand at version 2 here. A well-formed version that does not match is 409, an
    // unusable entry is 422, and a wrong overall shape is 400. In the two-key case Save matches
    // but Extra is at 2, not 0, and that alone refuses the whole save.
    const Case cases[] = {
        {"stale version", {{"Save", 1}}, 409, "version_conflict"},
        {"never-written claim", {{"Save", 0}}, 409, "version_conflict"},
        {"one key stale of two", {{"Save", 2}, {"Extra", 0}}, 409, "version_conflict"},
        {"negative", {{"Save", -1}}, 422, "validation_error"},
        {"not a number", {{"Save", "2"}}, 422, "validation_error"},
        {"key not saved", {{"Other", 0}}, 422, "validation_error"},
        {"not an object", json::array({2}), 400, "invalid_request"},
    };
    for (const auto& c : cases) {
        auto r = save({{"n", 99}}, c.expected);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body["code"], c.code) << c.name;
        // As a refused save changes neither value nor version, the cases share one starting state
        // and do not depend on their order.
        EXPECT_EQ(stored(), std::pair(json({{"n", 2}}), json(2))) << c.name << ": nothing is written";
    }
    auto conflict = save({{"n", 99}}, {{"Save", 1}});
    // Extra is in the same save but no version was claimed for it, so it cannot conflict and only
    // Save is listed.
    ASSERT_EQ(conflict.body["details"].size(), 1u);
    EXPECT_EQ(conflict.body["details"][0]["key"], "Save");
    EXPECT_EQ(save({{"n", 3}}, {{"Save", 2}}).status, 200);
    EXPECT_EQ(stored(), std::pair(json({{"n", 3}}), json(3)));
    // The versions are not keys a client can reach.
    EXPECT_EQ(api_->Get("/v1/cloud/items/%23version%3ASave", p.access).status, 422);
}

TEST_P(CloudTest, OfConcurrentSavesReplacingOneVersionExactlyOneLands) {
    Player p = SignInAnonymously();
    // This puts Save at version 1, the version that all the writers below claim to replace.
    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"who", -1}}}}}}, p.access).status, 200);
    constexpr int kWriters = 8;
    std::vector<int> status(kWriters);
    std::vector<std::thread> threads;
    int port = server_->Port();
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&, i] {
            // Each thread has its own client and its own slot in a vector sized beforehand, so the
            // threads need no lock.
            Api api(port);
            status[i] = api.Post("/v1/cloud/save",
                                 {{"items", {{"Save", {{"who", i}}}}}, {"expected_versions", {{"Save", 1}}}},
                                 p.access)
                            .status;
        });
    for (auto& t : threads) t.join();
    int winner = -1;
    for (int i = 0; i < kWriters; ++i) {
        if (status[i] == 200) {
            EXPECT_EQ(winner, -1) << "a second writer replaced the same version";
            winner = i;
        } else {
            EXPECT_EQ(status[i], 409);
        }
    }
    // The stored value also started as -1, so a real winner's index, 0 to 7, cannot be confused
    // with the untouched item.
    ASSERT_NE(winner, -1);
    auto r = api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, p.access);
    EXPECT_EQ(json::parse(r.body["items"]["Save"].get<std::string>())["who"], winner);
    // One write landed on version 1, giving 2; the seven refused ones did not raise it.
    EXPECT_EQ(r.body["versions"]["Save"], 2);
}

TEST_P(CloudTest, RestartLosesNothingThatWasAcknowledged) {
    constexpr int kPlayers = 24;
    constexpr int kSavesEach = 20;
    std::vector<Player> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(BackendPlayer("Player" + std::to_string(i), i * 10));

    // Concurrent writers, so acknowledgements come out of shared commits.
    std::vector<std::thread> threads;
    // One slot per player, written by that player's thread alone and read only after the joins.
    std::vector<int> last_acked(kPlayers, -1);
    int port = server_->Port();
    for (int i = 0; i < kPlayers; ++i) {
        threads.emplace_back([&, i] {
            Api api(port);
            for (int n = 0; n < kSavesEach; ++n) {
                auto r = api.Post("/v1/cloud/save", {{"items", {{"Save", {{"n", n}, {"who", i}}}}}},
                                  players[i].access);
                // Only a 200 counts as acknowledged; this is the promise the restart is measured
                // against.
                if (r.status == 200) last_acked[i] = n;
            }
            api.Post("/v1/backend/statistics",
                     {{"statistics", {{{"name", "PlayerScore"}, {"value", 1000 + i}}}}}, players[i].ticket);
        });
    }
    for (auto& t : threads) t.join();

    // All writers have been joined, so no request is in flight when the server goes down.
    RestartServer();
    for (int i = 0; i < kPlayers; ++i) {
        ASSERT_EQ(last_acked[i], kSavesEach - 1);
        auto r = api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, players[i].access);
        ASSERT_EQ(r.status, 200) << "tokens survive the restart";
        EXPECT_EQ(json::parse(r.body["items"]["Save"].get<std::string>()),
                  json({{"n", kSavesEach - 1}, {"who", i}}));
    }
    // The rank index is rebuilt from the stored statistics.
    auto top = api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=3", players[0].ticket);
    ASSERT_EQ(top.body["entries"].size(), 3u);
    // Scores are 1000 + i, so the last of the 24 players, Player23, leads with 1023.
    EXPECT_EQ(top.body["entries"][0]["stat_value"], 1000 + kPlayers - 1);
    EXPECT_EQ(top.body["entries"][0]["display_name"], "Player" + std::to_string(kPlayers - 1));
}

// Every stored value carries a checksum that is checked when it is read: a value changed behind
// the service's back (a hand edit, a bad restore, a flipped bit) answers an error and is logged,
// and the altered value is never served. Rows from before checksums load as they are and get one
// on their next write. The same on every storage.
TEST_P(CloudTest, AValueAlteredInTheDatabaseIsNeverServed) {
    Player p = SignInAnonymously();
    // The display name and statistics routes below take the backend ticket, so this login has to
    // come first.
    BackendLogin(p);
    ASSERT_EQ(
        api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 100}}}, {"Other", 1}}}}, p.access).status,
        200);
    ASSERT_EQ(api_->Post("/v1/backend/display_name", {{"display_name", "Honest"}}, p.ticket).status, 200);
    ASSERT_EQ(api_->Post("/v1/backend/statistics",
                         {{"statistics", {{{"name", "PlayerScore"}, {"value", 30}}}}}, p.ticket)
                  .status,
              200);
    // The SQL changes values but leaves the checksum columns alone, so the two no longer agree.
    AlterStoredData(
        "UPDATE cloud_items SET value = '{\"gold\":999999}' WHERE key = 'Save';"
        "UPDATE statistics SET value = 2147483647;"
        "UPDATE backend_players SET display_name = 'Forged'");
    for (const auto& r : {api_->Get("/v1/cloud/items/Save", p.access),
                          api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, p.access),
                          api_->Get("/v1/backend/statistics", p.ticket)}) {
        EXPECT_EQ(r.status, 500) << r.body.dump();
        EXPECT_EQ(r.body["code"], "data_corrupt");
        // The whole body is searched, so the altered number may not leak through an error message
        // either.
        EXPECT_EQ(r.body.dump().find("999999"), std::string::npos);
        EXPECT_EQ(r.body.dump().find("2147483647"), std::string::npos);
    }
    // The altered score is kept off the boards the index is rebuilt from; the name is not shown.
    auto top = api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=10", p.ticket);
    EXPECT_EQ(top.body.dump().find("2147483647"), std::string::npos) << top.body.dump();
    EXPECT_EQ(top.body.dump().find("Forged"), std::string::npos) << top.body.dump();
    // What was not touched is served, and a new save of the key replaces the altered value.
    EXPECT_EQ(api_->Get("/v1/cloud/items/Other", p.access).body["value"], "1");
    // Saving over an altered row has to succeed, or the player could never use that key again.
    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 101}}}}}}, p.access).status, 200);
    EXPECT_EQ(api_->Get("/v1/cloud/items/Save", p.access).body["value"], R"({"gold":101})");
}

TEST_P(CloudTest, RowsFromBeforeChecksumsLoadAndGetOneOnTheirNextWrite) {
    Player p = SignInAnonymously();
    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 7}}}}}}, p.access).status, 200);
    // As a database from before: no checksums, no counters.
    AlterStoredData("UPDATE cloud_items SET checksum = NULL; DELETE FROM account_usage");
    // A missing checksum means there is nothing to compare, so the value is served as it is.
    EXPECT_EQ(api_->Get("/v1/cloud/items/Save", p.access).body["value"], R"({"gold":7})");
    // This save must also cope with the account's usage row having been deleted.
    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 8}}}}}}, p.access).status, 200);
    // Written again, the row is checked again: an edit now is caught.
    AlterStoredData("UPDATE cloud_items SET value = '{\"gold\":9}' WHERE key = 'Save'");
    // The checksum was made for gold 8, so the edit to 9 no longer matches it.
    EXPECT_EQ(api_->Get("/v1/cloud/items/Save", p.access).body["code"], "data_corrupt");
}

}  // namespace
}  // namespace qb::server::testing
