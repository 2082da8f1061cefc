// The village's part of the guided tour in the game: from the village tab to the first house,
// played by the autoplay as the guide asks, and a restart while the house was being built.
#include <ctime>

#include <gtest/gtest.h>

#include "engine/preferences.h"
#include "game/game_app.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// Writes the save where the app will look for it, since TourOptions passes the same directory as
// the profile, so it has to run before the GameApp is built. A failed ASSERT leaves only this
// helper, not the test that called it.
void Store(const test::TempDir& dir, const Save& save) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    store.SetString("Save", SaveToJson(save).dump());
    ASSERT_TRUE(store.Save());
}

Save AfterTheGuidedBattles(StepId step) {
    Save s;
    s.isNewby = false;
    s.isTutorialCompleted = false;
    s.currentStepId = step;
    s.fightCount = 2;
    s.currency_soft_core = 620;
    s.Name = "Mossy Crow 00042";
    // Stamped with the present moment, so the app sees no time away unless a test moves the stamp
    // back.
    s.timestamp = int64_t(std::time(nullptr));
    return s;
}

GameAppOptions TourOptions(const test::TempDir& dir, bool autoplay) {
    GameAppOptions o;
    o.dataDir = test::ShippedDataDir();
    o.profileDir = dir.path();
    o.autoplay = autoplay;
    o.autoplayFightDelay = 0;
    return o;
}

TEST(VillageTour, TheGuideLeadsFromTheVillageTabToTheFirstHouseAndThenToTheFight) {
    test::TempDir dir;
    Store(dir, AfterTheGuidedBattles(StepId::townTab));
    GameApp app(TourOptions(dir, true));
    ASSERT_TRUE(app.Start());
    auto& s = app.session();
    std::vector<StepId> seen;
    // At most 60 * 120 = 7200 steps, so a stuck tour ends in the failed assertion below instead of
    // a hang.
    for (int i = 0; i < 60 * 120 && app.battlesStarted() == 0; ++i) {
        app.Step();
        // A step that lasts many frames is noted once, when it differs from the last one noted.
        if (auto a = s.tutorial.activeStep(); a && (seen.empty() || seen.back() != *a)) seen.push_back(*a);
    }
    ASSERT_EQ(app.battlesStarted(), 1) << "the tour never reached the fight";
    EXPECT_TRUE(s.tutorial.isTutorialFinished);
    EXPECT_EQ(seen,
              (std::vector<StepId>{StepId::townTab, StepId::townIntro, StepId::aboutTown, StepId::citadel,
                                   StepId::buyHouse, StepId::waitForBuilding, StepId::takeHouse,
                                   StepId::resultBuilding, StepId::finishToFight, StepId::finish}));
    const Save& saved = *s.saveManager.save;
    ASSERT_EQ(saved.buildingsData.size(), 1u);
    EXPECT_EQ(saved.buildingsData[0].faction, Faction::Red);
    // The price must be taken exactly once from the 620 the stored save began with.
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core),
              620 - float(app.metaData().metaGameOptions.baseBuildingCost));
    EXPECT_GT(s.meta.paramsValues[size_t(Params::RedCritDmg)].value, 0);
}

TEST(VillageTour, ARestartAfterTheHouseWasBuiltResumesAtTakingIt) {
    // The house needs 20 seconds: after 5 away the tour still waits for it, after 3600 it is ready
    // to be taken.
    for (int64_t away : {5, 3600}) {
        test::TempDir dir;
        Save s = AfterTheGuidedBattles(StepId::waitForBuilding);
        s.buildingForClaimData = {Faction::Red, 20};
        s.timestamp -= away;
        Store(dir, s);
        GameApp app(TourOptions(dir, false));
        ASSERT_TRUE(app.Start());
        // Autoplay is off, so nothing plays the tour onward while the village loads.
        for (int i = 0; i < 600 && !app.session().meta.loadFinished; ++i) app.Step();
        ASSERT_TRUE(app.session().meta.loadFinished);
        EXPECT_EQ(app.session().tutorial.currentStepId,
                  away > 20 ? StepId::takeHouse : StepId::waitForBuilding)
            << away;
    }
}

}  // namespace
}  // namespace qb
