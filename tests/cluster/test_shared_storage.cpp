// PostgreSQL storage and Redis leaderboards on their own, where several requests race: the races
// a single SQLite writer never sees.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "server/backend_server.h"
#include "server/leaderboards.h"
#include "server/postgres_storage.h"
#include "server/redis_leaderboards.h"
#include "server/sqlite_storage.h"
#include "shared_services.h"

namespace qb::server::testing {
namespace {

// GCC 12 at -O3 warns falsely (-Wrestrict) on a one-letter literal plus a string.
std::string Name(const char* prefix, int i) {
    std::string name(prefix);
    name += std::to_string(i);
    return name;
}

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

    template <class F>
    static void Together(int threads, F&& work) {
        std::atomic<bool> go{false};
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                work(i);
            });
        go = true;
        for (auto& t : pool) t.join();
    }

    std::optional<SharedServices> services_;
    std::string database_;
    std::unique_ptr<PostgresStorage> storage_;
};

TEST_F(SharedStorageTest, OneIdentityMakesOneAccountWhenSignInsRace) {
    constexpr int kThreads = 8;
    std::vector<std::optional<AccountId>> made(kThreads);
    Together(kThreads, [&](int i) {
        made[i] = storage_->CreateAccount(Name("p", i), 5, Identity{"google", "same-person", 5});
    });
    int created = 0;
    for (int i = 0; i < kThreads; ++i) {
        if (made[i]) ++created;
        // A loser leaves no account behind.
        EXPECT_EQ(storage_->FindAccountByPlayerId(Name("p", i)).has_value(), made[i].has_value());
    }
    ASSERT_EQ(created, 1);
    auto winner = std::find_if(made.begin(), made.end(), [](auto& m) { return m.has_value(); });
    EXPECT_EQ(storage_->FindAccountByIdentity("google", "same-person"), **winner);
}

TEST_F(SharedStorageTest, RacingLinksSettleOnOneOwner) {
    constexpr int kThreads = 8;
    std::vector<AccountId> accounts;
    for (int i = 0; i < kThreads; ++i) accounts.push_back(*storage_->CreateAccount(Name("a", i), 1, {}));

    // The same identity to eight accounts: one takes it, the others hear it is taken elsewhere.
    std::vector<LinkResult> results(kThreads);
    Together(kThreads, [&](int i) {
        results[i] = storage_->LinkIdentity(accounts[i], {"apple", "shared", 2});
    });
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::Linked), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::LinkedElsewhere), kThreads - 1);

    // Eight identities of one provider to one account: one takes the provider's place.
    Together(kThreads, [&](int i) {
        results[i] = storage_->LinkIdentity(accounts[0], {"google", Name("g", i), 3});
    });
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::Linked), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::ProviderTaken), kThreads - 1);
    EXPECT_EQ(storage_->LinkIdentity(999999, {"google", "nobody", 3}), LinkResult::NoAccount);
}

TEST_F(SharedStorageTest, TakenIdsAreToldApartFromAFailingDatabase) {
    ASSERT_TRUE(storage_->CreateAccount("taken", 1, std::nullopt));
    EXPECT_THROW(storage_->CreateAccount("taken", 1, std::nullopt), StorageConflict);

    // A database that does not answer is a storage fault, never a conflict to retry.
    try {
        PostgresStorage unreachable("postgresql://qb@127.0.0.1:1/none?connect_timeout=2", 1);
        FAIL() << "connected to nothing";
    } catch (const StorageConflict&) {
        FAIL() << "an unreachable database was reported as a taken id";
    } catch (const StorageError&) {
    }
}

TEST_F(SharedStorageTest, DeletingAnAccountRemovesEverythingItOwns) {
    AccountId id = NewPlayer("doomed");
    storage_->PutToken(std::string("\x01\x00\xff", 3), {id, TokenKind::Access, 100});
    storage_->SaveItems(id, {{"Save", "{}"}}, 2);
    storage_->SetStatistics(id, {{"PlayerScore", 10}});
    storage_->GrantConsents(id, {"analytics_basic"}, 2);
    storage_->AddEvents(id, {{"match_end", "{}", 2, "", 0}});
    ASSERT_TRUE(storage_->FindToken(std::string("\x01\x00\xff", 3)));

    ASSERT_TRUE(storage_->DeleteAccount(id));
    EXPECT_FALSE(storage_->DeleteAccount(id));
    EXPECT_FALSE(storage_->GetAccount(id));
    EXPECT_FALSE(storage_->FindToken(std::string("\x01\x00\xff", 3)));
    EXPECT_TRUE(storage_->LoadItems(id, {"Save"}).empty());
    EXPECT_FALSE(storage_->GetBackendPlayer(id));
    EXPECT_TRUE(storage_->GetStatistics(id).empty());
    EXPECT_TRUE(storage_->GetConsents(id).empty());
    // A write on its way when the account went is refused as gone, not stored for no one.
    EXPECT_THROW(storage_->SetStatistics(id, {{"PlayerScore", 11}}), StorageGone);
    EXPECT_THROW(storage_->SaveItems(id, {{"Save", "{}"}}, 3), StorageGone);
}

// Many writers of one player's value, each applying its write to the shared index after its commit
// in whatever order the threads happen to run: the index must end on the value the database kept.
TEST_F(SharedStorageTest, RacingScoreWritesLeaveTheIndexWhereTheDatabaseIs) {
    auto ranks = Redis();
    AccountId id = NewPlayer("racer");
    constexpr int kThreads = 8, kWrites = 25;
    Together(kThreads, [&](int t) {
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

// The Redis order is the in-process order: same operations, same answers, ties and late writes
// included.
TEST_F(SharedStorageTest, RedisRanksAsTheInProcessIndexDoes) {
    auto redis = Redis();
    LocalLeaderboards local;
    std::mt19937 rng(17);
    const std::vector<std::string> stats = {"PlayerScore", "Wins"};
    int64_t version = 1;
    std::vector<StatRecord> late;
    for (int step = 0; step < 1500; ++step) {
        AccountId account = 1 + rng() % 120;
        std::string stat = stats[rng() % stats.size()];
        int64_t value = static_cast<int64_t>(rng() % 15) - 3;  // few values: many ties
        StatRecord record{account, stat, value, version++};
        switch (rng() % 10) {
            case 0:  // held back and delivered after newer ones
                late.push_back(record);
                break;
            case 1:
                redis->RemoveAccount(account);
                local.RemoveAccount(account);
                break;
            default:
                redis->Apply({record});
                local.Apply({record});
        }
        if (late.size() > 5) {
            redis->Apply(late);
            local.Apply(late);
            late.clear();
        }
    }
    for (const auto& stat : stats) {
        auto expected = local.Range(stat, 0, 1000);
        auto got = redis->Range(stat, 0, 1000);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].account, expected[i].account) << stat << " at " << i;
            EXPECT_EQ(got[i].value, expected[i].value);
            EXPECT_EQ(got[i].position, expected[i].position);
        }
        for (AccountId account = 1; account <= 120; ++account) {
            auto e = local.Find(stat, account);
            auto g = redis->Find(stat, account);
            ASSERT_EQ(g.has_value(), e.has_value()) << account;
            if (e) {
                EXPECT_EQ(g->position, e->position);
                EXPECT_EQ(g->value, e->value);
            }
        }
        EXPECT_EQ(redis->Range(stat, 5, 3).size(),
                  std::min<size_t>(3, expected.size() > 5 ? expected.size() - 5 : 0));
    }
    EXPECT_FALSE(redis->Find("NoSuchBoard", 1));
    EXPECT_TRUE(redis->Range("NoSuchBoard", 0, 10).empty());
}

// Racing saves that each read the same version row: whatever the storage, exactly one lands.
TEST_F(SharedStorageTest, OfRacingComparedSavesExactlyOneLands) {
    auto dir = std::filesystem::temp_directory_path() / ("qb_cas_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        SqliteStorage sqlite((dir / "s.db").string(), false);
        for (Storage* s : std::initializer_list<Storage*>{storage_.get(), &sqlite}) {
            AccountId id = *s->CreateAccount("cas", 1, std::nullopt);
            std::atomic<int> landed{0}, refused{0};
            Together(8, [&](int i) {
                try {
                    s->SaveItems(id, {{"Save", std::to_string(i)}, {"#v", "1"}}, 1, {{"#v", std::nullopt}});
                    ++landed;
                } catch (const StorageConflict&) {
                    ++refused;
                }
            });
            EXPECT_EQ(landed, 1);
            EXPECT_EQ(refused, 7);
            EXPECT_NO_THROW(s->SaveItems(id, {{"#v", "2"}}, 2, {{"#v", "1"}}));
            EXPECT_THROW(s->SaveItems(id, {{"#v", "3"}}, 2, {{"#v", "1"}}), StorageConflict);
            EXPECT_EQ(s->LoadItems(id, {"#v"}).at("#v"), "2");
        }
    }
    std::filesystem::remove_all(dir);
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
        Together(8, [&](int i) {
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
