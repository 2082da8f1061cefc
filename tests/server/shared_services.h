// PostgreSQL and Redis for the tests that run the service the way a cluster does. The ctest
// fixture starts them with scripts/cluster.sh --services-only and names its settings file in
// QB_TEST_SERVICES; each test then gets a database and a Redis key prefix of its own.
#pragma once

#include <hiredis/hiredis.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <thread>

#include "server/redis_leaderboards.h"

namespace qb::server::testing {

struct SharedServices {
    std::map<std::string, std::string> settings;  // cluster.env, KEY=VALUE

    const std::string& Get(const std::string& key) const {
        static const std::string none;
        auto it = settings.find(key);
        return it == settings.end() ? none : it->second;
    }

    // Null when the tests are not asked to use shared services.
    static const char* Requested() { return std::getenv("QB_TEST_SERVICES"); }

    // Reads the settings the fixture wrote, or tells why there are none.
    static std::optional<SharedServices> Load(std::string& why) {
        const char* path = Requested();
        if (!path) {
            why = "QB_TEST_SERVICES is not set";
            return std::nullopt;
        }
        std::ifstream in(path);
        if (!in) {
            why = std::string("PostgreSQL and Redis are not running (no ") + path +
                  "; scripts/setup.sh installs them)";
            return std::nullopt;
        }
        SharedServices s;
        std::string line;
        while (std::getline(in, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            s.settings[line.substr(0, eq)] = value;
        }
        // libpq takes the password from this file, so it never sits in a connection string.
        ::setenv("PGPASSFILE", s.Get("QB_PGPASSFILE").c_str(), 1);
        return s;
    }

    std::string RedisPassword() const {
        std::ifstream in(Get("QB_REDIS_PASSWORD_FILE"));
        std::string password;
        std::getline(in, password);
        return password;
    }

    // Waits (10 s at most) until a server has filled the ranks under this key prefix for the first
    // time: until then they answer 503 by design, and a test of what they answer starts after.
    bool WaitForFilledRanks(const std::string& prefix) const {
        RedisOptions options;
        if (!ParseRedisAddress(Get("QB_REDIS"), options)) return false;
        redisContext* redis = redisConnect(options.host.c_str(), options.port);
        bool filled = false;
        if (redis && !redis->err) {
            std::string password = RedisPassword();
            if (!password.empty())
                freeReplyObject(redisCommand(redis, "AUTH %b", password.data(), password.size()));
            std::string key = prefix + "filled";
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!filled && std::chrono::steady_clock::now() < until) {
                auto* reply =
                    static_cast<redisReply*>(redisCommand(redis, "EXISTS %b", key.data(), key.size()));
                filled = reply && reply->type == REDIS_REPLY_INTEGER && reply->integer == 1;
                freeReplyObject(reply);
                if (!reply) break;
                if (!filled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (redis) redisFree(redis);
        return filled;
    }

    // postgresql://user@host:port of the admin URL, without its database.
    std::string ServerUrl() const {
        const std::string& admin = Get("QB_PG_ADMIN_URL");
        return admin.substr(0, admin.rfind('/'));
    }

    // A fresh, empty database for one test; its name is made here from the process id.
    std::string CreateDatabase() const {
        static int counter = 0;
        std::string name = "qb_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        pqxx::connection admin(Get("QB_PG_ADMIN_URL"));
        pqxx::nontransaction txn(admin);
        txn.exec("DROP DATABASE IF EXISTS " + txn.quote_name(name));
        txn.exec("CREATE DATABASE " + txn.quote_name(name));
        return name;
    }

    void DropDatabase(const std::string& name) const {
        pqxx::connection admin(Get("QB_PG_ADMIN_URL"));
        pqxx::nontransaction txn(admin);
        txn.exec("DROP DATABASE IF EXISTS " + txn.quote_name(name) + " WITH (FORCE)");
    }
};

}  // namespace qb::server::testing
