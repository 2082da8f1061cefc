// The check-data command: exit code, the one-line summary, and one "FILE: KEY: what" line per
// fault, including files that nothing reads.
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/battle_data.h"
#include "config/check_data.h"
#include "config/data_fixture.h"
#include "config/hero_kinds.h"
#include "meta/ui/meta_screens.h"

namespace qb {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Splits printed output so that tests can match it line by line. A final newline adds no empty
// line: "a\nb\n" gives two entries, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CheckData, ShippedDataPassesWithOneSummaryLine) {
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(test::ShippedDataDir(), out, kMetaScreenNames), 0) << out.str();
    EXPECT_THAT(out.str(), MatchesRegex("check-data: [0-9]+ files OK\n"));
}

TEST(CheckData, BrokenFilePrintsOneLinePerFaultAndFails) {
    auto dir = test::CopyShippedData("broken");
    test::EditJson(dir, "Options/Units/Giant.json", [](nlohmann::json& j) {
        j["critChance"] = -1;
        j["speed"] = 2;
    });
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(dir, out, kMetaScreenNames), 1);
    auto lines = Lines(out.str());
    EXPECT_THAT(lines, ::testing::UnorderedElementsAre(
                           "Options/Units/Giant.json: critChance: must be between 0 and 1, got -1",
                           ::testing::StartsWith("Options/Units/Giant.json: speed: unknown key")));
}

TEST(CheckData, FileThatNothingReadsIsAFault) {
    auto dir = test::CopyShippedData("stray");
    std::filesystem::create_directories(dir / "Options/Battle/Old");
    std::filesystem::copy_file(dir / "Options/Battle/GameOptions.json",
                               dir / "Options/Battle/Old/GameOptions.json");
    std::ofstream(dir / "notes.txt") << "not data, ignored";
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(dir, out, kMetaScreenNames), 1);
    EXPECT_THAT(Lines(out.str()),
                ::testing::ElementsAre(MatchesRegex(
                    "Options/Battle/Old/GameOptions\\.json: \\(file\\): nothing reads this file.*")));
}

// A hero kind needs its entry among the hero kinds: without one it has no class to be built from,
// and check-data refuses every template of it.
TEST(CheckData, AHeroKindWithoutAClassIsRefused) {
    std::vector<HeroKind> kinds(HeroKinds().begin(), HeroKinds().end());
    std::erase_if(kinds, [](const HeroKind& k) { return k.hero == Heroes::Peasant; });
    std::vector<DataValidator> validators = StandardValidators(kMetaScreenNames);
    ASSERT_EQ(validators.front().name, "battle");
    validators.front().check = [&kinds](const engine::AssetProvider& assets, DataErrors& errors) {
        LoadBattleData(assets, errors, kinds);
    };
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(test::ShippedDataDir(), out, validators), 1);
    EXPECT_THAT(Lines(out.str()),
                ::testing::UnorderedElementsAre("Templates/Heroes.json: PeasantBlue.hero: a Peasant has no "
                                                "entry among the hero kinds, so no class",
                                                "Templates/Heroes.json: PeasantRed.hero: a Peasant has no "
                                                "entry among the hero kinds, so no class"));
}

// The game's table: one entry for each kind, in the order of the enumeration.
TEST(HeroKinds, EveryKindHasOneEntryInOrder) {
    ASSERT_EQ(int(HeroKinds().size()), kHeroKindCount);
    for (int i = 0; i < kHeroKindCount; ++i) EXPECT_EQ(HeroKinds()[size_t(i)].hero, Heroes(i)) << i;
}

TEST(CheckData, MissingFolderFails) {
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(std::filesystem::path(QB_TEST_BINARY_DIR) / "no-such-data-folder", out,
                           kMetaScreenNames),
              1);
    EXPECT_THAT(out.str(), HasSubstr("no such data folder"));
}

// The validator list is the extension point for the meta records: a validator's files count as
// read, and its faults come out in the same format.
TEST(CheckData, ExtraValidatorClaimsItsFilesAndReportsItsFaults) {
    auto dir = test::CopyShippedData("extra");
    std::filesystem::create_directories(dir / "Options/Extra");
    std::ofstream(dir / "Options/Extra/Notes.json") << "{}";
    auto validators = StandardValidators(kMetaScreenNames);
    validators.push_back(
        {"extra",
         [](const engine::AssetProvider&) { return std::vector<std::string>{"Options/Extra/Notes"}; },
         [](const engine::AssetProvider&, DataErrors& errors) {
             errors.Add("Options/Extra/Notes.json", "gems", "missing required field");
         }});
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(dir, out, validators), 1);
    EXPECT_THAT(Lines(out.str()),
                ::testing::ElementsAre("Options/Extra/Notes.json: gems: missing required field"));
}

// A file whose root is not an object is one fault of that file, said once, whichever reader
// reads it, and the files read after it report nothing that follows from it.
class RootNotAnObject : public ::testing::TestWithParam<const char*> {};

TEST_P(RootNotAnObject, IsOneLineOfItsOwnFile) {
    const std::string file = GetParam();
    auto dir = test::CopyShippedData("root");
    test::EditJson(dir, file, [](nlohmann::json& j) { j = nlohmann::json::array({1, 2}); });
    std::ostringstream out;
    EXPECT_EQ(RunCheckData(dir, out, kMetaScreenNames), 1);
    EXPECT_THAT(Lines(out.str()), ::testing::ElementsAre(file + ": (file): expected an object, got a list"));
}

INSTANTIATE_TEST_SUITE_P(EachReader, RootNotAnObject,
                         ::testing::Values("Options/Battle/UpgradeOptions.json",
                                           "Options/Meta/SeasonOptions.json",
                                           "Options/Meta/MetaLootboxes.json", "Options/Meta/Offers.json",
                                           "Options/Meta/DailyTasksOptions.json", "Tutorial/Steps.json",
                                           "Tutorial/BuyAndDropHints.json", "Presentation/Pictures.json",
                                           "Presentation/Crowd.json", "Presentation/HeroCards.json",
                                           "Notifications/Groups/DayOneReturn.json"),
                         [](const auto& info) {
                             // Test names may not contain slashes or dots, so only the bare file
                             // name is kept: "Options/Meta/Offers.json" becomes "Offers.json",
                             // then "Offers". Files listed above must therefore differ in their
                             // bare names, even across folders.
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qb
