// PostgreSQL storage and Redis leaderboards together, where several requests and instances race
// (what every storage must do is the storage conformance suite's, tests/server).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "run_together.h"
#include "server/backend_server.h"
#include "server/postgres_storage.h"
#include "server/redis_leaderboards.h"
#include "server/schema_migrations.h"
#include "shared_services.h"

namespace qb::server::testing {
namespace {

class SharedStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        services_ = SharedServices::Load(why);
        if (!services_) GTEST_SKIP() << why;
        database_ = services_->CreateDatabase();
        storage_ = std::make_unique<PostgresStorage>(services_->ServerUrl() + "/" + database_, 16);
    }
    void TearDown() override {
        storage_.reset();
        if (services_) services_->DropDatabase(database_);
    }

    std::unique_ptr<RedisLeaderboards> Redis() {
        RedisOptions options;
        EXPECT_TRUE(ParseRedisAddress(services_->Get("QB_REDIS"), options));
        options.password = services_->RedisPassword();
        options.prefix = database_ + ":";
        return std::make_unique<RedisLeaderboards>(options);
    }

    AccountId NewPlayer(const std::string& name) {
        auto id = storage_->CreateAccount(name, 1, std::nullopt);
        EXPECT_TRUE(id);
        storage_->EnsureBackendPlayer(*id, "b_" + name, 1);
        return *id;
    }

    std::optional<SharedServices> services_;
    std::string database_;
    std::unique_ptr<PostgresStorage> storage_;
};

// A database that does not answer is a storage fault, never a conflict to retry (a taken id is a
// conflict: the storage conformance suite shows that for every storage).
TEST_F(SharedStorageTest, AnUnreachableDatabaseIsAFaultNotATakenId) {
    try {
        PostgresStorage unreachable("postgresql://qb@127.0.0.1:1/none?connect_timeout=2", 1);
        FAIL() << "connected to nothing";
    } catch (const StorageConflict&) {
        FAIL() << "an unreachable database was reported as a taken id";
    } catch (const StorageError&) {
    }
}

// Instances that start together on a new database take turns on its schema steps: every one
// opens, and each step is recorded once.
TEST_F(SharedStorageTest, InstancesOpeningANewDatabaseTogetherApplyEachStepOnce) {
    std::string fresh = services_->CreateDatabase();
    constexpr int kInstances = 6;
    std::atomic<int> opened{0};
    std::vector<std::string> errors(kInstances);
    RunTogether(kInstances, [&](int i) {
        try {
            PostgresStorage instance(services_->ServerUrl() + "/" + fresh, 2);
            ++opened;
        } catch (const StorageError& e) {
            errors[i] = e.what();
        }
    });
    EXPECT_EQ(opened, kInstances);
    for (const auto& e : errors) EXPECT_EQ(e, "");
    {
        pqxx::connection db(services_->ServerUrl() + "/" + fresh);
        pqxx::nontransaction txn(db);
        auto r = txn.exec1("SELECT COUNT(*), COUNT(DISTINCT version), MAX(version) FROM schema_version");
        EXPECT_EQ(r[0].as<int>(), LatestSchemaVersion());
        EXPECT_EQ(r[1].as<int>(), LatestSchemaVersion());
        EXPECT_EQ(r[2].as<int>(), LatestSchemaVersion());
    }
    services_->DropDatabase(fresh);
}

// Many writers of one player's value, each applying its write to the shared index after its commit
// in whatever order the threads happen to run: the index must end on the value the database kept.
TEST_F(SharedStorageTest, RacingScoreWritesLeaveTheIndexWhereTheDatabaseIs) {
    auto ranks = Redis();
    AccountId id = NewPlayer("racer");
    constexpr int kThreads = 8, kWrites = 25;
    RunTogether(kThreads, [&](int t) {
        for (int n = 0; n < kWrites; ++n) {
            auto written =
                storage_->SetStatistics(id, {{"PlayerScore", t * 1000 + n}, {"Wins", n * kThreads + t}});
            if ((n + t) % 3 == 0) std::this_thread::yield();
            ranks->Apply(written);
        }
    });
    for (const auto& stat : storage_->GetStatistics(id)) {
        auto ranked = ranks->Find(stat.name, id);
        ASSERT_TRUE(ranked) << stat.name;
        EXPECT_EQ(ranked->value, stat.value) << stat.name;
    }
}

// Two instances on one database: saves naming the same version race through both, and only one
// may replace it; the others hear of the newer value.
TEST_F(SharedStorageTest, TwoInstancesLetOneOfRacingVersionedSavesLand) {
    auto options = [&] {
        ServerOptions o;
        o.postgres_url = services_->ServerUrl() + "/" + database_;
        o.redis_address = services_->Get("QB_REDIS");
        o.redis_password = services_->RedisPassword();
        o.redis_prefix = database_ + ":";
        o.threads = 8;
        o.http.address_rate = 0;
        o.clients.signup_rate = 0;
        o.clients.account_rate = 0;
        return o;
    };
    BackendServer a(options()), b(options());
    int ports[] = {a.Start(), b.Start()};
    httplib::Client first("127.0.0.1", ports[0]);
    auto signin = first.Post("/v1/auth/anonymous", "{}", "application/json");
    ASSERT_TRUE(signin && signin->status == 200);
    std::string token = nlohmann::json::parse(signin->body)["access_token"];
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> landed{0}, refused{0};
        RunTogether(8, [&](int i) {
            httplib::Client c("127.0.0.1", ports[i % 2]);
            nlohmann::json body = {{"items", {{"Save", {{"by", i}}}}},
                                   {"expected_versions", {{"Save", round}}}};
            auto r = c.Post("/v1/cloud/save", {{"Authorization", "Bearer " + token}}, body.dump(),
                            "application/json");
            ASSERT_TRUE(r);
            if (r->status == 200) ++landed;
            if (r->status == 409) ++refused;
        });
        EXPECT_EQ(landed, 1) << "round " << round;
        EXPECT_EQ(refused, 7) << "round " << round;
    }
    a.Stop();
    b.Stop();
}

TEST(RedisAddress, Parses) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        int port;
    } cases[] = {{"127.0.0.1:6380", true, "127.0.0.1", 6380},
                 {"6390", true, "127.0.0.1", 6390},
                 {"redis.internal:1", true, "redis.internal", 1},
                 {"host:", false, "", 0},
                 {":80", false, "", 0},
                 {"host:70000", false, "", 0},
                 {"host:12ab", false, "", 0}};
    for (const auto& c : cases) {
        RedisOptions options;
        EXPECT_EQ(ParseRedisAddress(c.text, options), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(options.host, c.host) << c.text;
            EXPECT_EQ(options.port, c.port) << c.text;
        }
    }
}

}  // namespace
}  // namespace qb::server::testing
