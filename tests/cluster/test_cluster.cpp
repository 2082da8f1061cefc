// The cluster as an operator runs it: scripts/cluster.sh brings up PostgreSQL, Redis, three server
// instances and HAProxy with TLS; whatever instance or proxy a player reaches, it sees the same
// data and the same ranks, and an instance killed mid-write loses nothing it acknowledged.
#include <gtest/gtest.h>
#include <httplib.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "json_client.h"
#include "raw_http.h"
#include "shared_services.h"

namespace qb::server::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One client connection, plain to an instance or TLS to the proxy (checked against the cluster's
// own certificate).
class Client : public JsonClient {
public:
    explicit Client(int port) : JsonClient(port) { Configure(); }
    Client(int port, const std::string& ca) : JsonClient(port, ca) { Configure(); }

    void KeepAlive() { http().set_keep_alive(true); }
    Reply GetWithHeaders(const std::string& path, const httplib::Headers& headers) {
        auto r = http().Get(path.c_str(), headers);
        if (!r) return {-1, json()};
        return {r->status, json::parse(r->body, nullptr, false)};
    }

private:
    void Configure() {
        http().set_connection_timeout(5);
        http().set_read_timeout(10);
    }
};

struct Player {
    std::string player_id, access, ticket;
};

bool Running(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    // A zombie has stopped; it only waits for its parent to read its status.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

pid_t ReadPid(const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A write to an instance that was just killed must fail the request, not end the test.
        ::signal(SIGPIPE, SIG_IGN);
        // In the build tree, one folder per test, where ctest's clean-up stops whatever a test that
        // died left running.
        dir_ = fs::path(QB_TEST_BINARY_DIR) / "test-clusters" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Script("down --purge");  // a run before this one may have died half-way
        fs::create_directories(dir_.parent_path());
        int rc = Script(UpArguments() + " --server " QB_TEST_BINARY_DIR "/quillbarrow-server");
        if (rc == 77) GTEST_SKIP() << "PostgreSQL, Redis or HAProxy is not installed (scripts/setup.sh)";
        ASSERT_EQ(rc, 0) << "cluster.sh up failed; logs in " << dir_;
        up_ = true;
        std::ifstream env(dir_ / "cluster.env");
        std::string line;
        while (std::getline(env, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
            settings_[line.substr(0, eq)] = value;
        }
        std::istringstream ports(settings_["QB_SERVER_PORTS"]);
        for (int p; ports >> p;) instance_ports_.push_back(p);
        ASSERT_EQ(instance_ports_.size(), 3u);
        const std::string& proxy = settings_["QB_PROXY_URL"];
        proxy_port_ = std::stoi(proxy.substr(proxy.rfind(':') + 1));

        for (const auto& entry : fs::directory_iterator(dir_ / "servers"))
            if (entry.path().extension() == ".pid") pids_.push_back(ReadPid(entry.path()));
        pids_.push_back(ReadPid(dir_ / "redis" / "redis.pid"));
        pids_.push_back(ReadPid(dir_ / "proxy" / "haproxy.pid"));
        fs::path pg_data = fs::is_symlink(dir_ / "pg" / "data") ? fs::read_symlink(dir_ / "pg" / "data")
                                                                : dir_ / "pg" / "data";
        pids_.push_back(ReadPid(pg_data / "postmaster.pid"));
        for (pid_t pid : pids_) ASSERT_TRUE(Running(pid)) << pid;
    }

    // Load runs and most tests lift the per-address limits: every client here is this machine.
    virtual std::string UpArguments() const { return "up --no-fsync --no-rate-limits"; }

    void TearDown() override {
        if (!up_) return;
        EXPECT_EQ(Script("down"), 0);
        // Nothing the cluster started is left running, and status says so.
        for (pid_t pid : pids_) EXPECT_FALSE(Running(pid)) << "pid " << pid << " still runs after down";
        EXPECT_EQ(Script("status"), 3);
        Script("down --purge");
    }

    int Script(const std::string& args) {
        std::string cmd = "bash " QB_TEST_SOURCE_DIR "/scripts/cluster.sh " + args + " --dir " +
                          dir_.string() + " >>" + dir_.string() + ".log 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Client Instance(size_t i) { return Client(instance_ports_.at(i)); }
    Client Proxy() { return Client(proxy_port_, settings_["QB_PROXY_CA"]); }

    static Player SignIn(Client& c, bool backend = false) {
        auto r = c.Post("/v1/auth/anonymous", json::object());
        EXPECT_EQ(r.status, 200) << r.body.dump();
        Player p{r.body.value("player_id", ""), r.body.value("access_token", ""), ""};
        if (backend) {
            auto login =
                c.Post("/v1/backend/login", {{"custom_id", p.player_id}, {"create_account", true}}, p.access);
            EXPECT_EQ(login.status, 200) << login.body.dump();
            p.ticket = login.body.value("session_ticket", "");
        }
        return p;
    }

    static json Load(Client& c, const Player& p) {
        auto r = c.Post("/v1/cloud/load", {{"keys", {"Save"}}}, p.access);
        EXPECT_EQ(r.status, 200) << r.body.dump();
        if (!r.body.contains("items") || !r.body["items"].contains("Save")) return json();
        return json::parse(r.body["items"]["Save"].get<std::string>(), nullptr, false);
    }

    fs::path dir_;
    bool up_ = false;
    std::map<std::string, std::string> settings_;
    std::vector<int> instance_ports_;
    int proxy_port_ = 0;
    std::vector<pid_t> pids_;
};

// PostgreSQL for the tests as `services up` starts it, after a test run that was killed: the
// server died without removing its pid file, and the number in it now belongs to some other
// process. The next `up` clears the stale file and starts; a running server's file is left alone.
class StalePidFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(QB_TEST_BINARY_DIR) / "test-clusters" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Script("down --purge");
        fs::create_directories(dir_.parent_path());
        int rc = Script("up --services-only --no-fsync");
        if (rc == 77) GTEST_SKIP() << "PostgreSQL or Redis is not installed (scripts/setup.sh)";
        ASSERT_EQ(rc, 0) << "cluster.sh up failed; logs in " << dir_;
        data_ = fs::is_symlink(dir_ / "pg" / "data") ? fs::read_symlink(dir_ / "pg" / "data")
                                                     : dir_ / "pg" / "data";
    }
    void TearDown() override { Script("down --purge"); }

    int Script(const std::string& args) {
        std::string cmd = "bash " QB_TEST_SOURCE_DIR "/scripts/cluster.sh " + args + " --dir " +
                          dir_.string() + " >>" + dir_.string() + ".log 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path PidFile() const { return data_ / "postmaster.pid"; }
    // The pid file with its first line (the server's pid) replaced.
    void Rewrite(pid_t pid) {
        std::ifstream in(PidFile());
        std::string first, rest, line;
        std::getline(in, first);
        while (std::getline(in, line)) rest += line + "\n";
        in.close();
        std::ofstream(PidFile()) << pid << "\n" << rest;
    }
    // Every process working in the data folder (the server and its helpers) has ended.
    bool NoServerLeft() const {
        const std::string folder = fs::canonical(data_).string();
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::error_code ec;
            if (fs::read_symlink(e.path() / "cwd", ec).string() == folder) return false;
        }
        return true;
    }

    fs::path dir_, data_;
};

TEST_F(StalePidFile, AKilledServersFileNamingAnotherProcessIsClearedAndTheNextUpStarts) {
    const pid_t server = ReadPid(PidFile());
    ASSERT_TRUE(Running(server));
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    for (int i = 0; i < 600 && !NoServerLeft(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(NoServerLeft()) << "the killed server's helpers did not end";
    Script("down");  // Redis goes too, as a killed run leaves nothing of its own running
    ASSERT_TRUE(fs::exists(PidFile())) << "the killed server left its pid file";

    // Its number now names a live process that is no postgres, then one that has gone. The live
    // one runs as the server's user (postgres when the tests run as root), whose processes
    // PostgreSQL cannot tell from a server of its own.
    const struct passwd* owner = ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
    const pid_t other = ::fork();
    if (other == 0) {
        if (owner && (::setgid(owner->pw_gid) != 0 || ::setuid(owner->pw_uid) != 0)) ::_exit(126);
        ::execlp("sleep", "sleep", "600", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(other, 0);
    for (pid_t stale : {other, pid_t(0x3ffffff)}) {
        SCOPED_TRACE("pid in the file: " + std::to_string(stale));
        Rewrite(stale);
        EXPECT_EQ(Script("up --services-only --no-fsync"), 0) << "logs in " << dir_;
        const pid_t again = ReadPid(PidFile());
        EXPECT_NE(again, stale);
        EXPECT_TRUE(Running(again));
        // Kill it again, as the killed run did.
        if (again > 0 && again != stale) ::kill(again, SIGKILL);
        for (int i = 0; i < 600 && !NoServerLeft(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Script("down");
    }
    EXPECT_TRUE(Running(other)) << "the other process was left alone";
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

TEST_F(StalePidFile, ARunningServersFileIsKept) {
    const pid_t server = ReadPid(PidFile());
    ASSERT_TRUE(Running(server));
    // A second start on the same data folder, its settings file lost: it fails, and the running
    // server and its file stay.
    fs::remove(dir_ / "cluster.env");
    EXPECT_NE(Script("up --services-only --no-fsync"), 0);
    EXPECT_TRUE(Running(server));
    ASSERT_TRUE(fs::exists(PidFile()));
    EXPECT_EQ(ReadPid(PidFile()), server);
}

TEST_F(ClusterTest, ASaveThroughOneInstanceIsReadThroughEveryOtherAndTheProxy) {
    Client first = Instance(0);
    Player p = SignIn(first);
    ASSERT_EQ(first.Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 120}}}}}}, p.access).status, 200);
    for (size_t i = 1; i < 3; ++i) {
        Client other = Instance(i);
        EXPECT_EQ(Load(other, p)["gold"], 120) << "instance " << i;
    }
    Client proxy = Proxy();
    EXPECT_EQ(Load(proxy, p)["gold"], 120);

    // And the other way: through the proxy (whichever instance it picks), read back everywhere.
    ASSERT_EQ(proxy.Post("/v1/cloud/save", {{"items", {{"Save", {{"gold", 7}}}}}}, p.access).status, 200);
    for (size_t i = 0; i < 3; ++i) {
        Client c = Instance(i);
        EXPECT_EQ(Load(c, p)["gold"], 7) << "instance " << i;
    }
    // A plain-HTTP client at the proxy's TLS port gets no service.
    Client plain(proxy_port_);
    EXPECT_NE(plain.Get("/v1/time").status, 200);
}

TEST_F(ClusterTest, AScoreHasTheSameRankThroughEveryInstance) {
    // Ties on purpose: equal scores keep the older account first, on every instance alike. Each is
    // what a new player's first fight can give (the instances check ratings against the leagues).
    const int scores[] = {10, 20, 10, 30, 20, 10};
    std::vector<Player> players;
    for (size_t i = 0; i < std::size(scores); ++i) {
        Client signup = Instance(i % 3);
        players.push_back(SignIn(signup, true));
        Client writer = Instance((i + 1) % 3);
        auto r = writer.Post("/v1/backend/statistics",
                             {{"statistics", {{{"name", "PlayerScore"}, {"value", scores[i]}}}}},
                             players.back().ticket);
        ASSERT_EQ(r.status, 200) << r.body.dump();
    }
    const std::vector<size_t> expected_order = {3, 1, 4, 0, 2, 5};
    json first_top;
    for (size_t i = 0; i < 3; ++i) {
        Client c = Instance(i);
        auto top = c.Get("/v1/backend/leaderboard?statistic=PlayerScore&start=0&count=10", players[0].ticket);
        ASSERT_EQ(top.status, 200);
        ASSERT_EQ(top.body["entries"].size(), players.size());
        for (size_t pos = 0; pos < expected_order.size(); ++pos) {
            EXPECT_EQ(top.body["entries"][pos]["position"], pos);
            EXPECT_EQ(top.body["entries"][pos]["stat_value"], scores[expected_order[pos]]);
        }
        if (i == 0)
            first_top = top.body["entries"];
        else
            EXPECT_EQ(top.body["entries"], first_top) << "instance " << i;
        for (size_t k = 0; k < players.size(); ++k) {
            auto around =
                c.Get("/v1/backend/leaderboard/around?statistic=PlayerScore&count=1", players[k].ticket);
            ASSERT_EQ(around.status, 200);
            ASSERT_EQ(around.body["entries"].size(), 1u);
            size_t want = std::find(expected_order.begin(), expected_order.end(), k) - expected_order.begin();
            EXPECT_EQ(around.body["entries"][0]["position"], want) << "player " << k << " on instance " << i;
        }
    }
}

TEST_F(ClusterTest, KillingAnInstanceDuringWritesLosesNoAcknowledgedWrite) {
    constexpr int kWriters = 6;
    std::vector<Player> players;
    {
        Client c = Instance(0);
        for (int i = 0; i < kWriters; ++i) players.push_back(SignIn(c));
    }
    std::vector<int> acked(kWriters, -1), attempted(kWriters, -1), acked_after_kill(kWriters, 0);
    std::atomic<bool> killed{false}, stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            // Half write through the proxy, half straight to the instances in turn.
            std::vector<Client> routes;
            if (w % 2 == 0)
                routes.push_back(Proxy());
            else
                for (size_t i = 0; i < 3; ++i) routes.push_back(Instance(i));
            for (int n = 0; !stop; ++n) {
                attempted[w] = n;
                Client& c = routes[static_cast<size_t>(n) % routes.size()];
                if (c.Post("/v1/cloud/save", {{"items", {{"Save", {{"n", n}}}}}}, players[w].access).status ==
                    200) {
                    acked[w] = n;
                    if (killed) ++acked_after_kill[w];
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    pid_t victim = ReadPid(dir_ / "servers" / "server-2.pid");
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    killed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    stop = true;
    for (auto& t : writers) t.join();

    for (int w = 0; w < kWriters; ++w) {
        ASSERT_GE(acked[w], 0) << "writer " << w << " never got a save through";
        EXPECT_GT(acked_after_kill[w], 0) << "writer " << w << " stopped getting through after the kill";
        for (size_t i : {0u, 2u}) {
            Client survivor = Instance(i);
            json save = Load(survivor, players[w]);
            // The last acknowledged save or a later one whose answer was lost with the instance.
            ASSERT_TRUE(save.is_object()) << "writer " << w;
            EXPECT_GE(save["n"].get<int>(), acked[w]) << "writer " << w << " via instance " << i;
            EXPECT_LE(save["n"].get<int>(), attempted[w]);
        }
    }
}

// ---- the door ----

TEST_F(ClusterTest, AKilledInstanceIsBackWithinTwoSeconds) {
    const fs::path pid_file = dir_ / "servers" / "server-1.pid";
    // An instance that has served a while: runit holds back a second before it restarts one that
    // ended within a second of its start, so a crash at start does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const pid_t victim = ReadPid(pid_file);
    ASSERT_TRUE(Running(victim));
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    auto killed = std::chrono::steady_clock::now();
    int status = -1;
    while (std::chrono::steady_clock::now() - killed < std::chrono::seconds(5)) {
        Client c = Instance(0);
        status = c.Get("/v1/time").status;
        if (status == 200 && ReadPid(pid_file) != victim) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    std::printf("[ figure ] a killed instance answered again after %lld ms\n",
                static_cast<long long>(took.count()));
    EXPECT_EQ(status, 200);
    EXPECT_LT(took, std::chrono::seconds(2));
    const pid_t again = ReadPid(pid_file);
    EXPECT_NE(again, victim);
    EXPECT_TRUE(Running(again));
    pids_.push_back(again);  // down must stop the new one too
}

TEST_F(ClusterTest, TlsWithoutForwardSecrecyOrBelowVersionOnePointTwoIsRefused) {
    auto handshake = [&](const std::string& options) {
        std::string cmd = "timeout 20 openssl s_client -connect 127.0.0.1:" + std::to_string(proxy_port_) +
                          " " + options + " </dev/null >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (!handshake("-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256")) GTEST_SKIP() << "no openssl client here";
    EXPECT_TRUE(handshake("-tls1_3"));
    EXPECT_TRUE(handshake("-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305"));
    for (const char* weak : {"AES128-SHA", "AES256-GCM-SHA384", "AES128-GCM-SHA256", "DHE-RSA-AES128-SHA",
                             "ECDHE-RSA-AES128-SHA"})
        EXPECT_FALSE(handshake(std::string("-tls1_2 -cipher ") + weak + "@SECLEVEL=0")) << weak;
    EXPECT_FALSE(handshake("-tls1_1 -cipher DEFAULT@SECLEVEL=0"));
}

// The cluster with the limits an operator runs it with.
class GuardedClusterTest : public ClusterTest {
protected:
    std::string UpArguments() const override { return "up --no-fsync"; }
};

// A TLS client of our own that can send a request a byte at a time, from a chosen local address.
class TlsConnection {
public:
    TlsConnection(int port, const char* source) : raw_(port, 2, source) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!raw_.Ok() || !ctx_) return;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, raw_.Fd());
        ok_ = SSL_connect(ssl_) == 1;
    }
    ~TlsConnection() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
    }
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    bool Ok() const { return ok_; }
    bool Send(const std::string& bytes) {
        return ok_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
                          static_cast<int>(bytes.size());
    }
    // True once the proxy has given up on this connection: it answered (408) or closed it. Waits at
    // most the connection's read timeout for that.
    bool GivenUp() {
        char buffer[512];
        int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) return true;
        int error = SSL_get_error(ssl_, n);
        ERR_clear_error();
        return error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno != EAGAIN);
    }

private:
    RawConnection raw_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    bool ok_ = false;
};

TEST_F(GuardedClusterTest, AnIdleFloodAndASlowTrickleFromOneAddressLeaveOtherClientsServed) {
    // 127.0.0.2 opens more idle connections than the whole door once held; 127.0.0.3 trickles
    // requests over TLS, a byte a second.
    std::vector<RawConnection> flood;
    flood.reserve(4100);
    for (int i = 0; i < 4100; ++i) flood.emplace_back(proxy_port_, 2, "127.0.0.2");
    std::vector<std::unique_ptr<TlsConnection>> trickle;
    for (int i = 0; i < 20; ++i) {
        trickle.push_back(std::make_unique<TlsConnection>(proxy_port_, "127.0.0.3"));
        ASSERT_TRUE(trickle.back()->Ok()) << "trickle " << i;
        ASSERT_TRUE(trickle.back()->Send("GET /v1/time HTTP/1.1\r\nHost: x\r\n"));
    }

    // Another client is served at once, again and again while the trickle goes on.
    auto trickle_start = std::chrono::steady_clock::now();
    std::vector<bool> given_up(trickle.size(), false);
    for (int second = 0; second < 8; ++second) {
        auto start = std::chrono::steady_clock::now();
        Client other = Proxy();
        EXPECT_EQ(other.Get("/v1/time").status, 200) << "second " << second;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "second " << second;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        for (size_t i = 0; i < trickle.size(); ++i)
            if (!given_up[i] && !trickle[i]->Send("X")) given_up[i] = true;
    }
    // The trickling requests were cut off at the proxy's request deadline, however often a byte
    // came. (GivenUp waits up to 2 s for the proxy's answer or close.)
    for (size_t i = 0; i < trickle.size(); ++i)
        EXPECT_TRUE(given_up[i] || trickle[i]->GivenUp())
            << "trickle " << i << " still open after "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                trickle_start)
                   .count()
            << " s";
    // The flood was turned away past its share at once.
    size_t closed = 0;
    for (auto& c : flood) closed += !c.Ok() || c.ClosedNow() ? 1 : 0;
    EXPECT_GE(closed, 3800u);
}

TEST_F(GuardedClusterTest, RequestRatesCountAtTheProxyAcrossInstancesAndNoHeaderEscapesThem) {
    Client c = Proxy();
    c.KeepAlive();
    int limited = 0, served = 0, dropped = 0;
    for (int i = 0; i < 2000; ++i) {
        // A forwarded-for header of the client's own choosing changes nothing.
        httplib::Headers spoof{{"X-Forwarded-For", "198.51.100." + std::to_string(i % 250)}};
        auto r = c.GetWithHeaders("/v1/time", spoof);
        if (r.status == 429) ++limited;
        if (r.status == 200) ++served;
        // Past its rate of new connections too, a client is turned away at the door.
        if (r.status == -1) ++dropped;
    }
    std::printf(
        "[ figure ] 2000 requests from one address through 3 instances: %d served, %d limited (429), %d "
        "turned "
        "away at connect\n",
        served, limited, dropped);
    // The proxy's table counts for all three instances together: about 1000 in 10 s.
    EXPECT_LE(served, 1100);
    EXPECT_GE(limited, 1);
    EXPECT_EQ(served + limited + dropped, 2000);
    // The operators' pages are not served to the world.
    Client fresh = Proxy();
    EXPECT_EQ(fresh.Get("/metrics").status == 200, false);
}

TEST_F(GuardedClusterTest, SignUpsAndOneAccountsRequestsAreCountedOnceForEveryInstance) {
    // One account's token through the proxy, whichever instance serves each request.
    Client direct = Instance(0);
    Player p = SignIn(direct);
    Client c = Proxy();
    c.KeepAlive();
    int served = 0, limited = 0;
    for (int i = 0; i < 400; ++i) {
        auto r = c.Get("/v1/account", p.access);
        if (r.status == 200) ++served;
        if (r.status == 429) {
            ++limited;
            EXPECT_EQ(r.body.value("code", ""), "rate_limited");
        }
    }
    std::printf("[ figure ] 400 requests of one account through 3 instances: %d served, %d limited\n", served,
                limited);
    EXPECT_LE(served, 210);
    EXPECT_GE(limited, 150);

    // New accounts from one address: the same few a minute, however many instances there are.
    int made = 0;
    for (int i = 0; i < 100; ++i) made += c.Post("/v1/auth/anonymous", json::object()).status == 200 ? 1 : 0;
    std::printf("[ figure ] 100 sign-ups from one address through 3 instances: %d made\n", made);
    EXPECT_LE(made, 62);
    EXPECT_GE(made, 1);
}

}  // namespace
}  // namespace qb::server::testing
