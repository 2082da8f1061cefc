// The meta controller's own rules: names, the citadel, houses, parameters, the tutorial skip and
// the meta data files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/check_data.h"
#include "config/meta_data.h"
#include "engine/assets.h"
#include "meta/core/session.h"
#include "meta/ui/meta_screens.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// Placeholders pick words by index, so they may come in any order, and the index just past the
// words stands for the number. Zeros after the colon set its least width: with two words,
// {2:00000} turns 42 into 00042, while a bare {2} prints 7 as it is.
TEST(MetaController, GeneratedNamesFollowTheFormat) {
    EXPECT_EQ(FormatName("{0} {1} {2:00000}", {"Mossy", "Crow"}, 42), "Mossy Crow 00042");
    EXPECT_EQ(FormatName("{1}-{0}#{2}", {"a", "b"}, 7), "b-a#7");
    ConfigAsset config;
    engine::Random random(3);
    // With no words to draw from, the name is empty.
    EXPECT_EQ(GenerateName(config, random), "");
    config.NamesGenerator = {"Amber", "Quiet"};
    // Each name is a random draw, so several are checked. The pattern lets the same word come
    // twice.
    for (int i = 0; i < 20; ++i)
        EXPECT_THAT(GenerateName(config, random),
                    ::testing::MatchesRegex("(Amber|Quiet) (Amber|Quiet) [0-9]{5}"));
}

class Citadel : public ::testing::Test {
protected:
    void SetUp() override {
        auto& o = s.meta.metaGameOptions;
        o.baseBuildingCost = 250;
        // Indexed by the current level less one: going from level 1 to 2 costs 1000, and three
        // prices lead up to level 4.
        o.citadelPricesByLevel = {1000, 3000, 8000};
        o.mergeUpgradeLevels = {false, true, false, false};
        // The citadel's own upgrades apply the White entries; a Red house applies the Red one.
        o.factionInfo = {{Faction::White, Params::MaxMergeLevel, 1},
                         {Faction::White, Params::AllDmg, 2},
                         {Faction::Red, Params::RedCritDmg, 5}};
        s.meta.sceneOptions.maxCitadelLevel = 4;
    }
    // Holds only while the values stand in the order of the Params enum.
    float Param(Params p) const { return s.meta.paramsValues[size_t(p)].value; }
    Session s;
};

TEST_F(Citadel, UpgradeCostsSilverAndRaisesTheParameters) {
    // One short of the price: the level stays at 1 and a popup is requested.
    s.resources.ChangeValue(CurrencyType::currency_soft_buildings, 999);
    s.meta.UpgradeCitadel();
    EXPECT_EQ(s.meta.citadelLevel, 1);
    ASSERT_EQ(s.popups.requests.size(), 1u);
    EXPECT_EQ(s.popups.requests[0].title, "Not enough silver!");

    // ChangeValue sets the balance. If it added to the 999 left above, 999 would remain after
    // paying, not 0.
    s.resources.ChangeValue(CurrencyType::currency_soft_buildings, 1000);  // exactly the price
    s.meta.UpgradeCitadel();
    EXPECT_EQ(s.meta.citadelLevel, 2);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_buildings), 0);
    EXPECT_EQ(Param(Params::AllDmg), 2);
    EXPECT_EQ(Param(Params::MaxMergeLevel), 1);  // level 2's flag is set
    EXPECT_EQ(s.meta.GetMaxBuildingsLevel(), 4);

    // The sums stay whole numbers that a float holds exactly, so the balance can be compared with
    // EXPECT_EQ.
    s.resources.ChangeValue(CurrencyType::currency_soft_buildings, 1e6f);
    s.meta.UpgradeCitadel();
    s.meta.UpgradeCitadel();
    s.meta.UpgradeCitadel();  // at the highest level: refused
    EXPECT_EQ(s.meta.citadelLevel, 4);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_buildings), 1e6f - 3000 - 8000);
}

TEST_F(Citadel, HousesCostGoldAndPlacedHousesRaiseTheirFactionsParameter) {
    s.resources.ChangeValue(CurrencyType::currency_soft_core, 250);
    s.meta.BuyHouse(Faction::Red);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 0);
    // The first house took the whole 250, so this purchase is refused and asks for a popup.
    s.meta.BuyHouse(Faction::Red);
    ASSERT_EQ(s.popups.requests.size(), 1u);
    EXPECT_EQ(s.popups.requests[0].text, "You're out of gold. You can buy some gold in the Shop!");
    s.meta.AddParameterByBuilding(Faction::Red);
    EXPECT_EQ(Param(Params::RedCritDmg), 5);
}

TEST(MetaController, SavedParametersInAnotherOrderKeepTheCurrentValues) {
    Session s;
    s.meta.paramsValues[1].value = 4;
    // Saved entries are matched by position. The first names the parameter in slot 0 and is taken;
    // the second names a different one from slot 1, so the 4 there stays and the 9 does not
    // replace it.
    s.meta.LoadParameters({{Params::MaxMergeLevel, 3}, {Params::RedCritDmg, 9}});
    EXPECT_EQ(s.meta.paramsValues[0].value, 3);
    EXPECT_EQ(s.meta.paramsValues[1].value, 4);
}

TEST(Tutorial, SkipFinishesItForTheWholeRun) {
    Session s;
    int saves = s.meta.saveRequests;
    s.tutorial.HandleKeys(true);  // P
    EXPECT_TRUE(s.tutorial.isTutorialFinished);
    EXPECT_GT(s.meta.saveRequests, saves);
    // The skip outlives Init, even when the profile says unfinished; only Reset lets the stored
    // step count again.
    s.tutorial.Init(false, StepId::buy);  // an unfinished profile loaded later
    EXPECT_TRUE(s.tutorial.isTutorialFinished);
    s.tutorial.Reset();
    s.tutorial.Init(false, StepId::buy);
    EXPECT_FALSE(s.tutorial.isTutorialFinished);
    EXPECT_EQ(s.tutorial.currentStepId, StepId::buy);
    s.tutorial.CompleteStep(StepId::buy);
    EXPECT_EQ(s.tutorial.currentStepId, StepId::mana);
}

TEST(MetaData, ShippedRecordsLoadAndCoverEveryCardLevel) {
    engine::AssetProvider assets(test::ShippedDataDir());
    DataErrors errors;
    auto data = LoadMetaData(assets, errors);
    // Every load error becomes its own failure, so one run lists them all before the assert stops
    // the test.
    for (const auto& e : errors.all()) ADD_FAILURE() << e.ToString();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->metaGameOptions.baseDeck.size(), 5u);
    for (const auto& hero : data->cardsUpgradeOptions.cardsUpgrade)
        EXPECT_EQ(hero.levelRequirements.back().level, kMaxHeroCardLevel) << EnumName(hero.hero);
    EXPECT_FALSE(data->ratingOptions.trophyRoad.empty());
}

TEST(MetaData, FaultsNameTheFileAndTheKey) {
    test::TempDir dir;
    // The faults go into a copy, which leaves the shipped data as it is for the other tests.
    std::filesystem::copy(test::ShippedDataDir(), dir.path(), std::filesystem::copy_options::recursive);
    auto file = dir / "Options/Meta/RatingOptions.json";
    auto j = nlohmann::json::parse(test::ReadText(file));
    // The second reward now needs a rating of 1, below the first one's, which breaks the rising
    // order.
    j["trophyRoad"][1]["rating"] = 1;
    j["leagues"][0]["winRatingDelta"] = "many";
    test::WriteText(file, j.dump(2));
    std::ostringstream out;
    // Two faults still give 1: the result is a status, not a count. Both are printed, so the check
    // goes on after the first.
    EXPECT_EQ(RunCheckData(dir.path(), out, kMetaScreenNames), 1);
    EXPECT_THAT(out.str(), ::testing::HasSubstr(
                               "Options/Meta/RatingOptions.json: trophyRoad[1].rating: the road must rise"));
    EXPECT_THAT(out.str(),
                ::testing::HasSubstr("Options/Meta/RatingOptions.json: leagues[0].winRatingDelta:"));
}

}  // namespace
}  // namespace qb
