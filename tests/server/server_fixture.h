// A real server on loopback with its own database file and a clock the test moves. The API tests
// that hold on every storage run again against PostgreSQL and Redis (OnEveryStorage below), each
// test with a database and a key prefix of its own.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "json_client.h"
#include "server/backend_server.h"
#include "server/idp/identity_provider.h"
#include "server/platform_id_token.h"
#include "shared_services.h"
#include "support/test_files.h"

namespace qb::server::testing {

using nlohmann::json;

// The service's API as the tests call it; the default read time out is generous for a busy machine.
class Api : public JsonClient {
public:
    explicit Api(int port) : JsonClient(port) { http().set_read_timeout(30); }
};

// A signed-in game-services player, and optionally its backend session.
struct Player {
    std::string player_id;
    std::string access;
    std::string session;
    std::string ticket;  // backend
};

class ServerTest : public ::testing::Test {
protected:
    // True where the test runs on PostgreSQL and Redis instead of a SQLite file.
    virtual bool OnSharedServices() const { return false; }

    void SetUp() override {
        if (sodium_init() < 0) FAIL() << "libsodium";
        spdlog::set_level(spdlog::level::warn);
        // The test stands in for the platform's identity provider: it alone holds the signing key,
        // the server the public one.
        crypto_sign_keypair(public_key_.data(), key_.data());
        if (OnSharedServices()) {
            std::string why;
            shared_ = SharedServices::Load(why);
            if (!shared_) GTEST_SKIP() << why;
            database_ = shared_->CreateDatabase();
        }
        StartServer();
    }

    void TearDown() override {
        // The client goes first, then the server, and the database is dropped once the server that
        // used it is gone.
        api_.reset();
        server_.reset();
        if (shared_ && !database_.empty()) shared_->DropDatabase(database_);
    }

    virtual ServerOptions Options() {
        ServerOptions options;
        options.db_path = (dir_ / "services.db").string();
        options.threads = 16;
        // Tests drive many players from one address; the limits have tests of their own.
        options.http.address_rate = 0;
        options.clients.signup_rate = 0;
        options.clients.account_rate = 0;
        options.service.platform_key = public_key_;
        options.service.clock = [this] { return now_.load(); };
        if (shared_) {
            options.postgres_url = shared_->ServerUrl() + "/" + database_;
            options.redis_address = shared_->Get("QB_REDIS");
            options.redis_password = shared_->RedisPassword();
            options.redis_prefix = database_ + ":";
        }
        return options;
    }

    void StartServer() {
        server_ = std::make_unique<BackendServer>(Options());
        int port = server_->Start();
        if (shared_) {
            ASSERT_TRUE(shared_->WaitForFilledRanks(database_ + ":")) << "the ranks were never filled";
        }
        api_ = std::make_unique<Api>(port);
    }

    void RestartServer() {
        api_.reset();
        server_.reset();
        StartServer();
    }

    // Runs SQL on the stopped server's database behind its back (a hand edit, a bad restore), then
    // starts it again.
    void AlterStoredData(const std::string& sql) {
        api_.reset();
        server_.reset();
        if (shared_) {
            pqxx::connection db(shared_->ServerUrl() + "/" + database_);
            pqxx::nontransaction txn(db);
            txn.exec(sql);
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((dir_ / "services.db").c_str(), &db), SQLITE_OK);
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
                << (error ? error : "");
            sqlite3_free(error);
            sqlite3_close(db);
        }
        StartServer();
    }

    std::string PlatformToken(const std::string& subject, const std::string& provider = "google",
                              int64_t lifetime = 600) {
        return idp::SignIdToken(key_, {provider, subject, subject + " name", now_.load(),
                                       now_.load() + lifetime, idp::NewTokenId()});
    }

    // A field absent from the reply object becomes an empty string, and a failed EXPECT does not
    // stop the helper, so a player may come back with blank tokens.
    Player SignInAnonymously() {
        auto r = api_->Post("/v1/auth/anonymous", json::object());
        EXPECT_EQ(r.status, 200) << r.body.dump();
        return {r.body.value("player_id", ""), r.body.value("access_token", ""),
                r.body.value("session_token", ""), ""};
    }

    Player SignInPlatform(const std::string& subject) {
        auto r =
            api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", PlatformToken(subject)}});
        EXPECT_EQ(r.status, 200) << r.body.dump();
        return {r.body.value("player_id", ""), r.body.value("access_token", ""),
                r.body.value("session_token", ""), ""};
    }

    // ASSERT_EQ needs a void function, so the ticket goes back through the reference. On failure
    // it returns from here alone, and p.ticket stays as it was.
    void BackendLogin(Player& p) {
        auto r =
            api_->Post("/v1/backend/login", {{"custom_id", p.player_id}, {"create_account", true}}, p.access);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        p.ticket = r.body.value("session_ticket", "");
    }

    Player BackendPlayer(const std::string& name, int score) {
        Player p = SignInAnonymously();
        BackendLogin(p);
        EXPECT_EQ(api_->Post("/v1/backend/display_name", {{"display_name", name}}, p.ticket).status, 200);
        EXPECT_EQ(api_->Post("/v1/backend/statistics",
                             {{"statistics", {{{"name", "PlayerScore"}, {"value", score}}}}}, p.ticket)
                      .status,
                  200);
        return p;
    }

    test::TempDir dir_;
    idp::SecretKey key_{};
    platform_token::PublicKey public_key_{};
    std::atomic<int64_t> now_{1'700'000'000};
    std::unique_ptr<BackendServer> server_;
    std::unique_ptr<Api> api_;
    std::optional<SharedServices> shared_;
    std::string database_;
};

// The storage a server test runs on.
enum class Backend { Sqlite, Shared };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Shared ? "PostgreSQL" : "SQLite";
}

// The fixture of the API tests that must hold whatever the storage: each is a TEST_P and its suite
// is named once in QB_ON_EVERY_STORAGE, which runs it on SQLite and, under the prefix "Shared"
// (run by ctest with the services fixture, label cluster), on PostgreSQL and Redis.
template <class Base = ServerTest>
class OnEveryStorage : public Base, public ::testing::WithParamInterface<Backend> {
protected:
    bool OnSharedServices() const override { return this->GetParam() == Backend::Shared; }
};

}  // namespace qb::server::testing

#define QB_ON_EVERY_STORAGE(suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Local, suite, ::testing::Values(::qb::server::testing::Backend::Sqlite),  \
                             ::qb::server::testing::BackendName);                                      \
    INSTANTIATE_TEST_SUITE_P(Shared, suite, ::testing::Values(::qb::server::testing::Backend::Shared), \
                             ::qb::server::testing::BackendName)
