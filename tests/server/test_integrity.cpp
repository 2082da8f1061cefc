// A bit flipped in the database file while the server is stopped: the value it lands in fails its
// checksum, so the next read answers an error instead of the altered value.
#include <fstream>
#include <iterator>

#include "server_fixture.h"

namespace qb::server::testing {
namespace {

using IntegrityTest = ServerTest;

// Flips one bit of every copy of `marker` in the file; how many copies there were.
int FlipInFile(const std::filesystem::path& file, const std::string& marker) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    int flipped = 0;
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        bytes[at + marker.size() / 2] ^= 0x04;
        ++flipped;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return flipped;
}

TEST_F(IntegrityTest, ABitFlippedInAStoppedDatabaseFileIsAnErrorNotAlteredData) {
    if (shared_) GTEST_SKIP() << "a SQLite file";
    Player p = SignInAnonymously();
    const std::string marker = "QBMARK-gold-ledger-QBMARK";
    ASSERT_EQ(
        api_->Post("/v1/cloud/save", {{"items", {{"Save", {{"note", marker}, {"gold", 42}}}}}}, p.access)
            .status,
        200);
    api_.reset();
    server_.reset();  // a clean stop folds the log into the file
    ASSERT_GE(FlipInFile(dir_ / "services.db", marker), 1);
    StartServer();  // the file's structure is sound: it starts
    auto r = api_->Get("/v1/cloud/items/Save", p.access);
    EXPECT_EQ(r.status, 500) << r.body.dump();
    EXPECT_EQ(r.body["code"], "data_corrupt");
    EXPECT_EQ(r.body.dump().find("QBMARK"), std::string::npos) << "the altered value was served";
    auto load = api_->Post("/v1/cloud/load", {{"keys", {"Save"}}}, p.access);
    EXPECT_EQ(load.status, 500);
    EXPECT_EQ(load.body.dump().find("gold"), std::string::npos);
}

}  // namespace
}  // namespace qb::server::testing
