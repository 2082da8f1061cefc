// Idle and slow connections cost the server a socket each, never a request thread: while thousands
// are held open, a new client is still answered.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "server/http_server.h"
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

class ConnectionHoldTest : public ServerTest {
protected:
    ServerOptions Options() override {
        ServerOptions options = ServerTest::Options();
        options.threads = 4;
        options.http.request_timeout = std::chrono::milliseconds(1500);
        // Every connection here comes from one address; the per-address cap has its own test.
        options.http.max_connections_per_address = 0;
        return options;
    }
};

// How many connections this process can hold, with room for the server's own ends and files.
size_t Affordable(size_t wanted) {
    uint64_t files = RaiseOpenFileLimit();
    return static_cast<size_t>(std::min<uint64_t>(wanted, files > 300 ? (files - 200) / 2 : 0));
}

TEST_F(ConnectionHoldTest, ThousandsOfIdleAndSlowConnectionsLeaveRoomForANewClient) {
    const size_t total = Affordable(3000);
    ASSERT_GT(total, 150u) << "the open-file limit is too low for this test";
    const size_t idle_count = total * 2 / 3;
    int port = server_->Port();

    std::vector<RawConnection> held;
    held.reserve(idle_count + 200);
    for (size_t i = 0; i < idle_count; ++i) {
        held.emplace_back(port);
        ASSERT_TRUE(held.back().Ok()) << "connection " << i;
    }
    // Slow senders: each has begun a request and sends a header line now and then.
    const size_t slow_count = total - idle_count;
    std::vector<RawConnection> slow;
    for (size_t i = 0; i < slow_count; ++i) {
        slow.emplace_back(port);
        ASSERT_TRUE(slow.back().Ok());
        slow.back().Send("GET /v1/time HTTP/1.1\r\nHost: x\r\n");
    }
    auto until = [&](size_t n) {
        for (int i = 0; i < 200 && server_->OpenConnections() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server_->OpenConnections();
    };
    EXPECT_GE(until(idle_count + slow_count), idle_count + slow_count);

    std::vector<double> ms;
    for (int probe = 0; probe < 200; ++probe) {
        if (probe % 20 == 0)
            for (auto& s : slow) s.Send("X-Slow: still here\r\n");
        auto start = std::chrono::steady_clock::now();
        std::string answer = Exchange(port, "GET /v1/time HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ASSERT_EQ(RawConnection::Status(answer), 200) << "probe " << probe;
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "[ figure ] %zu idle + %zu slow connections held: new-client /v1/time p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms\n",
        idle_count, slow_count, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());

    // A trickling request is cut off at its deadline however often it sends a byte; the idle ones
    // (which have not begun a request) are still open.
    for (auto& s : slow) EXPECT_TRUE(s.ClosedByPeer());
    EXPECT_GE(server_->OpenConnections(), idle_count);
}

}  // namespace
}  // namespace qb::server::testing
