// Redis failing under a running service, on PostgreSQL: a Redis of the test's own that it stalls,
// kills, empties and restarts. Only the leaderboards may notice; saves and sign-ins go on, and the
// boards come back from the database, which is the truth.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "json_client.h"
#include "raw_http.h"
#include "server/backend_server.h"
#include "server/metrics.h"
#include "server/postgres_storage.h"
#include "shared_services.h"
#include "support/test_files.h"

namespace qb::server::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// True once Redis answers commands: it listens while it still loads its file, and answers
// LOADING until it is done.
bool Answers(int port) {
    RawConnection c(port, 1);
    if (!c.Ok() || !c.Send("PING\r\n")) return false;
    char reply[8] = {};
    return ::recv(c.Fd(), reply, 5, MSG_WAITALL) == 5 && std::string(reply, 5) == "+PONG";
}

// A port nobody listens on, below the range the kernel hands out to outgoing connections and to
// servers that bind port 0, so no other test takes it between the restarts of this Redis.
int FreePort() {
    static std::mt19937 rng(static_cast<unsigned>(::getpid()));
    for (;;) {
        int port = 10000 + static_cast<int>(rng() % 20000);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (free) return port;
    }
}

// A redis-server child on loopback, its data (an append-only file) in a folder of the test.
class PrivateRedis {
public:
    explicit PrivateRedis(fs::path dir) : dir_(std::move(dir)), port_(FreePort()) {}
    ~PrivateRedis() { Kill(); }

    static bool Installed() { return fs::exists("/usr/bin/redis-server"); }
    int Port() const { return port_; }

    // The first start moves to another port when this one was taken meanwhile (by another test's
    // Redis, say, which would then answer in place of ours); a restart keeps its port.
    void Start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (Launch()) return;
            if (started_once_) {
                ADD_FAILURE() << "Redis did not start again on port " << port_;
                return;
            }
            port_ = FreePort();
        }
    }

private:
    bool Launch() {
        fs::create_directories(dir_);
        pid_ = ::fork();
        if (pid_ == 0) {
            std::string port = std::to_string(port_);
            ::execl("/usr/bin/redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
                    "--save", "", "--appendonly", "yes", "--dir", dir_.c_str(), "--logfile",
                    (dir_ / "redis.log").c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 400 && !Answers(port_); ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {  // ours ended: the port was taken
                pid_ = 0;
                return false;
            }
            std::this_thread::sleep_for(25ms);
        }
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_ || !Ours()) {
            Kill();
            return false;
        }
        started_once_ = true;
        return true;
    }

    // The Redis on the port is the one working in this test's folder.
    bool Ours() const {
        RawConnection c(port_, 1);
        if (!c.Ok() || !c.Send("CONFIG GET dir\r\n")) return false;
        std::string reply(4096, '\0');
        ssize_t n = ::recv(c.Fd(), reply.data(), reply.size(), 0);
        return n > 0 && reply.find(fs::canonical(dir_).string()) != std::string::npos;
    }

public:
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // Shuts down as an operator's restart does: what it holds is written to its file first.
    void Shutdown() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    void Forget() { fs::remove_all(dir_); }
    void Pause() { ::kill(pid_, SIGSTOP); }
    void Resume() { ::kill(pid_, SIGCONT); }

private:
    fs::path dir_;
    int port_;
    pid_t pid_ = 0;
    bool started_once_ = false;
};

struct Player {
    std::string id, access, ticket;
};

class RedisFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        if (!PrivateRedis::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh)";
        std::string why;
        services_ = SharedServices::Load(why);
        if (!services_) GTEST_SKIP() << why;
        database_ = services_->CreateDatabase();
        redis_ = std::make_unique<PrivateRedis>(dir_.path() / "redis");
    }
    void TearDown() override {
        server_.reset();
        redis_.reset();
        if (services_) services_->DropDatabase(database_);
    }

    void StartServer() {
        ServerOptions options;
        options.postgres_url = services_->ServerUrl() + "/" + database_;
        options.redis_address = "127.0.0.1:" + std::to_string(redis_->Port());
        options.threads = 16;
        options.http.address_rate = 0;
        options.clients.signup_rate = 0;
        options.clients.account_rate = 0;
        server_ = std::make_unique<BackendServer>(options);
        server_->Start();
    }

    JsonClient Client() { return JsonClient(server_->Port()); }

    Player NewPlayer(int score) {
        JsonClient c = Client();
        auto r = c.Post("/v1/auth/anonymous", json::object());
        EXPECT_EQ(r.status, 200) << r.body.dump();
        Player p{r.body.value("player_id", ""), r.body.value("access_token", ""), ""};
        auto login = c.Post("/v1/backend/login", {{"custom_id", p.id}, {"create_account", true}}, p.access);
        EXPECT_EQ(login.status, 200) << login.body.dump();
        p.ticket = login.body.value("session_ticket", "");
        SetScore(p, score);
        return p;
    }

    void SetScore(const Player& p, int score) {
        JsonClient c = Client();
        auto r = c.Post("/v1/backend/statistics",
                        {{"statistics", {{{"name", "PlayerScore"}, {"value", score}}}}}, p.ticket);
        // Committed, so answered as such, whatever Redis does.
        EXPECT_EQ(r.status, 200) << r.body.dump();
    }

    Reply Top(const Player& asker) {
        JsonClient c = Client();
        return c.Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=100", asker.ticket);
    }

    // Waits until the board lists `want` entries; how long that took, or nullopt after `limit`.
    std::optional<std::chrono::milliseconds> UntilBoardHolds(const Player& asker, size_t want,
                                                             std::chrono::seconds limit) {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < limit) {
            auto r = Top(asker);
            if (r.status == 200 && r.body["entries"].size() == want)
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    test::TempDir dir_;
    std::optional<SharedServices> services_;
    std::string database_;
    std::unique_ptr<PrivateRedis> redis_;
    std::unique_ptr<BackendServer> server_;
};

TEST_F(RedisFaultsTest, AStalledRedisStopsOnlyTheRanks) {
    redis_->Start();
    StartServer();
    std::vector<Player> players;
    for (int i = 0; i < 8; ++i) players.push_back(NewPlayer(100 + i));
    ASSERT_TRUE(UntilBoardHolds(players[0], players.size(), 10s));

    // Savers write without pause; many readers ask for the ranks at once, more than there are
    // handler threads.
    std::atomic<bool> stop{false}, stalled{false};
    std::atomic<int> saves_in_stall{0}, saves_failed{0}, slow_rank_answers{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&, w] {
            JsonClient c = Client();
            for (int n = 0; !stop; ++n) {
                auto r = c.Post("/v1/cloud/save", {{"items", {{"Save", {{"n", n}}}}}}, players[w].access);
                if (r.status != 200) ++saves_failed;
                if (stalled && r.status == 200) ++saves_in_stall;
            }
        });
    for (int rd = 0; rd < 24; ++rd)
        threads.emplace_back([&] {
            while (!stop) {
                auto start = std::chrono::steady_clock::now();
                auto r = Top(players[0]);
                if (stalled && std::chrono::steady_clock::now() - start > 1500ms) ++slow_rank_answers;
                if (r.status != 200 && r.status != 503) ADD_FAILURE() << r.status;
                if (r.status == 503) {
                    EXPECT_EQ(r.body["code"], "leaderboard_unavailable");
                }
            }
        });
    std::this_thread::sleep_for(300ms);
    redis_->Pause();
    stalled = true;
    std::this_thread::sleep_for(3s);
    // A score written now commits, and readiness tells what is down.
    SetScore(players[7], 9000);
    JsonClient c = Client();
    auto ready = c.Get("/v1/ready");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body["dependencies"]["redis"]["state"], "down") << ready.body.dump();
    int during = saves_in_stall.load();
    stalled = false;
    redis_->Resume();
    std::this_thread::sleep_for(300ms);
    stop = true;
    for (auto& t : threads) t.join();

    std::printf("[ figure ] %d saves in 3 s of stalled Redis, %d rank reads slower than 1.5 s\n", during,
                slow_rank_answers.load());
    EXPECT_GT(during, 300) << "saves all but stopped while Redis stalled";
    EXPECT_EQ(saves_failed.load(), 0);
    EXPECT_LT(slow_rank_answers.load(), 24) << "rank reads waited on the stalled Redis";
    // Back: the score written during the stall is ranked first.
    auto start = std::chrono::steady_clock::now();
    Reply top;
    do {
        top = Top(players[0]);
        if (top.status == 200 && top.body["entries"].size() == players.size() &&
            top.body["entries"][0]["stat_value"] == 9000)
            break;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() - start < 10s);
    ASSERT_EQ(top.status, 200);
    EXPECT_EQ(top.body["entries"][0]["stat_value"], 9000) << top.body.dump();
    EXPECT_EQ(c.Get("/v1/ready").body["dependencies"]["redis"]["state"], "up");
}

TEST_F(RedisFaultsTest, AnInstanceStartsWithoutRedisAndItsRanksComeBackWithIt) {
    StartServer();  // nothing listens on the Redis port yet
    const int port = redis_->Port();
    Player p = NewPlayer(321);
    Player q = NewPlayer(654);
    JsonClient c = Client();
    EXPECT_EQ(c.Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 5}}}}}}, p.access).status, 200);
    auto top = Top(p);
    EXPECT_EQ(top.status, 503);
    EXPECT_EQ(top.body["code"], "leaderboard_unavailable");

    redis_->Start();
    if (redis_->Port() != port) GTEST_SKIP() << "another program took the Redis port meanwhile";
    auto took = UntilBoardHolds(p, 2, 60s);
    ASSERT_TRUE(took) << "the scores written without Redis never reached it";
    std::printf("[ figure ] ranks back %lld ms after Redis came up\n", static_cast<long long>(took->count()));
    top = Top(p);
    EXPECT_EQ(top.body["entries"][0]["stat_value"], 654);
    EXPECT_EQ(top.body["entries"][1]["stat_value"], 321);
}

TEST_F(RedisFaultsTest, RestartsAndLossesOfRedisAreRepairedFromTheDatabase) {
    redis_->Start();
    StartServer();
    std::vector<Player> players;
    for (int i = 0; i < 10; ++i) players.push_back(NewPlayer(10 * i));
    ASSERT_TRUE(UntilBoardHolds(players[0], players.size(), 10s));
    // Every pooled connection in use once, so the pool holds many.
    {
        std::vector<std::thread> readers;
        for (int i = 0; i < 16; ++i)
            readers.emplace_back([&] {
                for (int k = 0; k < 5; ++k) EXPECT_EQ(Top(players[0]).status, 200);
            });
        for (auto& t : readers) t.join();
    }

    // A restart that keeps the data: no request fails on a connection the old Redis closed.
    redis_->Shutdown();
    redis_->Start();
    for (int i = 0; i < 40; ++i) {
        auto r = Top(players[i % players.size()]);
        ASSERT_EQ(r.status, 200) << "request " << i << " after the restart: " << r.body.dump();
        EXPECT_EQ(r.body["entries"].size(), players.size());
    }

    // A Redis that comes back empty, and a score written while it was gone.
    redis_->Kill();
    redis_->Forget();
    SetScore(players[0], 5000);
    redis_->Start();
    auto took = UntilBoardHolds(players[1], players.size(), 60s);
    ASSERT_TRUE(took) << "the boards were not refilled";
    std::printf("[ figure ] boards refilled %lld ms after an empty Redis came up\n",
                static_cast<long long>(took->count()));
    auto top = Top(players[1]);
    EXPECT_EQ(top.body["entries"][0]["stat_value"], 5000);
    EXPECT_EQ(top.body["entries"][1]["stat_value"], 90);
}

TEST_F(RedisFaultsTest, AScoreCommittedButNeverRankedIsRankedWithinAMinute) {
    redis_->Start();
    StartServer();
    std::vector<Player> players;
    for (int i = 0; i < 3; ++i) players.push_back(NewPlayer(10 + i));
    ASSERT_TRUE(UntilBoardHolds(players[0], players.size(), 10s));

    // A score committed in the database whose request then failed (its answer a 503), so its
    // rank was never written: the storage call as that request made it, and the failure counted
    // as the request's handler counts it.
    PostgresStorage storage(services_->ServerUrl() + "/" + database_, 2);
    auto account = storage.FindAccountByPlayerId(players[0].id);
    ASSERT_TRUE(account);
    storage.SetStatistics(*account, {{"PlayerScore", 7777}});
    Metrics::Global().CountStorageError();

    auto start = std::chrono::steady_clock::now();
    Reply top;
    while (std::chrono::steady_clock::now() - start < 60s) {
        top = Top(players[1]);
        if (top.status == 200 && !top.body["entries"].empty() && top.body["entries"][0]["stat_value"] == 7777)
            break;
        std::this_thread::sleep_for(200ms);
    }
    std::printf("[ figure ] the unranked score was ranked %lld ms later\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    ASSERT_EQ(top.status, 200);
    EXPECT_EQ(top.body["entries"][0]["stat_value"], 7777) << top.body.dump();
}

}  // namespace
}  // namespace qb::server::testing
