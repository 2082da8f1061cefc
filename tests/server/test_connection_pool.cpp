// The pool every database and cache client of the server leases its connections from.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "server/connection_pool.h"

namespace qb::server {
namespace {

struct FakeConnection {
    int serial = 0;
    bool broken = false;
};

struct Opener {
    std::atomic<int> opened{0};
    std::atomic<int> failures_left{0};
    std::unique_ptr<FakeConnection> operator()() {
        if (failures_left > 0) {
            --failures_left;
            throw std::runtime_error("cannot connect");
        }
        return std::make_unique<FakeConnection>(FakeConnection{++opened});
    }
};

using Pool = ConnectionPool<FakeConnection>;

TEST(ConnectionPoolTest, AReturnedConnectionServesTheNextLease) {
    Opener opener;
    Pool pool(4, [&] { return opener(); });
    int first = 0;
    {
        Pool::Lease lease(pool);
        first = lease->serial;
    }
    Pool::Lease again(pool);
    EXPECT_EQ(again->serial, first);
    EXPECT_EQ(opener.opened, 1);
}

TEST(ConnectionPoolTest, LeasesHeldTogetherEachHaveTheirOwnConnection) {
    Opener opener;
    Pool pool(4, [&] { return opener(); });
    Pool::Lease a(pool);
    Pool::Lease b(pool);
    EXPECT_NE(a->serial, b->serial);
}

// A discarded connection, or one the pool is told is no longer fit, is closed: the next lease
// gets a new one.
struct ClosingCase {
    const char* name;
    bool discard;
    bool broken;
};

class ConnectionPoolClosing : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ConnectionPoolClosing, TheNextLeaseOpensANewConnection) {
    const ClosingCase& c = GetParam();
    Opener opener;
    Pool pool(
        1, [&] { return opener(); }, [](const FakeConnection& conn) { return !conn.broken; });
    {
        Pool::Lease lease(pool);
        lease->broken = c.broken;
        if (c.discard) lease.Discard();
    }
    // With a limit of one this would wait for ever if the closed one still held its place.
    Pool::Lease next(pool);
    EXPECT_EQ(next->serial, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionPoolClosing,
                         ::testing::Values(ClosingCase{"Discarded", true, false},
                                           ClosingCase{"ReportedBroken", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionPoolTest, AFailedConnectReachesTheCallerAndFreesItsPlace) {
    Opener opener;
    opener.failures_left = 1;
    Pool pool(1, [&] { return opener(); });
    EXPECT_THROW(Pool::Lease lease(pool), std::runtime_error);
    Pool::Lease lease(pool);
    EXPECT_EQ(lease->serial, 1);
}

TEST(ConnectionPoolTest, ALeaseBeyondTheLimitWaitsForOneToComeBack) {
    Opener opener;
    Pool pool(1, [&] { return opener(); });
    std::promise<void> taken;
    std::future<int> waiter;
    {
        Pool::Lease held(pool);
        waiter = std::async(std::launch::async, [&] {
            taken.set_value();
            Pool::Lease second(pool);
            return second->serial;
        });
        taken.get_future().wait();
        // The waiter cannot have a connection while this one is held.
        EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    }
    EXPECT_EQ(waiter.get(), 1);
    EXPECT_EQ(opener.opened, 1);
}

TEST(ConnectionPoolTest, AnUnboundedPoolNeverWaits) {
    Opener opener;
    Pool pool(Pool::kUnbounded, [&] { return opener(); });
    Pool::Lease a(pool), b(pool), c(pool);
    EXPECT_EQ(opener.opened, 3);
}

}  // namespace
}  // namespace qb::server
