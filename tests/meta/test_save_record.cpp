// The stored form of the profile: every key in declaration order, initial values for what an
// older record lacks, and values of the wrong kind reported instead of taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "meta/core/save.h"

namespace qb {
namespace {

// Pins down the JSON form of Save in both directions. SaveToJson returns ordered JSON, whose keys
// and dumped text are compared exactly; SaveFromJson takes parsed JSON and fills a record, adding
// a line to an optional fault list for what it could not take as stored. Faults do not stop a
// read: the record comes back usable, with initial, rounded or clamped values in the places
// concerned. Several tests write a record, parse the text and read it again, so the two functions
// have to stay in step.
std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    return keys;
}

TEST(SaveRecord, FreshRecordWritesEveryKeyInDeclarationOrder) {
    auto j = SaveToJson(Save{});
    // ElementsAre checks both order and number, so a field added to Save must be added here at its
    // place. The order survives because ordered_json keeps insertion order, where plain
    // nlohmann::json sorts its keys.
    EXPECT_THAT(
        Keys(j),
        ::testing::ElementsAre(
            "isNewby", "isTutorialCompleted", "currentStepId", "fightCount", "loseStreak", "appRated",
            "rateUsShowedStamp", "lastGameIsWin", "Name", "timestamp", "rating", "currency_hard",
            "currency_soft_core", "currency_soft_buildings", "seasonPoints", "currentSeasonPointsBank",
            "remainingSecondsPointsBank", "citadelLevel", "lastClaimedRating", "lastLoginDayDateTimestamp",
            "seasonLevel", "lastClaimedLevel", "claimedDayNumber", "daysLogin", "buildingsData",
            "paramsValues", "heroesCollection", "settingsData", "buildingForClaimData", "DailyDealsData",
            "claimedButtonsRewards", "dailyParams", "claimedDailyTaskRewardIds", "predifinedFightIndex",
            "boughtedOffersId", "saveCounter", "saveDevice", "buildingsTimestamp", "seasonBankTimestamp",
            "unopenedLootboxes", "battleUnderWay", "eventsToQueue", "dailyParamsHeld"));
    EXPECT_EQ(j["isNewby"], true);
    EXPECT_EQ(j["currentStepId"], 0);
    // Initial values that are not zero matter twice: a fresh record writes them, and a stored
    // record without the key falls back to them.
    EXPECT_EQ(j["remainingSecondsPointsBank"], -1);
    EXPECT_EQ(j["citadelLevel"], 1);
    EXPECT_EQ(j["settingsData"].dump(), R"({"soundSliderValue":0.5,"musicSliderValue":0.5})");
    EXPECT_EQ(j["buildingForClaimData"].dump(), R"({"_faction":0,"_remainingSeconds":0.0})");
    // Empty lists are written as [], neither left out nor written as null.
    for (const char* list :
         {"buildingsData", "paramsValues", "heroesCollection", "claimedButtonsRewards", "dailyParams",
          "claimedDailyTaskRewardIds", "boughtedOffersId", "unopenedLootboxes"})
        EXPECT_EQ(j[list], nlohmann::ordered_json::array()) << list;
}

TEST(SaveRecord, NestedRecordsWriteEveryFieldWithEnumsAsNumbers) {
    Save s;
    // These records are filled by position, so reordering the members of the structs would change
    // what the numbers mean. The 4.5 is exact in binary and therefore prints without stray digits.
    s.buildingsData.push_back({BuildingType::House_Level_3, Faction::Green, {1, 2}, {2, 3}, 3, 4.5f});
    s.heroesCollection.push_back({Heroes::Giant, 4, 7, true, 2, false, true});
    s.dailyParams.push_back({InGameStat::win_n_games, 3});
    s.claimedButtonsRewards.push_back(ButtonWithRewardType::rateUs);
    auto j = SaveToJson(s);
    EXPECT_EQ(j["buildingsData"][0].dump(),
              R"({"type":3,"faction":2,"minCoords":{"x":1,"y":2},"maxCoords":{"x":2,"y":3},"level":3,)"
              R"("remainingSeconds":4.5})");
    // The two sevens are unrelated: "hero" is the number of Heroes::Giant, while "cardsAmount" is
    // the third initializer. Renumbering the enum would make stored profiles name other heroes.
    EXPECT_EQ(j["heroesCollection"][0].dump(),
              R"({"hero":7,"level":4,"cardsAmount":7,"inDeck":true,"slotNumberInDeck":2,"newFlag":false,)"
              R"("isFound":true})");
    EXPECT_EQ(j["dailyParams"][0].dump(), R"({"id":2,"value":3})");
    EXPECT_EQ(j["claimedButtonsRewards"][0], 1);
    // Goes through text and plain json, which loses the key order; reading looks fields up by
    // name, so the whole record must still compare equal.
    EXPECT_EQ(SaveFromJson(nlohmann::json::parse(j.dump())), s);
}

TEST(SaveRecord, MissingKeysKeepTheirInitialValues) {
    // An older profile that only knew a few keys.
    auto j = nlohmann::json::parse(
        R"({"isNewby": false, "fightCount": 7, "settingsData": {"musicSliderValue": 0.2}})");
    std::vector<std::string> faults;
    Save s = SaveFromJson(j, &faults);
    // A missing key is normal for an older profile and is not reported; just values that are
    // present but unusable are, apart from the isNewby case in the next test.
    EXPECT_TRUE(faults.empty());
    EXPECT_FALSE(s.isNewby);
    EXPECT_EQ(s.fightCount, 7);
    EXPECT_EQ(s.citadelLevel, 1);
    EXPECT_EQ(s.seasonLevel, 1);
    EXPECT_EQ(s.remainingSecondsPointsBank, -1);
    // The nested object is present but incomplete, so its missing field falls back on its own. 0.5
    // is exact as a float and can be compared with EXPECT_EQ; 0.2 is not.
    EXPECT_EQ(s.settingsData.soundSliderValue, 0.5f);
    EXPECT_FLOAT_EQ(s.settingsData.musicSliderValue, 0.2f);
    EXPECT_TRUE(s.heroesCollection.empty());
}

TEST(SaveRecord, AbsentListReadsAsEmptyAndWrongKindsAreReported) {
    auto j = nlohmann::json::parse(
        R"({"buildingsData": null, "fightCount": "seven", "rating": 40,
            "heroesCollection": [{"hero": 1, "level": 2}, {"hero": "Tank"}]})");
    std::vector<std::string> faults;
    Save s = SaveFromJson(j, &faults);
    // A null list reads as empty and adds no fault, unlike the string given for fightCount.
    EXPECT_TRUE(s.buildingsData.empty());
    EXPECT_EQ(s.fightCount, 0);
    EXPECT_EQ(s.rating, 40);
    // The first entry lacks most fields and is kept with initial values. The second has a hero of
    // the wrong kind, so the entire entry is dropped, and its fault names index 1 of the stored
    // list.
    ASSERT_EQ(s.heroesCollection.size(), 1u);
    EXPECT_EQ(s.heroesCollection[0].level, 2);
    // The third fault comes from the absent isNewby. Its initial value is true, which would make a
    // profile with rating 40 look new, so the reader decides against that and reports it.
    EXPECT_THAT(faults, ::testing::UnorderedElementsAre(
                            "fightCount: expected a whole number",
                            "heroesCollection[1].hero: expected a whole number (entry dropped)",
                            "isNewby: missing on a profile with progress; not a new profile"));
}

// Older profiles wrote every balance as a float; they read as whole numbers, exactly where the
// float held a whole number, and a value the record cannot hold as it is is listed.
TEST(SaveRecord, BalancesOfOlderProfilesReadAsWholeNumbers) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* stored;
        int64_t read;
        const char* fault;  // "" when the value is taken as it is
    };
    // Integers written without a point do not pass through a double, which is how 2^53 + 1
    // survives. 18446744073709551615 is 2^64 - 1: it fits an unsigned 64-bit number but not
    // int64_t, so it is clamped like 1e300. The string is the one case with nothing to convert,
    // and it leaves the initial 0.
    for (const Case& c : {
             Case{"0", 0, ""},
             Case{"500.0", 500, ""},
             Case{"1238170.0", 1238170, ""},
             Case{"16777216.0", 16777216, ""},  // 2^24, where a float starts to skip units
             Case{"16777217", 16777217, ""},
             Case{"2147483648.0", 2147483648, ""},  // 2^31
             Case{"1.14e10", 11400000000, ""},
             Case{"9007199254740993", 9007199254740993, ""},  // 2^53 + 1: no double holds it
             Case{"12.75", 12, "currency_soft_core: a fraction of a unit, rounded down to 12"},
             Case{"-3.0", 0, "currency_soft_core: below 0, set to 0"},
             Case{"1e300", kMax, "currency_soft_core: out of range, clamped to 9223372036854775807"},
             Case{"18446744073709551615", kMax,
                  "currency_soft_core: out of range, clamped to 9223372036854775807"},
             Case{"\"lots\"", 0, "currency_soft_core: expected a number"},
         }) {
        std::vector<std::string> faults;
        // The text includes isNewby so that its absence does not add a fault of its own to the
        // list under test.
        Save s =
            SaveFromJson(nlohmann::json::parse(std::string(R"({"isNewby": false, "currency_soft_core": )") +
                                               c.stored + "}"),
                         &faults);
        EXPECT_EQ(s.currency_soft_core, c.read) << c.stored;
        if (*c.fault)
            EXPECT_THAT(faults, ::testing::ElementsAre(c.fault)) << c.stored;
        else
            EXPECT_THAT(faults, ::testing::IsEmpty()) << c.stored;
        // Written back as a whole number, it reads the same again.
        auto written = SaveToJson(s);
        // A balance written as 500.0 would fail here, even though it would read back as the same
        // number.
        EXPECT_TRUE(written["currency_soft_core"].is_number_integer()) << c.stored;
        EXPECT_EQ(SaveFromJson(nlohmann::json::parse(written.dump())).currency_soft_core, c.read) << c.stored;
    }
    // Every balance of the record reads the same way.
    auto j = nlohmann::json::parse(
        R"({"currency_hard": 1.14e10, "currency_soft_core": 1.14e10, "currency_soft_buildings": 1.14e10,
            "seasonPoints": 1.14e10, "currentSeasonPointsBank": 150.0})");
    std::vector<std::string> faults;
    Save s = SaveFromJson(j, &faults);
    // 1.14e10 is beyond the 32-bit range, so a balance narrowed to int anywhere on the way would
    // show up here.
    EXPECT_EQ(s.currency_hard, 11400000000);
    EXPECT_EQ(s.currency_soft_core, 11400000000);
    EXPECT_EQ(s.currency_soft_buildings, 11400000000);
    EXPECT_EQ(s.seasonPoints, 11400000000);
    EXPECT_EQ(s.currentSeasonPointsBank, 150);
    EXPECT_THAT(faults,
                ::testing::ElementsAre("isNewby: missing on a profile with progress; not a new profile"));
}

}  // namespace
}  // namespace qb
