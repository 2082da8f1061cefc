// One suite for every storage behind the Storage interface, and one for every leaderboard store:
// written once, run on SQLite and the in-process index here, and on PostgreSQL and Redis under
// the instantiation prefix "Shared" (ctest runs those with the services fixture, label cluster).
#include <gtest/gtest.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <pqxx/pqxx>
#include <random>
#include <set>

#include "run_together.h"
#include "server/leaderboards.h"
#include "server/postgres_storage.h"
#include "server/redis_leaderboards.h"
#include "server/schema_migrations.h"
#include "server/sqlite_storage.h"
#include "shared_services.h"
#include "support/test_files.h"

namespace qb::server::testing {
namespace {

// The path starts at the source directory, so the fixture is found whatever directory the test
// runs in.
std::string FixtureText(const std::string& name) {
    return test::ReadText(std::filesystem::path(QB_TEST_SOURCE_DIR) / "tests/server/fixtures" / name);
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on a one-letter literal plus a string.
std::string Name(const char* prefix, int i) {
    std::string name(prefix);
    name += std::to_string(i);
    return name;
}

// ---- the storages ----

// One SQLite file of the test's own. Raw SQL runs on it only while no storage holds it.
class SqliteTarget {
public:
    // Every storage target offers the same members: kName for the suite's name, kFixture for the
    // old database in its own SQL dialect, Prepare, Open, Query and Schema. The typed tests use
    // nothing else of a target, so another storage joins the suite by supplying these.
    static constexpr const char* kName = "SQLite";
    static constexpr const char* kFixture = "unversioned.sqlite.sql";

    // A local file needs no outside service, so this cannot fail; a target that can fail returns
    // false and puts the reason in its argument, and the test is skipped with it.
    bool Prepare(std::string&) { return true; }
    std::unique_ptr<Storage> Open() { return std::make_unique<SqliteStorage>(path(), false); }

    // Rows as "a|b|c" texts, NULL as "NULL".
    std::vector<std::string> Query(const std::string& sql) {
        sqlite3* db = nullptr;
        std::vector<std::string> rows;
        if (sqlite3_open(path().c_str(), &db) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path();
            // SQLite usually hands back a handle even when opening fails, and that handle has to
            // be closed too; closing a null one does nothing.
            sqlite3_close(db);
            return rows;
        }
        char* error = nullptr;
        // The lambda captures nothing, so that it converts to the plain function pointer
        // sqlite3_exec takes; the row list travels through the void pointer instead.
        auto collect = [](void* out, int n, char** values, char**) {
            std::string row;
            for (int i = 0; i < n; ++i) row += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
            static_cast<std::vector<std::string>*>(out)->push_back(row);
            // Any other value would make sqlite3_exec stop with an abort error.
            return 0;
        };
        if (sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (error ? error : "");
        // SQLite allocates the message, so it is freed here, after its last use; on success it is
        // still null, and freeing null does nothing.
        sqlite3_free(error);
        sqlite3_close(db);
        return rows;
    }

    // Every table, index and column as SQLite keeps them.
    std::vector<std::string> Schema() {
        // Names that begin with sqlite belong to the engine. The fixed order lets two schemas be
        // compared as plain lists, and the sql column carries the text of each definition, columns
        // included.
        return Query(
            "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite%' ORDER BY "
            "type, "
            "name");
    }

private:
    // The path stays the same for the target's whole life, so a reopened store and a raw query
    // both meet the rows written before.
    std::string path() const { return (dir_ / "store.db").string(); }
    test::TempDir dir_;
};

// A PostgreSQL database of the test's own on the services the ctest fixture started.
class PostgresTarget {
public:
    static constexpr const char* kName = "PostgreSQL";
    static constexpr const char* kFixture = "unversioned.postgres.sql";

    // The url, and with it Open and Query, can be used only after this has returned true, since it
    // sets both the services and the database name.
    bool Prepare(std::string& why) {
        services_ = SharedServices::Load(why);
        if (!services_) return false;
        database_ = services_->CreateDatabase();
        return true;
    }
    // Drops only a database that Prepare got as far as creating; a skipped test has none.
    ~PostgresTarget() {
        if (services_ && !database_.empty()) services_->DropDatabase(database_);
    }
    std::unique_ptr<Storage> Open() { return std::make_unique<PostgresStorage>(url(), 4); }

    std::vector<std::string> Query(const std::string& sql) {
        pqxx::connection db(url());
        // Without a surrounding transaction, what a statement changes holds at once and no commit
        // call is needed, so fixture scripts and updates can go through Query as well as selects.
        pqxx::nontransaction txn(db);
        std::vector<std::string> rows;
        for (const auto& r : txn.exec(sql)) {
            std::string row;
            for (int i = 0; i < static_cast<int>(r.size()); ++i)
                row += std::string(i ? "|" : "") + (r[i].is_null() ? "NULL" : r[i].c_str());
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<std::string> Schema() {
        // Columns are listed by their position in the table, so two schemas whose columns stand in
        // a different order do not compare equal.
        auto rows = Query(
            "SELECT 'column', table_name, column_name, data_type, is_nullable, column_default "
            "FROM information_schema.columns WHERE table_schema = 'public' ORDER BY table_name, "
            "ordinal_position");
        // Indexes, constraints and sequences are separate catalog entries here, so they are
        // appended to the columns; a step that forgot one of them would otherwise go unnoticed.
        for (auto& r :
             Query("SELECT 'index', indexname, indexdef FROM pg_indexes WHERE schemaname = 'public' "
                   "ORDER BY indexname"))
            rows.push_back(r);
        for (auto& r : Query("SELECT 'constraint', conname, pg_get_constraintdef(oid) FROM pg_constraint "
                             "WHERE connamespace = 'public'::regnamespace ORDER BY conname"))
            rows.push_back(r);
        for (auto& r : Query("SELECT 'sequence', sequence_name FROM information_schema.sequences "
                             "WHERE sequence_schema = 'public' ORDER BY sequence_name"))
            rows.push_back(r);
        return rows;
    }

private:
    // Dereferences services_, so it must not be called before Prepare has succeeded.
    std::string url() const { return services_->ServerUrl() + "/" + database_; }
    std::optional<SharedServices> services_;
    std::string database_;
};

// Runs each test on a target of its own. SetUp prepares the target, the test opens the store
// through Open, and it calls Close before it touches the rows with raw SQL. The tests are
// templates, so inherited members are reached through this->.
template <class Target>
class StorageConformance : public ::testing::Test {
protected:
    void SetUp() override {
        // libsodium has to be initialised before use. It returns 1 when that was already done, as
        // for the second test in a process, so only a negative result is a failure.
        if (sodium_init() < 0) FAIL() << "libsodium";
        spdlog::set_level(spdlog::level::warn);
        std::string why;
        // A skip in SetUp keeps the test body from running, so no test works on a target that was
        // not prepared.
        if (!target_.Prepare(why)) GTEST_SKIP() << why;
    }

    // Opens the store, or reopens it after dropping the one held.
    Storage& Open() {
        // The old store must go first: the assignment alone would build the new one while the old
        // one still held the database. References taken from an earlier Open dangle after this.
        storage_.reset();
        storage_ = target_.Open();
        return *storage_;
    }
    void Close() { storage_.reset(); }

    // Makes an account and its backend player, both at time 1. The store must be open. Tests that
    // need no backend player call CreateAccount directly.
    AccountId NewPlayer(const std::string& name) {
        auto id = storage_->CreateAccount(name, 1, std::nullopt);
        EXPECT_TRUE(id);
        storage_->EnsureBackendPlayer(*id, "b_" + name, 1);
        return *id;
    }

    // Sorted by version, so the last entry is the newest step. On SQLite the store must be closed
    // before this is called.
    std::vector<std::string> Versions() {
        return target_.Query("SELECT version FROM schema_version ORDER BY 1");
    }

    // Declared before storage_, so it is destroyed after it: the store lets go of its database
    // before the target drops it.
    Target target_;
    std::unique_ptr<Storage> storage_;
};

using Local = ::testing::Types<SqliteTarget>;
using Shared = ::testing::Types<PostgresTarget>;
// GoogleTest asks this for the type's part of the suite name, so results read SQLite or Redis in
// place of a bare index.
struct TargetName {
    template <class T>
    static std::string GetName(int) {
        return T::kName;
    }
};

TYPED_TEST_SUITE_P(StorageConformance);

// The number of version rows must match the number of migration steps and the newest must be the
// latest version. The second open then has nothing to do, so both the version rows and the schema
// have to come out identical.
TYPED_TEST_P(StorageConformance, ANewDatabaseHoldsEveryStepAndReopeningChangesNothing) {
    this->Open();
    this->Close();
    auto versions = this->Versions();
    ASSERT_EQ(versions.size(), SchemaMigrations().size());
    EXPECT_EQ(versions.back(), std::to_string(LatestSchemaVersion()));
    auto schema = this->target_.Schema();
    this->Open();
    this->Close();
    EXPECT_EQ(this->Versions(), versions);
    EXPECT_EQ(this->target_.Schema(), schema);
}

// A database made before the version table, with the rows of that time: it opens with the schema a
// new database gets, every row as it was, and its checksums still guarding its values.
TYPED_TEST_P(StorageConformance, ADatabaseFromBeforeTheVersionTableOpensWithItsData) {
    // A second target serves as the reference: a database built from nothing, whose schema the
    // upgraded one must match.
    TypeParam new_database;
    std::string why;
    ASSERT_TRUE(new_database.Prepare(why)) << why;
    // Opening builds the schema, and the reset closes the store at once so that Schema can read it
    // later.
    new_database.Open().reset();
    // The fixture goes into the empty database before any store has opened it, so the open below
    // meets old tables and not its own.
    this->target_.Query(FixtureText(TypeParam::kFixture));

    this->Open();
    this->Close();
    // The whole definitions are compared and not just the names, so an upgrade step that builds a
    // table differently from a new database shows up here.
    EXPECT_EQ(this->target_.Schema(), new_database.Schema());
    EXPECT_EQ(this->Versions().size(), SchemaMigrations().size());
    Storage& s = this->Open();

    auto one = s.FindAccountByPlayerId("p_fixture_one");
    ASSERT_TRUE(one);
    auto account = s.GetAccount(*one);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->created_at, 1700000000);
    ASSERT_EQ(account->identities.size(), 1u);
    EXPECT_EQ(s.FindAccountByIdentity("google", "sub-1"), *one);
    auto token = s.FindToken(std::string("\x01\x02\x03", 3));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->kind, TokenKind::Session);
    // The fixture already holds this id as taken, and the upgrade must keep it so: a false answer
    // means it cannot be used a second time.
    EXPECT_FALSE(s.TakeTokenIdOnce("jti-1", 1800000000));

    // Checked values, and a value from before checksums, load as they were.
    auto items = s.LoadItems(*one, {"Save", "Settings"});
    EXPECT_EQ(items["Save"], R"({"gold":13})");
    EXPECT_EQ(items["Settings"], R"({"sound":true})");
    auto player = s.GetBackendPlayer(*one);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->display_name, "Fixture One");
    auto stats = s.GetStatistics(*one);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].name, "PlayerScore");
    EXPECT_EQ(stats[0].value, 1234);
    EXPECT_EQ(stats[0].updated_at, 1700000400);
    EXPECT_EQ(s.GetConsents(*one), std::vector<std::string>{"analytics_basic"});
    EXPECT_EQ(s.AddEvents(*one, {{"match_end", "{}", 1700000700, "e-1", 0}}), 0u);  // delivered before
    // The repeated event above was not stored, so the counters still show the fixture's two events
    // and two statistics.
    auto usage = s.GetUsage(*one, {"Save"});
    EXPECT_EQ(usage.events, 2);
    EXPECT_EQ(usage.statistics, 2);

    // The value altered behind its checksum is still refused.
    auto two = s.FindAccountByPlayerId("p_fixture_two");
    ASSERT_TRUE(two);
    EXPECT_THROW(s.LoadItems(*two, {"Save"}), StorageCorrupt);

    // Writes go on from where the rows left off: the next cloud version and a newer statistic.
    CloudSave save;
    save.items = {{"Save", R"({"gold":14})"}};
    // The fixture's Save stands at version 2, so naming 2 is accepted and the new version is 3.
    save.expected_versions = {{"Save", 2}};
    save.now = 1700000800;
    save.max_rows = 512;
    save.max_bytes = 1 << 20;
    auto saved = s.SaveCloud(*one, save);
    ASSERT_EQ(saved.outcome, CloudSaveResult::Outcome::Saved);
    EXPECT_EQ(saved.versions["Save"], 3);
    auto written = s.SetStatistics(*one, {{"PlayerScore", 1300}}, 1700000900);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_GT(written[0].version, 3);
}

// The same database as the first release left it: none of the later columns, indexes or
// counters. Dropping them from the fixture gives it on either storage.
const char* const kFirstRelease = R"sql(
DROP INDEX events_by_client_id;
ALTER TABLE analytics_events DROP COLUMN event_id;
ALTER TABLE analytics_events DROP COLUMN occurred_at;
ALTER TABLE statistics DROP COLUMN updated_at;
ALTER TABLE statistics DROP COLUMN checksum;
ALTER TABLE cloud_items DROP COLUMN checksum;
ALTER TABLE backend_players DROP COLUMN checksum;
DROP TABLE account_usage;
)sql";

// Starts further back than the test above: the fixture is loaded and then stripped, and opening
// must bring it to the same schema a new database has.
TYPED_TEST_P(StorageConformance, ADatabaseOfTheFirstReleaseGetsEveryLaterColumn) {
    TypeParam new_database;
    std::string why;
    ASSERT_TRUE(new_database.Prepare(why)) << why;
    new_database.Open().reset();
    this->target_.Query(FixtureText(TypeParam::kFixture));
    // Runs while no store is open, so the next open has to notice the absent columns, index and
    // table by itself.
    this->target_.Query(kFirstRelease);

    Storage& s = this->Open();
    // Dereferenced unchecked, since the fixture is known to hold both players.
    auto one = *s.FindAccountByPlayerId("p_fixture_one");
    auto two = *s.FindAccountByPlayerId("p_fixture_two");
    // Rows from before checksums are served as they are, the altered one too: nothing guarded it.
    EXPECT_EQ(s.LoadItems(two, {"Save"}).at("Save"), R"({"gold":100})");
    auto stats = s.GetStatistics(one);
    ASSERT_EQ(stats.size(), 2u);
    // The old rows carried no time of writing, so the column added later reads 0.
    EXPECT_EQ(stats[0].updated_at, 0);
    // The counters are counted from the rows on the first write, and the write gets its checksum.
    s.SaveItems(one, {{"Save", R"({"gold":15})"}}, 1700000800);
    auto usage = s.GetUsage(one, {});
    EXPECT_EQ(usage.cloud_keys, 4);
    EXPECT_EQ(usage.events, 2);
    this->Close();
    // Read by raw SQL after closing, as the Storage calls do not show checksums: the row just
    // written must have one.
    EXPECT_EQ(this->target_.Query("SELECT COUNT(*) FROM cloud_items WHERE account_id = " +
                                  std::to_string(one) + " AND key = 'Save' AND checksum IS NOT NULL"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(this->target_.Schema(), new_database.Schema());
}

// A database one version ahead must be refused before anything is written to it. Schema, version
// rows and data are recorded or known beforehand and compared after the refused open.
TYPED_TEST_P(StorageConformance, ADatabaseFromANewerServerIsRefusedAndLeftAsItWas) {
    this->Open().CreateAccount("kept", 1, std::nullopt);
    this->Close();
    // One above the latest known version is the smallest that counts as newer, so this tests the
    // very edge.
    int newer = LatestSchemaVersion() + 1;
    this->target_.Query("INSERT INTO schema_version (version, name, applied_at) VALUES (" +
                        std::to_string(newer) + ", 'from a newer server', 1)");
    auto schema = this->target_.Schema();
    auto versions = this->Versions();
    try {
        this->Open();
        FAIL() << "opened a database of a newer server";
    } catch (const SchemaTooNew& e) {
        // The message must name the version found, so that an operator can tell which database was
        // refused.
        EXPECT_NE(std::string(e.what()).find("schema version " + std::to_string(newer)), std::string::npos)
            << e.what();
    }
    // Open dropped the old store before the constructor threw, so nothing holds the database and
    // raw SQL may run here.
    EXPECT_EQ(this->target_.Schema(), schema);
    EXPECT_EQ(this->Versions(), versions);
    EXPECT_EQ(this->target_.Query("SELECT player_id FROM accounts"), std::vector<std::string>{"kept"});
}

// Eight threads sign in with one identity but with player ids of their own, so the identity is the
// only thing they can collide on. The losers get an empty result and not an exception.
TYPED_TEST_P(StorageConformance, OneIdentityMakesOneAccountWhenSignInsRace) {
    Storage& s = this->Open();
    constexpr int kThreads = 8;
    std::vector<std::optional<AccountId>> made(kThreads);
    // Each thread writes only its own slot of made, so the vector needs no lock.
    RunTogether(kThreads, [&](int i) {
        made[i] = s.CreateAccount(Name("p", i), 5, Identity{"google", "same-person", 5});
    });
    int created = 0;
    for (int i = 0; i < kThreads; ++i) {
        if (made[i]) ++created;
        // A loser leaves no account behind.
        EXPECT_EQ(s.FindAccountByPlayerId(Name("p", i)).has_value(), made[i].has_value());
    }
    // An ASSERT, because the winner found below is dereferenced and there must be one.
    ASSERT_EQ(created, 1);
    auto winner = std::find_if(made.begin(), made.end(), [](auto& m) { return m.has_value(); });
    EXPECT_EQ(s.FindAccountByIdentity("google", "same-person"), **winner);
    // A taken unique value is a conflict the caller may retry, not a failing storage.
    EXPECT_THROW(s.CreateAccount(Name("p", static_cast<int>(winner - made.begin())), 1, std::nullopt),
                 StorageConflict);
}

TYPED_TEST_P(StorageConformance, RacingLinksSettleOnOneOwner) {
    Storage& s = this->Open();
    constexpr int kThreads = 8;
    std::vector<AccountId> accounts;
    // The accounts are made one after another before the race, so only the linking itself is
    // contested.
    for (int i = 0; i < kThreads; ++i) accounts.push_back(*s.CreateAccount(Name("a", i), 1, {}));

    // The same identity to eight accounts: one takes it, the others hear it is taken elsewhere.
    std::vector<LinkResult> results(kThreads);
    RunTogether(kThreads, [&](int i) { results[i] = s.LinkIdentity(accounts[i], {"apple", "shared", 2}); });
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::Linked), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::LinkedElsewhere), kThreads - 1);

    // Eight identities of one provider to one account: one takes the provider's place.
    RunTogether(kThreads, [&](int i) {
        // No account has a google identity yet, so the place is free whichever account won apple
        // above. Every slot of results is overwritten, so the first race leaves nothing behind in
        // the counts.
        results[i] = s.LinkIdentity(accounts[0], {"google", Name("g", i), 3});
    });
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::Linked), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), LinkResult::ProviderTaken), kThreads - 1);
    // An account id that does not exist gives a result of its own and is not reported as a
    // conflict.
    EXPECT_EQ(s.LinkIdentity(999999, {"google", "nobody", 3}), LinkResult::NoAccount);
}

// Gives two accounts the same kinds of rows, deletes one, and checks that its rows are gone, that
// later writes for it are refused, and that the other account is untouched.
TYPED_TEST_P(StorageConformance, DeletingAnAccountRemovesEverythingItOwns) {
    Storage& s = this->Open();
    AccountId id = this->NewPlayer("doomed");
    AccountId other = this->NewPlayer("kept");
    // The length is given because the hash contains a zero byte, at which a plain C string would
    // end.
    const std::string hash("\x01\x00\xff", 3);
    s.PutToken(hash, {id, TokenKind::Access, 100});
    s.SaveItems(id, {{"Save", "{}"}}, 2);
    s.SaveItems(other, {{"Save", "{}"}}, 2);
    s.SetStatistics(id, {{"PlayerScore", 10}});
    s.SetStatistics(other, {{"PlayerScore", 12}});
    s.GrantConsents(id, {"analytics_basic"}, 2);
    s.AddEvents(id, {{"match_end", "{}", 2, "", 0}});
    ASSERT_TRUE(s.FindToken(hash));

    ASSERT_TRUE(s.DeleteAccount(id));
    // A second deletion finds nothing and says so, without an error.
    EXPECT_FALSE(s.DeleteAccount(id));
    EXPECT_FALSE(s.GetAccount(id));
    EXPECT_FALSE(s.FindToken(hash));
    EXPECT_TRUE(s.LoadItems(id, {"Save"}).empty());
    EXPECT_FALSE(s.GetBackendPlayer(id));
    EXPECT_TRUE(s.GetStatistics(id).empty());
    EXPECT_TRUE(s.GetConsents(id).empty());
    // A write on its way when the account went is refused as gone, not stored for no one.
    EXPECT_THROW(s.SetStatistics(id, {{"PlayerScore", 11}}), StorageGone);
    EXPECT_THROW(s.SaveItems(id, {{"Save", "{}"}}, 3), StorageGone);
    // The other account keeps what it had.
    EXPECT_EQ(s.LoadItems(other, {"Save"}).size(), 1u);
    // Walking every statistic proves more than asking for the deleted account: a row left without
    // an owner would appear here.
    std::vector<StatRecord> all;
    s.ForEachStatistic([&](const StatRecord& r) { all.push_back(r); });
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].account, other);
}

// Racing saves that each read the same version row: whatever the storage, exactly one lands.
TYPED_TEST_P(StorageConformance, OfRacingComparedSavesExactlyOneLands) {
    Storage& s = this->Open();
    AccountId id = *s.CreateAccount("cas", 1, std::nullopt);
    std::atomic<int> landed{0}, refused{0};
    RunTogether(8, [&](int i) {
        try {
            // The last argument names what the caller believes is stored, and nullopt means that
            // no such row exists. All eight threads expect #v to be absent, so the first to commit
            // makes that false for the other seven.
            s.SaveItems(id, {{"Save", std::to_string(i)}, {"#v", "1"}}, 1, {{"#v", std::nullopt}});
            ++landed;
        } catch (const StorageConflict&) {
            ++refused;
        }
    });
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(refused, 7);
    // One after another now: #v holds 1, so expecting 1 succeeds and leaves 2, and the same
    // expectation is then out of date and refused.
    EXPECT_NO_THROW(s.SaveItems(id, {{"#v", "2"}}, 2, {{"#v", "1"}}));
    EXPECT_THROW(s.SaveItems(id, {{"#v", "3"}}, 2, {{"#v", "1"}}), StorageConflict);
    EXPECT_EQ(s.LoadItems(id, {"#v"}).at("#v"), "2");
}

// Saves of one key racing each other and the account's score writes: of the saves that name the
// version they replace exactly one lands, every other save lands once, and the counters the quotas
// read end equal to what the rows hold.
TYPED_TEST_P(StorageConformance, RacingCloudSavesKeepVersionsAndCountersExact) {
    using Outcome = CloudSaveResult::Outcome;
    Storage& s = this->Open();
    AccountId id = this->NewPlayer("racing");
    // Saves one text under Save, with quotas far above what this test can reach, so that a refusal
    // can only come from the expected version. An empty map names no version and so replaces
    // whatever is stored.
    auto save_of = [&](std::string text, std::map<std::string, int64_t> expected) {
        CloudSave save;
        save.items = {{"Save", std::move(text)}};
        save.expected_versions = std::move(expected);
        save.now = 2;
        save.max_rows = 64;
        save.max_bytes = 1 << 20;
        return s.SaveCloud(id, save);
    };
    // Creates version 1, which the compared saves below all name.
    ASSERT_EQ(save_of("first", {}).outcome, Outcome::Saved);
    constexpr int kThreads = 8, kSaves = 12;
    std::vector<CloudSaveResult> compared(kThreads);
    // The texts differ in length, 10 to 17 bytes, so a byte counter that added a losing save would
    // not match at the end.
    RunTogether(kThreads, [&](int i) { compared[i] = save_of(std::string(10 + i, 'c'), {{"Save", 1}}); });
    int landed = 0;
    for (const auto& r : compared) {
        landed += r.outcome == Outcome::Saved;
        EXPECT_EQ(r.versions.at("Save"), 2);  // the new version, or the stored one it lost to
    }
    EXPECT_EQ(landed, 1);
    // Counted by several threads at once, hence atomic.
    std::atomic<int> failed{0};
    RunTogether(kThreads, [&](int i) {
        for (int n = 0; n < kSaves; ++n) {
            // Threads 3 and 7 write statistics while the other six save, so both kinds of write
            // update the account's counters at the same time.
            if (i % 4 == 3) {
                // n % 3 gives only three names, Score0 to Score2, so most of these writes replace
                // a row and the statistics counter must end at 3.
                s.SetStatistics(id, {{"Score" + std::to_string(n % 3), n}}, 2);
            } else if (save_of(std::string(static_cast<size_t>(1 + (i * 37 + n * 11) % 300), 'a' + i), {})
                           .outcome != Outcome::Saved) {
                ++failed;
            }
        }
    });
    EXPECT_EQ(failed, 0);
    // The version is stored as an item of its own beside the saved text, so it can be loaded like
    // one and it counts towards the quotas.
    const std::string version_key = CloudVersionKey("Save");
    auto rows = s.LoadItems(id, {"Save", version_key});
    ASSERT_EQ(rows.size(), 2u);
    // Version 2 after the compared saves, plus 8 / 4 * 3 = 6 threads with 12 saves each: 2 + 72 =
    // 74. A lost update would leave a smaller number.
    EXPECT_EQ(rows.at(version_key), std::to_string(2 + kThreads / 4 * 3 * kSaves));
    auto usage = s.GetUsage(id, {});
    // Two keys after all those saves: Save and its version row.
    EXPECT_EQ(usage.cloud_keys, 2);
    // Only the texts count as bytes, not the keys.
    EXPECT_EQ(usage.cloud_bytes, static_cast<int64_t>(rows.at("Save").size() + rows.at(version_key).size()));
    EXPECT_EQ(usage.statistics, 3);
}

// Every write of a statistic carries a version above all before it, which is what lets the ranks
// drop a write that reaches them late; a reopened store goes on counting from there.
TYPED_TEST_P(StorageConformance, StatisticVersionsGrowWithEveryWriteAcrossReopening) {
    this->Open();
    AccountId a = this->NewPlayer("a"), b = this->NewPlayer("b");
    // One running maximum across both accounts, both statistics and the reopenings, so versions
    // have to grow over the whole store and not just within a row.
    int64_t last = 0;
    for (int round = 0; round < 3; ++round) {
        for (AccountId id : {a, b}) {
            for (const auto& r :
                 this->storage_->SetStatistics(id, {{"PlayerScore", round}, {"Wins", round}}, 5)) {
                EXPECT_GT(r.version, last);
                last = r.version;
            }
        }
        // Reopens after every round, so a counter kept only in memory would start again and fail
        // the next comparison.
        this->Open();
    }
    std::map<std::pair<AccountId, std::string>, StatRecord> seen;
    this->storage_->ForEachStatistic([&](const StatRecord& r) { seen[{r.account, r.name}] = r; });
    // Two accounts with two statistics each: the three rounds replaced rows and added none, so the
    // last round's value, 2, is what remains.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [key, r] : seen) {
        EXPECT_EQ(r.value, 2) << key.second;
        EXPECT_EQ(r.updated_at, 5);
    }
}

// Walks four tokens through storing, extending, deleting by kind and pruning. The steps build on
// each other, so changing an expiry time here changes what the later checks see.
TYPED_TEST_P(StorageConformance, TokensLiveUntilTheyExpireOrAreRevoked) {
    Storage& s = this->Open();
    AccountId a = *s.CreateAccount("a", 1, std::nullopt), b = *s.CreateAccount("b", 1, std::nullopt);
    // Hashes are bytes, zeros included.
    const std::string session("\x00\x01", 2), access("\x00\x02", 2), later("\x00\x03", 2),
        other("\x00\x04", 2);
    s.PutToken(session, {a, TokenKind::Session, 100});
    s.PutToken(access, {a, TokenKind::Access, 100});
    s.PutToken(later, {a, TokenKind::Access, 300});
    s.PutToken(other, {b, TokenKind::Access, 100});
    // A hash can be stored once only, even when the second token belongs to another account.
    EXPECT_THROW(s.PutToken(session, {b, TokenKind::Access, 100}), StorageConflict);
    auto found = s.FindToken(session);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->account, a);
    EXPECT_EQ(found->kind, TokenKind::Session);
    EXPECT_EQ(found->expires_at, 100);
    // A single zero byte is the start of all four hashes, so this shows that the lookup compares
    // the whole hash, with its length.
    EXPECT_FALSE(s.FindToken(std::string("\x00", 1)));

    s.ExtendToken(session, 50);  // never shortens
    EXPECT_EQ(s.FindToken(session)->expires_at, 100);
    s.ExtendToken(session, 200);
    EXPECT_EQ(s.FindToken(session)->expires_at, 200);

    // Removes both access tokens of account a, whatever their expiry, but neither its session nor
    // the access token of b.
    s.DeleteTokens(a, TokenKind::Access);
    EXPECT_FALSE(s.FindToken(access));
    EXPECT_FALSE(s.FindToken(later));
    EXPECT_TRUE(s.FindToken(session));
    EXPECT_TRUE(s.FindToken(other));

    EXPECT_TRUE(s.TakeTokenIdOnce("jti", 150));
    EXPECT_FALSE(s.TakeTokenIdOnce("jti", 150));
    // At 150 the token of b, which ends at 100, goes, and so does the id jti, which ends at
    // exactly 150. The session was extended to 200 and stays.
    s.PruneExpiredTokens(150);  // up to and including the moment
    EXPECT_FALSE(s.FindToken(other));
    EXPECT_TRUE(s.FindToken(session));
    EXPECT_TRUE(s.TakeTokenIdOnce("jti", 400));  // forgotten with its expiry
    s.DeleteToken(session);
    EXPECT_FALSE(s.FindToken(session));
    // This hash was deleted above and is free again, so the refusal can only come from the unknown
    // account.
    EXPECT_THROW(s.PutToken(access, {999999, TokenKind::Access, 100}), StorageGone);
}

// Each case on an account of its own whose "Save" was saved once (version 1, 10 bytes).
TYPED_TEST_P(StorageConformance, ACloudSaveIsCheckedWholeAndRefusalsStoreNothing) {
    using Outcome = CloudSaveResult::Outcome;
    // The quotas count the version rows as well. After the first save an account holds 2 rows, so
    // a new key with its version would make 4, past a limit of 3. Replacing Save adds no row and
    // passes even a limit of 1. The account also holds 10 + 1 = 11 bytes, yet a save that shrinks
    // them passes a limit of 5.
    struct Case {
        const char* what;
        std::map<std::string, std::string> items;
        std::map<std::string, int64_t> expected;
        int64_t max_rows, max_bytes;
        Outcome outcome;
        std::map<std::string, int64_t> versions;  // new versions, or the stored ones of stale keys
    } cases[] = {
        {"the version it replaces", {{"Save", "2"}}, {{"Save", 1}}, 64, 4096, Outcome::Saved, {{"Save", 2}}},
        {"an older version",
         {{"Save", "2"}, {"Other", "1"}},
         {{"Save", 0}},
         64,
         4096,
         Outcome::VersionConflict,
         {{"Save", 1}}},
        {"a version a new key never had",
         {{"New", "1"}},
         {{"New", 3}},
         64,
         4096,
         Outcome::VersionConflict,
         {{"New", 0}}},
        {"no expected version",
         {{"Save", "2"}, {"New", "1"}},
         {},
         64,
         4096,
         Outcome::Saved,
         {{"Save", 2}, {"New", 1}}},
        {"a key past the row quota", {{"New", "1"}}, {}, 3, 4096, Outcome::TooManyKeys, {}},
        {"a replacement over the row quota", {{"Save", "2"}}, {}, 1, 4096, Outcome::Saved, {{"Save", 2}}},
        {"bytes past the quota", {{"Save", std::string(200, '7')}}, {}, 64, 100, Outcome::TooManyBytes, {}},
        {"a smaller value over the byte quota", {{"Save", "2"}}, {}, 64, 5, Outcome::Saved, {{"Save", 2}}},
    };
    Storage& s = this->Open();
    int n = 0;
    for (const auto& c : cases) {
        AccountId id = *s.CreateAccount(Name("cloud", n++), 1, std::nullopt);
        CloudSave first;
        // Ten bytes of text, saved under wide quotas, so every case starts from the same state.
        first.items = {{"Save", "1234567890"}};
        first.now = 1;
        first.max_rows = 64;
        first.max_bytes = 4096;
        ASSERT_EQ(s.SaveCloud(id, first).outcome, Outcome::Saved) << c.what;
        // Taken after the first save, as the state a refused save must leave behind.
        auto before = s.GetUsage(id, {});

        CloudSave save;
        save.items = c.items;
        save.expected_versions = c.expected;
        save.now = 2;
        save.max_rows = c.max_rows;
        save.max_bytes = c.max_bytes;
        auto result = s.SaveCloud(id, save);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.versions, c.versions) << c.what;
        // What the rows should hold: the first text, overlaid with the case's items only if they
        // were saved. In the case with an older version, Other must therefore be absent although
        // only Save was stale.
        std::map<std::string, std::string> expected = {{"Save", "1234567890"}};
        std::vector<std::string> keys = {"Save"};
        for (const auto& [key, text] : c.items) {
            keys.push_back(key);
            if (c.outcome == Outcome::Saved) expected[key] = text;
        }
        // A key that is not stored does not appear in the loaded map, so a refused new key that
        // was stored after all would make the maps differ.
        EXPECT_EQ(s.LoadItems(id, keys), expected) << c.what;
        // Checks that a refused save leaves the counters alone too, or the account's quota would
        // shrink a little with each refusal.
        if (c.outcome != Outcome::Saved) {
            auto after = s.GetUsage(id, {});
            EXPECT_EQ(after.cloud_keys, before.cloud_keys) << c.what;
            EXPECT_EQ(after.cloud_bytes, before.cloud_bytes) << c.what;
        }
    }
}

TYPED_TEST_P(StorageConformance, EventBatchesPastAQuotaAreRefusedWhole) {
    using Outcome = EventsResult::Outcome;
    Storage& s = this->Open();
    AccountId id = *s.CreateAccount("events", 1, std::nullopt);
    // Numbers the ids from 0, so two batches with one prefix share ids: a0 and a1 of the second
    // batch were already delivered by the first. The 5 bytes are the name e, the two of {} and an
    // id such as a0.
    auto batch = [](int count, const char* prefix) {
        std::vector<AnalyticsEvent> events;
        for (int i = 0; i < count; ++i) events.push_back({"e", "{}", 1, Name(prefix, i), 0});  // 5 bytes each
        return events;
    };
    // The steps run in order on one account. Day 7 stores 4 events, 20 bytes; 3 more would make
    // 35, past the day's 30. On day 8 they fit, giving 7 events and 35 bytes. Then 4 more would
    // make 11, past 10 events, and 2 more would make 45 bytes, past 40. One more makes exactly 40
    // and fits, so a limit may be reached but not passed.
    struct Step {
        const char* what;
        std::vector<AnalyticsEvent> events;
        EventQuota quota;
        Outcome outcome;
        size_t stored;
    } steps[] = {
        {"within every quota", batch(4, "a"), {10, 100, 30, 7}, Outcome::Stored, 4},
        {"a delivered id again", batch(2, "a"), {10, 100, 30, 7}, Outcome::Stored, 0},
        {"past the day's bytes", batch(3, "b"), {10, 100, 30, 7}, Outcome::TooManyBytesToday, 0},
        {"the next day", batch(3, "b"), {10, 100, 30, 8}, Outcome::Stored, 3},
        {"past the stored count", batch(4, "c"), {10, 100, 30, 9}, Outcome::TooManyEvents, 0},
        {"past the stored bytes", batch(2, "c"), {10, 40, 30, 9}, Outcome::TooManyBytes, 0},
        {"what still fits", batch(1, "c"), {10, 40, 30, 9}, Outcome::Stored, 1},
    };
    int64_t events = 0;
    for (const auto& step : steps) {
        auto result = s.AddEventsWithin(id, step.events, step.quota);
        EXPECT_EQ(result.outcome, step.outcome) << step.what;
        EXPECT_EQ(result.stored, step.stored) << step.what;
        // A refused or repeated batch adds 0, so the counters checked below must stand still after
        // it.
        events += static_cast<int64_t>(result.stored);
        auto usage = s.GetUsage(id, {});
        EXPECT_EQ(usage.events, events) << step.what;
        EXPECT_EQ(usage.event_bytes, events * 5) << step.what;
    }
}

// A statistic or a player altered behind the storage's back is refused where it is asked for, and
// left out of what serves every player (the boards and their refill).
TYPED_TEST_P(StorageConformance, AlteredStatisticsAndPlayersAreNeverServed) {
    Storage& s = this->Open();
    AccountId altered = this->NewPlayer("altered"), honest = this->NewPlayer("honest");
    s.SetDisplayName(altered, "Alter");
    s.SetStatistics(altered, {{"PlayerScore", 10}});
    s.SetStatistics(honest, {{"PlayerScore", 20}});
    this->Close();
    // Raw SQL changes the value and leaves the stored checksum as it was, so the two no longer
    // agree. The store is closed first because SQLite's file must not be held during it.
    this->target_.Query("UPDATE statistics SET value = 999 WHERE account_id = " + std::to_string(altered));
    this->target_.Query("UPDATE backend_players SET display_name = 'Admin' WHERE account_id = " +
                        std::to_string(altered));
    this->Open();
    // A new reference, because s belonged to the store that was closed.
    Storage& t = *this->storage_;
    EXPECT_THROW(t.GetStatistics(altered), StorageCorrupt);
    EXPECT_THROW(t.GetBackendPlayer(altered), StorageCorrupt);
    EXPECT_EQ(t.GetStatistics(honest).size(), 1u);
    // Asking for several players does not throw: the altered one is left out, and so is an id that
    // does not exist.
    auto players = t.GetBackendPlayers({altered, honest, 999999});
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players.begin()->first, honest);
    std::vector<AccountId> visited;
    t.ForEachStatistic([&](const StatRecord& r) { visited.push_back(r.account); });
    // The altered row is passed over and the walk goes on, so one bad row does not keep the other
    // players off the boards.
    EXPECT_EQ(visited, std::vector<AccountId>{honest});
    // A new write of the value replaces the altered one.
    t.SetStatistics(altered, {{"PlayerScore", 11}});
    EXPECT_EQ(t.GetStatistics(altered).at(0).value, 11);
}

// Lists come in byte order on every storage, whatever the database's locale, so a client sees the
// same order from any server.
TYPED_TEST_P(StorageConformance, ListsComeInByteOrderAndGrantsAndUnlinksAreIdempotent) {
    Storage& s = this->Open();
    AccountId id = this->NewPlayer("lists");
    // Upper and lower case, an underscore, a name that begins another, and two-byte UTF-8 letters:
    // names that a language's own sorting rules could place differently from their bytes.
    const std::vector<std::string> names = {"b", "B", "a", "_x", "\xc3\xa9t\xc3\xa9", "Z", "aa"};
    std::vector<std::string> sorted = names;
    // std::string compares bytes as unsigned, so the expected order is B, Z, _x, a, aa, b and last
    // the name that starts with byte C3.
    std::sort(sorted.begin(), sorted.end());
    s.GrantConsents(id, names, 5);
    // Granting two of them again must not list them twice.
    s.GrantConsents(id, {"a", "b"}, 6);
    EXPECT_EQ(s.GetConsents(id), sorted);
    std::vector<std::pair<std::string, int64_t>> stats;
    for (const auto& n : names) stats.push_back({n, 1});
    s.SetStatistics(id, stats);
    std::vector<std::string> stat_names;
    for (const auto& r : s.GetStatistics(id)) stat_names.push_back(r.name);
    EXPECT_EQ(stat_names, sorted);
    // The counter agrees with the seven rows written in a single call.
    EXPECT_EQ(s.GetUsage(id, {}).statistics, static_cast<int64_t>(names.size()));

    // Identities linked at the same moment list by provider.
    EXPECT_EQ(s.LinkIdentity(id, {"google", "g", 7}), LinkResult::Linked);
    EXPECT_EQ(s.LinkIdentity(id, {"apple", "a", 7}), LinkResult::Linked);
    // Linking the same identity again reports that it is already here, and the account below still
    // has two.
    EXPECT_EQ(s.LinkIdentity(id, {"apple", "a", 8}), LinkResult::AlreadyLinkedHere);
    auto account = s.GetAccount(id);
    ASSERT_TRUE(account);
    // Google was linked first but apple is expected first: the times are equal, so the provider's
    // name decides.
    ASSERT_EQ(account->identities.size(), 2u);
    EXPECT_EQ(account->identities[0].provider, "apple");
    EXPECT_EQ(account->identities[1].provider, "google");
    EXPECT_TRUE(s.UnlinkIdentity(id, "apple"));
    // The second unlink finds nothing and returns false, and the identity of the other provider
    // stays linked.
    EXPECT_FALSE(s.UnlinkIdentity(id, "apple"));
    EXPECT_FALSE(s.FindAccountByIdentity("apple", "a"));
    EXPECT_EQ(s.FindAccountByIdentity("google", "g"), id);
}

// A test of a type-parameterised suite runs only if it is named in this list, so a new
// TYPED_TEST_P has to be added here as well.
REGISTER_TYPED_TEST_SUITE_P(
    StorageConformance, ANewDatabaseHoldsEveryStepAndReopeningChangesNothing,
    ADatabaseFromBeforeTheVersionTableOpensWithItsData, ADatabaseOfTheFirstReleaseGetsEveryLaterColumn,
    ADatabaseFromANewerServerIsRefusedAndLeftAsItWas, OneIdentityMakesOneAccountWhenSignInsRace,
    RacingLinksSettleOnOneOwner, DeletingAnAccountRemovesEverythingItOwns,
    OfRacingComparedSavesExactlyOneLands, RacingCloudSavesKeepVersionsAndCountersExact,
    TokensLiveUntilTheyExpireOrAreRevoked, ACloudSaveIsCheckedWholeAndRefusalsStoreNothing,
    EventBatchesPastAQuotaAreRefusedWhole, AlteredStatisticsAndPlayersAreNeverServed,
    ListsComeInByteOrderAndGrantsAndUnlinksAreIdempotent, StatisticVersionsGrowWithEveryWriteAcrossReopening);
INSTANTIATE_TYPED_TEST_SUITE_P(Local, StorageConformance, Local, TargetName);
INSTANTIATE_TYPED_TEST_SUITE_P(Shared, StorageConformance, Shared, TargetName);

// ---- the leaderboard stores ----

struct LocalRanks {
    // The leaderboard targets need less than the storage ones: a name, Prepare, and Get for the
    // store under test.
    static constexpr const char* kName = "InProcess";
    bool Prepare(std::string&) { return true; }
    Leaderboards& Get() { return ranks_; }
    LocalLeaderboards ranks_;
};

class RedisRanks {
public:
    static constexpr const char* kName = "Redis";
    // Returns false with the reason in why if the services cannot be loaded or their Redis address
    // does not parse; the fixture then skips the test.
    bool Prepare(std::string& why) {
        auto services = SharedServices::Load(why);
        if (!services) return false;
        RedisOptions options;
        if (!ParseRedisAddress(services->Get("QB_REDIS"), options)) {
            why = "no Redis address in the services' settings";
            return false;
        }
        options.password = services->RedisPassword();
        static std::atomic<int> counter{0};
        // The tests share one Redis server. The process id and a counter give each target a key
        // prefix of its own, so boards from other tests and other processes do not mix with it.
        options.prefix = "conformance_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ":";
        ranks_ = std::make_unique<RedisLeaderboards>(options);
        return true;
    }
    // Valid only after Prepare has returned true, since ranks_ is null until then.
    Leaderboards& Get() { return *ranks_; }

private:
    std::unique_ptr<RedisLeaderboards> ranks_;
};

// Prepares a fresh store for each test, or skips the test with the target's reason.
template <class Target>
class LeaderboardConformance : public ::testing::Test {
protected:
    void SetUp() override {
        spdlog::set_level(spdlog::level::warn);
        std::string why;
        if (!target_.Prepare(why)) GTEST_SKIP() << why;
    }
    Target target_;
};

TYPED_TEST_SUITE_P(LeaderboardConformance);

// Random writes, late writes and removals against the plain rule: the newest version of each
// player's value counts, a removed account never comes back, higher values rank first and equal
// values rank the older (smaller) account first.
TYPED_TEST_P(LeaderboardConformance, RanksFollowTheNewestWritesInValueThenAccountOrder) {
    Leaderboards& ranks = this->target_.Get();
    // The model keeps the version beside the value, because the version and not the time of
    // arrival decides which write counts.
    struct Held {
        int64_t value, version;
    };
    std::map<std::string, std::map<AccountId, Held>> model;
    std::set<AccountId> removed;
    // Gives the same records to the store and to the model. The model skips removed accounts and
    // takes a record only if its version is above the one it holds, so an old record that arrives
    // late changes nothing.
    auto apply = [&](const std::vector<StatRecord>& written) {
        ranks.Apply(written);
        for (const auto& r : written) {
            if (removed.count(r.account)) continue;
            auto& board = model[r.name];
            auto it = board.find(r.account);
            if (it == board.end() || it->second.version < r.version) board[r.account] = {r.value, r.version};
        }
    };
    // The fixed seed repeats the same run, so a failure can be reproduced.
    std::mt19937 rng(17);
    const std::vector<std::string> stats = {"PlayerScore", "Wins"};
    int64_t version = 1;
    std::vector<StatRecord> late;
    for (int step = 0; step < 1500; ++step) {
        AccountId account = 1 + rng() % 120;
        std::string stat = stats[rng() % stats.size()];
        // Gives values from -3 to 11, so boards also hold zero and negative scores.
        int64_t value = static_cast<int64_t>(rng() % 15) - 3;  // few values: many ties
        // The version is taken here even if the record is then held back, so by the time it is
        // delivered the account may hold a newer one.
        StatRecord record{account, stat, value, version++};
        switch (rng() % 10) {
            case 0:  // held back and delivered after newer ones
                late.push_back(record);
                break;
            case 1:
                // A removal takes the account off every board, and the removed set keeps later and
                // held-back writes from returning it to the model.
                ranks.RemoveAccount(account);
                removed.insert(account);
                for (auto& [name, board] : model) board.erase(account);
                break;
            default:
                apply({record});
        }
        // Delivers six held-back records in one call. Up to five can remain when the loop ends;
        // neither the store nor the model gets those, so the comparison still holds.
        if (late.size() > 5) {
            apply(late);
            late.clear();
        }
    }
    for (const auto& stat : stats) {
        std::vector<std::pair<int64_t, AccountId>> order;
        // The negated value sorts high scores first and leaves the smaller account first among
        // equals.
        for (const auto& [account, held] : model[stat]) order.push_back({-held.value, account});
        std::sort(order.begin(), order.end());
        // A count of 1000 is above the 120 possible accounts, so this returns the whole board.
        auto got = ranks.Range(stat, 0, 1000);
        ASSERT_EQ(got.size(), order.size()) << stat;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].account, order[i].second) << stat << " at " << i;
            EXPECT_EQ(got[i].value, -order[i].first);
            EXPECT_EQ(got[i].position, static_cast<int64_t>(i));
        }
        // Asks for every account that could exist, so removed ones and ones without a score are
        // checked to be absent too.
        for (AccountId account = 1; account <= 120; ++account) {
            auto found = ranks.Find(stat, account);
            auto it = std::find_if(order.begin(), order.end(), [&](auto& o) { return o.second == account; });
            ASSERT_EQ(found.has_value(), it != order.end()) << stat << " " << account;
            if (found) {
                // The distance from the start of the sorted list is the position, counted from 0.
                EXPECT_EQ(found->position, it - order.begin());
            }
        }
        // Starts at position 5 and asks for 3. A board of 7 gives 2 and a board of 5 or fewer
        // gives none; the condition keeps the unsigned subtraction from wrapping around.
        EXPECT_EQ(ranks.Range(stat, 5, 3).size(),
                  std::min<size_t>(3, order.size() > 5 ? order.size() - 5 : 0));
    }
    // A board nobody has written to answers as an empty one, without an error.
    EXPECT_FALSE(ranks.Find("NoSuchBoard", 1));
    EXPECT_TRUE(ranks.Range("NoSuchBoard", 0, 10).empty());
}

REGISTER_TYPED_TEST_SUITE_P(LeaderboardConformance, RanksFollowTheNewestWritesInValueThenAccountOrder);
INSTANTIATE_TYPED_TEST_SUITE_P(Local, LeaderboardConformance, ::testing::Types<LocalRanks>, TargetName);
INSTANTIATE_TYPED_TEST_SUITE_P(Shared, LeaderboardConformance, ::testing::Types<RedisRanks>, TargetName);

}  // namespace
}  // namespace qb::server::testing
