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

#include "json_client.h"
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
        int rc = Script("up --no-fsync --no-rate-limits --server " QB_TEST_BINARY_DIR "/quillbarrow-server");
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
    // Ties on purpose: equal scores keep the older account first, on every instance alike.
    const int scores[] = {50, 70, 50, 90, 70, 50};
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

}  // namespace
}  // namespace qb::server::testing
