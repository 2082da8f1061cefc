/*
 * Exercises the backend, analytics and server time routes over HTTP. For the backend, a player
 * signs in, trades the access token for a ticket through BackendLogin, and uses the ticket for
 * names, statistics and leaderboards; analytics takes the access token directly. Scores posted as
 * statistics are what the leaderboard reads return, so the order in which a test creates its
 * players matters. Suites that need other server settings override Options, which the fixture
 * reads when it starts the server.
 */
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

class BackendTest : public OnEveryStorage<> {};
QB_ON_EVERY_STORAGE(BackendTest);

TEST_P(BackendTest, CustomIdLoginCreatesOnlyWhenAskedAndReportsIt) {
    Player p = SignInAnonymously();
    // Leaving create_account out counts as false, so a first login is answered with 404 instead of
    // quietly making a backend player.
    auto no_create = api_->Post("/v1/backend/login", {{"custom_id", p.player_id}}, p.access);
    EXPECT_EQ(no_create.status, 404);
    EXPECT_EQ(no_create.body["code"], "backend_player_not_found");

    auto created =
        api_->Post("/v1/backend/login", {{"custom_id", p.player_id}, {"create_account", true}}, p.access);
    ASSERT_EQ(created.status, 200);
    // The same request gives true once and false from then on, with the same backend player_id
    // both times.
    EXPECT_EQ(created.body["newly_created"], true);
    auto again =
        api_->Post("/v1/backend/login", {{"custom_id", p.player_id}, {"create_account", true}}, p.access);
    EXPECT_EQ(again.body["newly_created"], false);
    EXPECT_EQ(again.body["player_id"], created.body["player_id"]);
}

TEST_P(BackendTest, DisplayNameLengthIsCountedInUtf16Units) {
    Player p = SignInAnonymously();
    BackendLogin(p);
    // The cases fix the range at 3 to 25 units: 2 and 26 fail, 3 and 25 pass. The name with the
    // emoji in the middle is 12 + 2 + 12 = 26 units but 25 code points, so counting code points
    // would wrongly let it pass. Some literals are split because a hex escape takes in any hex
    // digits that follow: "\xB0a" would be read as one escape.
    struct Case {
        std::string name;
        int status;
    } cases[] = {
        {"ab", 422},
        {"abc", 200},
        {std::string(25, 'n'), 200},
        {std::string(26, 'n'), 422},
        {"Zoë", 200},  // 3 units, 4 bytes
        {"\xF0\x9F\x8F\xB0"
         "a",
         200},  // castle emoji is 2 units: 3 in all
        {std::string(12, 'a') + "\xF0\x9F\x8F\xB0" + std::string(12, 'a'), 422},  // 26 units
        {"O'Neil; DROP", 200},
        {"bad\x01name", 422},
        {"bad\xC2\x85name", 422},  // a C1 control character
        // Look-alikes from two scripts: a Cyrillic A, a Greek omicron, a Cyrillic o among Latin.
        {"\xD0\x90"
         "dmin",
         422},
        {"R"
         "\xCE\xBF"
         "ot",
         422},
        {"Zed"
         "\xD0\xBE"
         "ff",
         422},
        // One script at a time is any player's name, and so is Latin with Han and kana.
        {"\xD0\x90\xD0\xBD\xD1\x8F", 200},          // "Аня", all Cyrillic
        {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xB7", 200},  // "Νίκη", all Greek
        {"Ken "
         "\xE5\xB1\xB1\xE7\x94\xB0"
         "\xE3\x81\x95\xE3\x82\x93",
         200},  // Latin, Han, Hiragana
        {"Player 42", 200},
    };
    // One player tries all the names in turn, so an accepted name must not block a later change.
    for (const auto& c : cases) {
        auto r = api_->Post("/v1/backend/display_name", {{"display_name", c.name}}, p.ticket);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status == 422) {
            EXPECT_EQ(r.body["code"], "invalid_display_name") << c.name;
        }
    }
    // Text that is not UTF-8 never reaches the name check.
    EXPECT_EQ(
        api_->PostRaw("/v1/backend/display_name", "{\"display_name\": \"\xC3\x28xx\"}", p.ticket).status,
        400);
}

TEST_P(BackendTest, LeaderboardPagesAreInRankOrderWithStableTies) {
    // The order of these lines is part of the test: Anna must reach 300 before Cleo does. now_
    // stands still in between, so the service's clock gives both scores the same second and cannot
    // be what separates them.
    Player a = BackendPlayer("Anna", 300);
    Player b = BackendPlayer("Bert", 500);
    Player c = BackendPlayer("Cleo", 300);  // ties with Anna, who was first
    Player d = BackendPlayer("Dino", 100);

    auto top = api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=10", a.ticket);
    ASSERT_EQ(top.status, 200);
    std::vector<std::string> names;
    for (const auto& e : top.body["entries"]) {
        names.push_back(e["display_name"]);
        // Positions count from 0, and the name is already in the list, hence the size less one.
        EXPECT_EQ(e["position"], static_cast<int>(names.size()) - 1);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bert", "Anna", "Cleo", "Dino"}));

    // The position is that of the whole board, not of the page: the single entry of this page is
    // at 2, not 0. A start of 4, just past the four players, gives an empty page.
    auto page = api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=2&count=1", a.ticket);
    ASSERT_EQ(page.body["entries"].size(), 1u);
    EXPECT_EQ(page.body["entries"][0]["display_name"], "Cleo");
    EXPECT_EQ(page.body["entries"][0]["position"], 2);
    EXPECT_TRUE(api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=4&count=5", a.ticket)
                    .body["entries"]
                    .empty());

    // A new score moves the player, and only that player's entry.
    ASSERT_EQ(api_->Post("/v1/backend/statistics",
                         {{"statistics", {{{"name", "PlayerScore"}, {"value", 900}}}}}, d.ticket)
                  .status,
              200);
    // With count=1 the window holds the caller alone. Going from 100 to 900 takes Dino from
    // position 3 to 0.
    auto mine = api_->Get("/v1/backend/leaderboard/around?statistic=PlayerScore&count=1", d.ticket);
    ASSERT_EQ(mine.body["entries"].size(), 1u);
    EXPECT_EQ(mine.body["entries"][0]["position"], 0);
    EXPECT_EQ(mine.body["entries"][0]["stat_value"], 900);
    EXPECT_EQ(mine.body["entries"][0]["display_name"], "Dino");

    // The board is now Dino 0, Bert 1, Anna 2, Cleo 3, so three entries centred on Anna are
    // positions 1 to 3.
    auto around = api_->Get("/v1/backend/leaderboard/around?statistic=PlayerScore&count=3", a.ticket);
    std::vector<int> positions;
    for (const auto& e : around.body["entries"]) positions.push_back(e["position"]);
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3}));  // Anna is 2nd: one above, one below
}

TEST_P(BackendTest, AroundMeIsEmptyWithoutAScore) {
    // Puts a score on the board, so that the empty reply below is due to the caller having none
    // and not to an empty board.
    BackendPlayer("Someone", 10);
    Player p = SignInAnonymously();
    BackendLogin(p);
    auto r = api_->Get("/v1/backend/leaderboard/around?statistic=PlayerScore&count=1", p.ticket);
    // Having no score is an ordinary state and answers 200 with no entries; so does asking for a
    // statistic nobody has posted.
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.body["entries"].empty());
    EXPECT_TRUE(api_->Get("/v1/backend/leaderboard?statistic=NoSuchBoard&start=0&count=5", p.ticket)
                    .body["entries"]
                    .empty());
}

TEST_P(BackendTest, StatisticsAreValidatedAndReadBack) {
    Player p = SignInAnonymously();
    BackendLogin(p);
    // The first case is the one that is accepted. 4294967296 is 2^32, which cut to 32 bits would
    // become 0, so it has to be refused rather than stored. A name given twice in one request is
    // refused too, while an empty list is a malformed request, 400 instead of 422.
    struct Case {
        json stats;
        int status;
    } cases[] = {
        {json::array({{{"name", "PlayerScore"}, {"value", 12}}}), 200},
        {json::array({{{"name", "PlayerScore"}, {"value", 4294967296LL}}}), 422},
        {json::array({{{"name", "PlayerScore"}, {"value", 1.5}}}), 422},
        {json::array({{{"name", "bad name"}, {"value", 1}}}), 422},
        {json::array({{{"name", "A"}, {"value", 1}}, {{"name", "A"}, {"value", 2}}}), 422},
        {json::array(), 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api_->Post("/v1/backend/statistics", {{"statistics", c.stats}}, p.ticket).status, c.status)
            << c.stats.dump();
    // Reading back just the 12 shows that the refused requests stored nothing: neither the bad
    // values for PlayerScore nor an "A" from the request that named it twice.
    auto stats = api_->Get("/v1/backend/statistics", p.ticket);
    EXPECT_EQ(stats.body["statistics"], json::array({{{"name", "PlayerScore"}, {"value", 12}}}));

    // Out-of-range and non-numeric paging values are refused with 400, not clamped to something
    // usable.
    EXPECT_EQ(api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=101", p.ticket).status,
              400);
    EXPECT_EQ(api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=-1&count=1", p.ticket).status,
              400);
    EXPECT_EQ(api_->Get("/v1/backend/leaderboard?statistic=PlayerScore&start=x&count=1", p.ticket).status,
              400);
}

TEST_P(BackendTest, ServerTimeNeedsNoSignIn) {
    // Moves the clock on by one day, so the expected time can come from the test's clock alone and
    // not from the machine's.
    now_ = 1'700'000'000 + 86400;
    auto r = api_->Get("/v1/time");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["unix"], 1'700'086'400);
    EXPECT_EQ(r.body["utc"], "2023-11-15T22:13:20Z");
}

TEST_P(BackendTest, AnalyticsKeepsTypedParametersAndRefusesOtherShapes) {
    Player p = SignInAnonymously();
    // One parameter of each accepted type: text, integer, fraction and boolean.
    json good = {{"events",
                  {{{"name", "fight_end"},
                    {"params", {{"result", "win"}, {"rating", 1200}, {"time", 61.5}, {"first", true}}}}}}};
    auto ok = api_->Post("/v1/analytics/events", good, p.access);
    ASSERT_EQ(ok.status, 200) << ok.body.dump();
    EXPECT_EQ(ok.body["accepted"], 1);

    // Three faults in two events: an object and a null as parameter values, and a hyphen in an
    // event name.
    json bad = {{"events",
                 {{{"name", "fight_end"}, {"params", {{"nested", {{"a", 1}}}, {"none", nullptr}}}},
                  {{"name", "bad-name"}}}}};
    auto refused = api_->Post("/v1/analytics/events", bad, p.access);
    EXPECT_EQ(refused.status, 422);
    // A set, so the order of the details does not matter. Each detail joins into one string, as in
    // "events[0]" + ":" + "params.nested", and all three faults must be reported at once, not just
    // the first.
    std::set<std::string> fields;
    for (const auto& d : refused.body["details"])
        fields.insert(d["key"].get<std::string>() + ":" + d["field"].get<std::string>());
    EXPECT_EQ(fields,
              (std::set<std::string>{"events[0]:params.nested", "events[0]:params.none", "events[1]:name"}));
}

// Analytics is bounded in bytes too, per account and per UTC day: counting events alone let one
// account store hundreds of megabytes of large ones. A batch past a quota is refused whole, with
// a clear error, and nothing stored before (or anything else of the account) is touched.
class AnalyticsQuotaTest : public OnEveryStorage<> {
protected:
    // Shrinks both quotas so that a few events reach them. A day has room for two events of about
    // 1,050 bytes but not three, and the account has room for two such days with a little to
    // spare.
    ServerOptions Options() override {
        auto options = ServerTest::Options();
        options.service.quotas.event_bytes = 5000;
        options.service.quotas.event_bytes_per_day = 2500;
        return options;
    }
    // Posts one batch of equal events whose note is the given number of characters long. An event
    // counts for somewhat more than that, as its name and the rest of its parameters are measured
    // too.
    Reply Send(const Player& p, int events, size_t bytes) {
        json list = json::array();
        for (int i = 0; i < events; ++i)
            list.push_back({{"name", "fight_end"}, {"params", {{"note", std::string(bytes, 'x')}}}});
        return api_->Post("/v1/analytics/events", {{"events", list}}, p.access);
    }
};
QB_ON_EVERY_STORAGE(AnalyticsQuotaTest);

TEST_P(AnalyticsQuotaTest, BytesArePerAccountAndPerDayAndARefusalLosesNothing) {
    Player p = SignInAnonymously();
    ASSERT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 5}}}}}}, p.access).status, 200);
    EXPECT_EQ(Send(p, 2, 1000).status, 200);  // about 2,100 bytes today
    // About 2,100 + 1,050 = 3,150 bytes would pass the day's 2,500, though not the account's
    // 5,000, so the message has to speak of the day.
    auto today = Send(p, 1, 1000);
    EXPECT_EQ(today.status, 403);
    EXPECT_EQ(today.body["code"], "quota_exceeded");
    EXPECT_NE(today.body["message"].get<std::string>().find("a day"), std::string::npos) << today.body.dump();
    // Small events still fit today; the account and its other data are untouched.
    EXPECT_EQ(Send(p, 1, 100).status, 200);
    // The saved object comes back as its JSON text, hence the comparison with a string.
    EXPECT_EQ(api_->Get("/v1/cloud/items/Save", p.access).body["value"], R"({"gold":5})");
    EXPECT_EQ(api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 6}}}}}}, p.access).status, 200);

    now_ += 86400;  // a new day: the day's allowance is back, the account's total is not
    // A day is far past the life of an access token, so the old one would give 401 before any
    // quota was looked at. The device session is still good.
    p.access = api_->Post("/v1/auth/refresh", {{"session_token", p.session}}).body.value("access_token", "");
    EXPECT_EQ(Send(p, 2, 1000).status, 200);
    // The account holds about 2,100 + 150 + 2,100 = 4,350 bytes, and 1,050 more would pass 5,000.
    // The day's 2,500 would be passed as well, so the expected message also settles that the total
    // is the one reported.
    auto total = Send(p, 1, 1000);
    EXPECT_EQ(total.status, 403);
    EXPECT_NE(total.body["message"].get<std::string>().find("keep at most 5000 bytes"), std::string::npos)
        << total.body.dump();
    // Another account has its own allowance.
    Player other = SignInAnonymously();
    EXPECT_EQ(Send(other, 2, 1000).status, 200);
}

// Runs the server with one consent that players must grant before it takes their events. Under the
// fixture's own options none was needed: the analytics tests above grant nothing.
class ConsentTest : public OnEveryStorage<> {
protected:
    ServerOptions Options() override {
        auto options = ServerTest::Options();
        options.service.required_consents = {"analytics_basic"};
        return options;
    }
};
QB_ON_EVERY_STORAGE(ConsentTest);

TEST_P(ConsentTest, EventsWaitForTheRequiredConsent) {
    Player p = SignInAnonymously();
    auto check = api_->Get("/v1/analytics/consents", p.access);
    // The required list is the server's setting; the missing list is what this player has yet to
    // grant. For a new player the two are equal.
    EXPECT_EQ(check.body["required"], json::array({"analytics_basic"}));
    EXPECT_EQ(check.body["missing"], json::array({"analytics_basic"}));

    // The same event is sent before and after the grant, so the change from 403 to 200 can come
    // from the consent alone.
    json event = {{"events", {{{"name", "navigation"}, {"params", {{"screen", "shop"}}}}}}};
    auto refused = api_->Post("/v1/analytics/events", event, p.access);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body["code"], "consent_required");

    ASSERT_EQ(api_->Post("/v1/analytics/consents", {{"granted", {"analytics_basic"}}}, p.access).status, 200);
    EXPECT_TRUE(api_->Get("/v1/analytics/consents", p.access).body["missing"].empty());
    EXPECT_EQ(api_->Post("/v1/analytics/events", event, p.access).status, 200);
}

}  // namespace
}  // namespace qb::server::testing
