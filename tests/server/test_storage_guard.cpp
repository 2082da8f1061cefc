// The database file belongs to one server at a time, and a damaged one is refused at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/rank_index.h"
#include "server/sqlite_storage.h"

namespace qb::server {
namespace {

// Drives SqliteStorage against a real file to check exclusive opening, refusal of corrupt content
// and the error type for a duplicate account id, then checks in memory how RankIndex and
// RemovedAccounts handle removal marks. The storage tests share this fixture, which gives each of
// them an empty folder and deletes it afterwards. Any storage still open in a test body is
// destroyed before TearDown removes its file.
class StorageGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder;
        // the removal below clears leftovers if an id is reused.
        dir_ = std::filesystem::temp_directory_path() / ("qb_storage_guard_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Db() const { return (dir_ / "services.db").string(); }
    std::filesystem::path dir_;
};

TEST_F(StorageGuardTest, ASecondServerOnTheSameFileIsRefusedAndToldWhoHoldsIt) {
    auto first = std::make_unique<SqliteStorage>(Db(), false);
    try {
        SqliteStorage second(Db(), false);
        FAIL() << "a second storage opened a file that is in use";
    } catch (const StorageError& e) {
        // Both storages live in this process, so the holder named in the message must be our own
        // process id.
        EXPECT_NE(std::string(e.what()).find("process " + std::to_string(::getpid())), std::string::npos)
            << e.what();
    }
    first.reset();
    EXPECT_NO_THROW(SqliteStorage(Db(), false));  // free again once the first has stopped
}

TEST_F(StorageGuardTest, ADamagedDatabaseIsRefusedWithAMessage) {
    {
        SqliteStorage storage(Db(), false);
        for (int i = 0; i < 200; ++i) storage.CreateAccount("player" + std::to_string(i), 1, std::nullopt);
    }
    // The storage above is out of scope by now, so the file is measured and overwritten with no
    // connection open.
    auto size = std::filesystem::file_size(Db());
    // Also keeps the unsigned subtraction below from wrapping, and ensures that more than 4096
    // bytes get overwritten.
    ASSERT_GT(size, 8192u);
    {
        // Scribble over the pages after the first, leaving the header readable.
        std::fstream f(Db(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        std::string junk(static_cast<size_t>(size) - 4096, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    try {
        SqliteStorage storage(Db(), false);
        FAIL() << "a damaged database was opened";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find(Db()), std::string::npos) << e.what();
    }

    // This time the header goes too. The temporary stream closes at the end of the statement, so
    // the text is on file before the next open.
    std::ofstream(Db(), std::ios::trunc) << "not a database at all, just text that is long enough to read";
    EXPECT_THROW(SqliteStorage(Db(), false), StorageError);
}

TEST_F(StorageGuardTest, AnIdCollisionIsAConflictNotAFailure) {
    SqliteStorage storage(Db(), false);
    ASSERT_TRUE(storage.CreateAccount("same", 1, std::nullopt));
    EXPECT_THROW(storage.CreateAccount("same", 1, std::nullopt), StorageConflict);
}

TEST(RemovedAccountsTest, MarksAreSharedByEveryStatisticAndExpire) {
    RankIndex index;
    for (int s = 0; s < 1000; ++s) index.Get("stat" + std::to_string(s)).Apply(1, s, s + 1);
    index.RemoveAccount(1);
    EXPECT_EQ(index.Removed().Size(), 1u);  // one mark, not one per statistic
    EXPECT_FALSE(index.Find("stat7")->Find(1));

    RemovedAccounts marks;
    auto t0 = RemovedAccounts::Clock::now();
    marks.Add(1, t0);
    marks.Add(2, t0 + RemovedAccounts::kKeep / 2);
    // At this moment mark 1 is kKeep + 1 s old and mark 2 only kKeep / 2 + 1 s, so just the first
    // has outlived kKeep.
    marks.Prune(t0 + RemovedAccounts::kKeep + std::chrono::seconds(1));
    EXPECT_FALSE(marks.Contains(1));
    EXPECT_TRUE(marks.Contains(2));
}

}  // namespace
}  // namespace qb::server
