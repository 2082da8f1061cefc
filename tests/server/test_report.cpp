// The live-operations report on a small database with known answers: retention, the funnel, the
// battles, the currencies and the shop; and its page, opened in a real browser.
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "server/report.h"

namespace qb::server {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own with a SQLite file that holds a single analytics_events
// table. Tests fill it through Event and Step, and BuildReport then gets only the file's path from
// Options, so it sees what the inserts on h_ have committed.
class Report : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart, and the removal below
        // clears what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("qb_report_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = dir_ / "services.db";
        ASSERT_EQ(sqlite3_open(db_.c_str(), &h_), SQLITE_OK);
        Exec(
            "CREATE TABLE analytics_events (id INTEGER PRIMARY KEY, account_id INTEGER, name TEXT, params "
            "TEXT, "
            "received_at INTEGER, event_id TEXT, occurred_at INTEGER)");
        ASSERT_TRUE(ParseDay("2026-01-01", &d0_));
    }
    void TearDown() override {
        sqlite3_close(h_);
        fs::remove_all(dir_);
    }
    void Exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(h_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // One event of `player` on day d0 + day, its parameters as the intake stores them.
    void Event(int player, int day, const std::string& name, const nlohmann::json& params) {
        nlohmann::json typed = nlohmann::json::object();
        // The C++ literal picks the stored type: 30 becomes {"type":"int","value":30} while 100.0
        // becomes a float, so the decimal point in a duration matters.
        for (auto it = params.begin(); it != params.end(); ++it)
            typed[it.key()] = {{"type", it->is_string()           ? "string"
                                        : it->is_number_integer() ? "int"
                                                                  : "float"},
                               {"value", *it}};
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h_,
                                     "INSERT INTO analytics_events (account_id, name, params, received_at, "
                                     "event_id, occurred_at) VALUES (?, ?, ?, ?, ?, ?)",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        // One hour into the day: d0_ and day count whole days, and 86400 is the seconds in one.
        int64_t at = (d0_ + day) * 86400 + 3600;
        // A fresh number per event keeps the ids distinct, so two otherwise equal purchases are
        // two events and repeatedEventIds stays 0.
        std::string id = "e" + std::to_string(++n_);
        std::string p = typed.dump();
        sqlite3_bind_int(st, 1, player);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, p.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 4, at + 86400 * 3);  // arrived days later: the day it happened counts
        sqlite3_bind_text(st, 5, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 6, at);
        // No transaction is open, so SQLite commits the insert as this step finishes and another
        // connection can read it.
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    // Writes a started and a completed event, so a step made here counts as completed in the
    // funnel. The id becomes myId, and the expected funnel runs in its order: 1, 2, 3.
    void Step(int player, int day, int id, const std::string& step) {
        Event(player, day, "onboarding", {{"myId", id}, {"step", step}, {"status", "started"}});
        Event(player, day, "onboarding", {{"myId", id}, {"step", step}, {"status", "completed"}});
    }
    // Three players: 1 plays on days 0, 1 and 3; 2 on days 0 and 7; 3 on day 2 only.
    void ThreePlayers() {
        Step(1, 0, 1, "firstBattleIntro");
        Step(1, 0, 2, "buy");
        Step(1, 1, 3, "merge");
        // The rating stored is the one after the fight, so the starting one is rating minus
        // ratingDelta: 30 - 30 = 0 here, and 320 + 15 = 335 for player 2's loss.
        Event(1, 3, "fight_end",
              {{"rating", 30}, {"ratingDelta", 30}, {"result", "win"}, {"duration", 100.0}});
        Step(2, 0, 1, "firstBattleIntro");
        Step(2, 0, 2, "buy");
        Event(2, 7, "fight_end",
              {{"rating", 320}, {"ratingDelta", -15}, {"result", "lose"}, {"duration", 50.0}});
        Event(2, 7, "fight_end",
              {{"rating", 300}, {"ratingDelta", -20}, {"result", "draw"}, {"duration", 70.0}});
        Step(3, 2, 1, "firstBattleIntro");
        Event(3, 2, "fight_end",
              {{"rating", 0}, {"ratingDelta", 0}, {"result", "lose"}, {"duration", 200.0}});
        Event(1, 1, "income", {{"type", "currency_soft_core"}, {"amount", 30}, {"source", "fight"}});
        Event(3, 2, "income", {{"type", "currency_soft_core"}, {"amount", 20}, {"source", "fight"}});
        // Spending carries a negative amount; the report is expected to show it as a positive 40
        // under sinks.
        Event(1, 3, "expense", {{"type", "currency_soft_core"}, {"amount", -40}, {"source", "upgrade_Tank"}});
        // The type is a hero here, not a currency: this income belongs in heroCardIncome and must
        // not add a second entry to currencyFlows.
        Event(1, 3, "income", {{"type", "Giant"}, {"amount", 5}, {"source", "trophyRoad"}});
        Event(2, 7, "iap_purchase",
              {{"myId", 1},
               {"amount", 100},
               {"type", "currency"},
               {"price", 5},
               {"price_type", "currency_hard"}});
        Event(2, 7, "iap_purchase",
              {{"myId", 1},
               {"amount", 100},
               {"type", "currency"},
               {"price", 5},
               {"price_type", "currency_hard"}});
    }
    ReportOptions Options() {
        ReportOptions o;
        o.db_path = db_.string();
        // The two ranges meet without a gap, 299 then 300, so a rating from 0 to 699 falls in
        // exactly one league.
        o.leagues = {{1, 0, 299, "Mud League"}, {2, 300, 699, "Straw League"}};
        return o;
    }

    fs::path dir_, db_;
    sqlite3* h_ = nullptr;
    int64_t d0_ = 0;
    int n_ = 0;
};

TEST_F(Report, RetentionAndFunnelOfKnownPlayers) {
    ThreePlayers();
    auto r = BuildReport(Options());
    EXPECT_EQ(r["players"], 3);
    // Day 1: all three are old enough; only player 1 came back. Day 3: again all three, player 1.
    // Day 7: player 3 started too late to count; player 2 came back.
    struct Case {
        int day, cohort, returned;
    };
    for (Case c : {Case{1, 3, 1}, Case{3, 3, 1}, Case{7, 2, 1}}) {
        auto it = std::find_if(r["retention"].begin(), r["retention"].end(),
                               [&](auto& x) { return x["day"] == c.day; });
        ASSERT_NE(it, r["retention"].end());
        EXPECT_EQ((*it)["cohort"], c.cohort) << "day " << c.day;
        EXPECT_EQ((*it)["returned"], c.returned) << "day " << c.day;
        EXPECT_DOUBLE_EQ((*it)["rate"].get<double>(), double(c.returned) / c.cohort);
    }
    auto funnel = r["onboardingFunnel"];
    ASSERT_EQ(funnel.size(), 3u);
    EXPECT_EQ(funnel[0]["step"], "firstBattleIntro");
    EXPECT_EQ(funnel[0]["completed"], 3);
    EXPECT_EQ(funnel[1]["completed"], 2);
    EXPECT_EQ(funnel[2]["step"], "merge");
    EXPECT_EQ(funnel[2]["completed"], 1);
    // Days of the events, not of their arrival.
    EXPECT_EQ(r["dailyActive"][0]["day"], "2026-01-01");
    // Players 1 and 2 have four events each on day 0, so this counts distinct players, 2, and not
    // the 8 events.
    EXPECT_EQ(r["dailyActive"][0]["players"], 2);
}

TEST_F(Report, BattlesCurrenciesAndTheShop) {
    ThreePlayers();
    auto r = BuildReport(Options());
    auto leagues = r["battlesByLeague"];
    ASSERT_EQ(leagues.size(), 2u);
    // By the rating the battle began at: 0, 0 and 335, 320.
    EXPECT_EQ(leagues[0]["league"], "Mud League");
    EXPECT_EQ(leagues[0]["battles"], 2);
    EXPECT_EQ(leagues[0]["win"], 1);
    // The mean of player 1's 100 and player 3's 200.
    EXPECT_DOUBLE_EQ(leagues[0]["meanDuration"].get<double>(), 150.0);
    EXPECT_EQ(leagues[1]["league"], "Straw League");
    EXPECT_EQ(leagues[1]["lose"], 1);
    EXPECT_EQ(leagues[1]["draw"], 1);
    auto flows = r["currencyFlows"];
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0]["currency"], "currency_soft_core");
    // 30 from player 1 and 20 from player 3 add up under their shared source.
    EXPECT_EQ(flows[0]["sources"]["fight"], 50);
    EXPECT_EQ(flows[0]["sinks"]["upgrade_Tank"], 40);
    EXPECT_EQ(r["heroCardIncome"][0]["hero"], "Giant");
    ASSERT_EQ(r["shopPurchases"].size(), 1u);
    EXPECT_EQ(r["shopPurchases"][0]["purchases"], 2);
    EXPECT_EQ(r["repeatedEventIds"], 0);
    EXPECT_EQ(r["eventCounts"]["fight_end"], 4);
    // An event of the game that never arrived is listed as 0, so the gap shows.
    EXPECT_EQ(r["eventCounts"].size(), 9u);
    EXPECT_EQ(r["eventCounts"]["buildings"], 0);
}

TEST_F(Report, SinceLeavesOutEarlierDaysAndABadDayIsRefused) {
    ThreePlayers();
    auto o = Options();
    // This is day 2, the only day player 3 played, so a count of three shows that the since day
    // itself is included.
    o.since = "2026-01-03";
    auto r = BuildReport(o);
    EXPECT_EQ(r["players"], 3) << "player 3 played on day 2, players 1 and 2 later";
    // A month 13, a day February does not have, a word, and a date without zero padding.
    for (const char* bad : {"2026-13-01", "2026-02-30", "yesterday", "2026-1-1"}) {
        o.since = bad;
        EXPECT_THROW(BuildReport(o), std::runtime_error) << bad;
    }
}

TEST_F(Report, ThePageShowsItsChartsInABrowser) {
    ThreePlayers();
    // A step name from a device is text on the page, never markup.
    Step(3, 2, 4, "<script>alert(1)</script>");
    auto page = dir_ / "report.html";
    // The temporary stream closes at the end of this statement, so the page is fully written
    // before it is read back.
    std::ofstream(page) << ReportHtml(BuildReport(Options()));
    std::string html;
    {
        std::ifstream in(page);
        html.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert"), std::string::npos);
    EXPECT_EQ(html.find("http://"), html.find("http://www.w3.org/2000/svg")) << "nothing from outside";

    // Setting the variable to 1 turns an absent browser from a skip into a failure, so a run that
    // must cover the page cannot pass without it.
    const bool required =
        std::getenv("QB_REQUIRE_CHROMIUM") && std::string(std::getenv("QB_REQUIRE_CHROMIUM")) == "1";
    if (std::system("command -v chromium > /dev/null 2>&1") != 0) {
        if (required) FAIL() << "chromium is not installed (scripts/setup.sh installs it)";
        GTEST_SKIP() << "chromium is not installed: the page is not opened in a browser (scripts/setup.sh "
                        "installs it)";
    }
    // The profile lives in the test's directory and goes with it. The virtual time budget lets the
    // page's scripts run before --dump-dom prints the resulting document.
    std::string cmd =
        "chromium --headless --no-sandbox --disable-gpu --user-data-dir=" + (dir_ / "profile").string() +
        " --virtual-time-budget=2000 --dump-dom file://" + page.string() + " 2>/dev/null";
    std::string dom;
    // If the pipe cannot be opened, dom stays empty and the checks below fail.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) dom.append(buf.data(), n);
        pclose(p);
    }
    // The page marks each chart the browser laid out with a size.
    EXPECT_NE(dom.find("data-charts-drawn=\"3\""), std::string::npos) << dom.substr(0, 400);
    for (const char* chart : {"id=\"retention\"", "id=\"funnel\"", "id=\"flows\""})
        EXPECT_NE(dom.find(chart), std::string::npos);
}

}  // namespace
}  // namespace qb::server
