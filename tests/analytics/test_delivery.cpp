// Events on their way to the backend's intake: kept while it cannot be reached and delivered
// once, in order, when it can; a repeated delivery stored once; the queue's cap; a game killed
// with events undelivered hands them over at its next start.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "analytics/analytics.h"
#include "analytics/services_analytic.h"
#include "online/online_fixture.h"

namespace qb::online::testing {
namespace {

using analytics::ServicesAnalytic;

// The game's intake, with a switch that makes it unreachable.
struct SwitchableIntake : analytics::IAnalyticsIntake {
    SwitchableIntake(bool* down, GameServices* services)
        : down(down), real([services] { return services; }) {}
    bool Ready() const override { return real.Ready(); }
    Task<HttpReply> Consents() override {
        if (*down) co_return HttpReply{0, nullptr, "connection refused"};
        co_return co_await real.Consents();
    }
    Task<HttpReply> Record(nlohmann::json body) override {
        if (*down) co_return HttpReply{0, nullptr, "connection refused"};
        co_return co_await real.Record(std::move(body));
    }
    bool* down;
    analytics::GameServicesIntake real;
};

// The stored events of the database: (client id, income amount) in the order stored.
std::vector<std::pair<std::string, int64_t>> StoredEvents(const std::filesystem::path& db,
                                                          const char* name = nullptr) {
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT COALESCE(event_id, ''), params FROM analytics_events";
    if (name) sql += " WHERE name = '" + std::string(name) + "'";
    sql += " ORDER BY id";
    EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    std::vector<std::pair<std::string, int64_t>> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto params = nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        int64_t amount = params.contains("amount") ? params["amount"]["value"].get<int64_t>() : 0;
        out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), amount});
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

class Delivery : public OnlineTest {
protected:
    // `services`: whose intake the events go to (none: the game is offline).
    std::unique_ptr<ServicesAnalytic> Provider(bool* down, GameServices* services = nullptr,
                                               size_t cap = 10000) {
        analytics::ServicesAnalyticOptions o;
        o.outboxFile = dir_ / "outbox.jsonl";
        o.maxQueued = cap;
        o.batch = 3;  // several requests for a handful of events
        o.retryMin = 0.01;
        o.retryMax = 0.05;
        auto p = std::make_unique<ServicesAnalytic>(std::make_unique<SwitchableIntake>(down, services), o);
        p->Initialize();
        return p;
    }
    void Raise(ServicesAnalytic& p, int amount) {
        p.SendIncomeEvent(
            analytics::Normalize(analytics::IncomeEvent({"currency_soft_core", amount, "fight"})));
    }
    void Pump(GameServices& s, ServicesAnalytic& p, const std::function<bool()>& done) {
        RunUntil(s, [&] {
            p.Pump();
            return done();
        });
    }
};

TEST_F(Delivery, EventsRaisedWhileTheBackendIsDownArriveOnceInOrderWhenItIsBack) {
    GameServices& s = NewDevice("a");
    Run(s, s.Initialization());
    bool down = true;
    auto p = Provider(&down, &s);
    for (int i = 1; i <= 7; ++i) Raise(*p, i);
    // Down: every try fails, nothing is lost.
    Settle(s, 50);
    for (int i = 0; i < 50; ++i) p->Pump(), Settle(s, 1);
    EXPECT_EQ(p->pendingCount(), 7u);
    EXPECT_TRUE(StoredEvents(dir_ / "services.db").empty());

    down = false;
    Pump(s, *p, [&] { return p->pendingCount() == 0 && !p->delivering(); });
    auto stored = StoredEvents(dir_ / "services.db");
    ASSERT_EQ(stored.size(), 7u);
    std::set<std::string> ids;
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].second, int64_t(i + 1)) << "in the order raised";
        ids.insert(stored[i].first);
    }
    EXPECT_EQ(ids.size(), 7u) << "each with its own id";
    EXPECT_EQ(p->delivered(), 7);
}

TEST_F(Delivery, ARepeatedDeliveryIsStoredOnce) {
    GameServices& s = NewDevice("a");
    Run(s, s.Initialization());
    bool down = false;
    auto p = Provider(&down, &s);
    for (int i = 1; i <= 3; ++i) Raise(*p, i);
    // The same batch twice, as a retry after a lost answer sends it.
    auto body = ServicesAnalytic::Body(p->outbox().pending(), 3);
    analytics::GameServicesIntake intake([&s] { return &s; });
    HttpReply first = Run(s, intake.Record(body));
    HttpReply again = Run(s, intake.Record(body));
    ASSERT_TRUE(first.Ok()) << first.body;
    ASSERT_TRUE(again.Ok()) << again.body;
    EXPECT_EQ(first.body["stored"], 3);
    EXPECT_EQ(again.body["stored"], 0);
    EXPECT_EQ(again.body["duplicates"], 3);
    // And the provider's own delivery of the same events adds nothing either.
    Pump(s, *p, [&] { return p->pendingCount() == 0 && !p->delivering(); });
    EXPECT_EQ(StoredEvents(dir_ / "services.db").size(), 3u);
    EXPECT_EQ(p->repeatsIgnored(), 3);
}

TEST_F(Delivery, TheQueueKeepsTheNewestUpToItsCapAndCountsWhatItDrops) {
    bool down = true;
    auto p = Provider(&down, nullptr, 4);
    for (int i = 1; i <= 10; ++i) Raise(*p, i);
    EXPECT_EQ(p->pendingCount(), 4u);
    EXPECT_EQ(p->dropped(), 6u);
    // What is on disk is what waits: a new run reads the same four.
    p.reset();
    auto again = Provider(&down, nullptr, 4);
    ASSERT_EQ(again->pendingCount(), 4u);
    EXPECT_EQ(again->outbox().pending().front().params["amount"], 7);
    EXPECT_EQ(again->outbox().pending().back().params["amount"], 10);
}

TEST_F(Delivery, ATornLastLineFromAKilledGameIsSkipped) {
    bool down = true;
    {
        auto p = Provider(&down);
        Raise(*p, 1);
        Raise(*p, 2);
    }
    std::ofstream(dir_ / "outbox.jsonl", std::ios::app) << R"({"id":"abc","name":"inco)";
    auto p = Provider(&down);
    EXPECT_EQ(p->pendingCount(), 2u);
}

// The game itself, killed with events undelivered, then started again with the backend up.
TEST_F(Delivery, EventsOfAGameKilledOfflineArriveOnceAtItsNextStart) {
    const std::string game = QB_TEST_BINARY_DIR "/quillbarrow";
    auto profile = dir_ / "profile";
    std::filesystem::create_directories(profile);
    auto outbox = profile / "analytics" / "outbox.jsonl";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // Nothing listens on port 1: the services are unreachable for the whole run.
        execl(game.c_str(), game.c_str(), "play", "--headless", "--autoplay", "--skip-tutorial", "--services",
              "http://127.0.0.1:1", "--profile-dir", profile.c_str(), "--frames", "100000000",
              (char*)nullptr);
        _exit(127);
    }
    // Until a battle has been reported (its end event waits on disk), then kill -9.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto countLines = [&](const char* needle) {
        std::ifstream in(outbox);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find(needle) != std::string::npos;
        return n;
    };
    while (countLines("\"fight_end\"") < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_GE(countLines("\"fight_end\""), 1) << "no battle ended within the time";

    std::vector<std::string> waiting;
    {
        std::ifstream in(outbox);
        std::string line;
        while (std::getline(in, line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded()) waiting.push_back(j["id"]);
        }
    }
    ASSERT_FALSE(waiting.empty());

    // The next start, with the backend there: a short run, then the end of play hands the rest over.
    std::string cmd = game + " play --headless --skip-tutorial --services " + server_->BaseUrl() +
                      " --profile-dir " + profile.string() + " --frames 300 > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::multiset<std::string> stored;
    for (const auto& [id, amount] : StoredEvents(dir_ / "services.db")) stored.insert(id);
    for (const auto& id : waiting) EXPECT_EQ(stored.count(id), 1u) << id;
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), stored.size()) << "no event twice";
    std::ifstream left(outbox);
    std::string line;
    EXPECT_FALSE(std::getline(left, line)) << "the outbox is empty once delivered";
}

}  // namespace
}  // namespace qb::online::testing
