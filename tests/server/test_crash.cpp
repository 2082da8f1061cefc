// A server killed without warning must still hold every write it acknowledged: the answer goes
// out only after the commit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server_fixture.h"

namespace qb::server::testing {
namespace {

TEST(CrashTest, KilledServerKeepsEveryAcknowledgedWrite) {
    // The process id keeps test runs at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("qb_crash_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string db = (dir / "services.db").string();

    // The child picks its port only once it is running, so it sends the number back through this
    // pipe.
    int ports[2];
    ASSERT_EQ(pipe(ports), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ports[0]);
        ServerOptions options;
        options.db_path = db;
        options.threads = 8;
        BackendServer server(options);
        int port = server.Start();
        // _exit leaves the child without running the test framework's exit handlers a second time.
        if (write(ports[1], &port, sizeof port) != sizeof port) _exit(3);
        // pause returns after a handled signal, hence the loop: the child must never fall through
        // into the parent's half of the test.
        for (;;) pause();
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // instead of blocking.
    close(ports[1]);
    int port = 0;
    ASSERT_EQ(read(ports[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(ports[0]);

    std::vector<Player> players(8);
    std::vector<int> acked(players.size(), -1);
    {
        Api api(port);
        for (auto& p : players) {
            auto r = api.Post("/v1/auth/anonymous", json::object());
            ASSERT_EQ(r.status, 200);
            p.player_id = r.body["player_id"];
            p.access = r.body["access_token"];
        }
        std::vector<std::thread> writers;
        for (size_t i = 0; i < players.size(); ++i) {
            writers.emplace_back([&, i] {
                Api mine(port);
                for (int n = 0; n < 30; ++n)
                    if (mine.Post("/v1/cloud/save", {{"items", {{"Save", {{"n", n}}}}}}, players[i].access)
                            .status == 200)
                        acked[i] = n;
            });
        }
        for (auto& w : writers) w.join();
    }
    // SIGKILL cannot be caught, so no shutdown code gets to flush anything.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting ensures that the old process is gone before another server opens the same database.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    ServerOptions options;
    options.db_path = db;
    options.threads = 4;
    BackendServer reopened(options);
    Api api(reopened.Start());
    for (size_t i = 0; i < players.size(); ++i) {
        // Each writer sends n from 0 to 29, so 29 means its last save was acknowledged.
        ASSERT_EQ(acked[i], 29);
        auto r = api.Post("/v1/cloud/load", {{"keys", {"Save"}}}, players[i].access);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(json::parse(r.body["items"]["Save"].get<std::string>())["n"], acked[i]);
    }
    // The server stops before its database directory is removed.
    reopened.Stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb::server::testing
