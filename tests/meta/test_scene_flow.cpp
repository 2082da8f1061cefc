// Scene flow with a stand-in loader: which scene a request loads, the cross-scene record, and
// who restarts a stopped clock after a load.
#include <gtest/gtest.h>

#include "engine/world.h"
#include "meta/core/scene_controller.h"
#include "meta/core/session.h"

namespace qb {
namespace {

// Drives SceneController in a bare engine World with a loader that records requests and never
// reports a load as done. The controller and the tests share a Session, whose commonData, tutorial
// and season records steer the outcome. Requests go in through LoadSceneById and show up in loads
// as the world steps; a finished load is announced by invoking OnSceneLoaded by hand.
class Loader : public ISceneLoader {
public:
    std::string active = "Game";
    std::vector<std::string> loads;
    void LoadSceneAsync(const std::string& name) override { loads.push_back(name); }
    float LoadProgress() const override { return 0; }
    bool LoadDone() const override { return false; }
    std::string ActiveSceneName() const override { return active; }
};

TEST(SceneFlow, StartRecordsTheSceneAndRequestsSkipTheRunningOne) {
    Session s;
    Loader loader;
    engine::World world;
    s.commonData.currentSceneId = SceneId::Meta;
    auto* controller = world.CreateObject("SceneController")->AddComponent<SceneController>(&loader, &s);
    // The first step runs the controller's start: the running "Game" becomes the current scene
    // Core, and the old value Meta moves to previousSceneId.
    world.Step();
    EXPECT_EQ(s.commonData.currentSceneId, SceneId::Core);
    EXPECT_EQ(s.commonData.previousSceneId, SceneId::Meta);
    controller->LoadSceneById(SceneId::Core);  // "Game" runs already
    controller->LoadSceneById(SceneId::NaScene);
    // Many steps give a delayed request time to appear, so an empty list means that none was made.
    for (int i = 0; i < 200; ++i) world.Step();
    EXPECT_TRUE(loader.loads.empty());
    controller->LoadSceneById(SceneId::Meta);
    for (int i = 0; i < 200; ++i) world.Step();
    EXPECT_EQ(loader.loads, std::vector<std::string>{"Meta"});
    // A name that matches no known scene maps to Meta.
    EXPECT_EQ(SceneIdOf("Somewhere"), SceneId::Meta);
}

TEST(SceneFlow, ALoadRestartsAStoppedClockUnlessTutorialStepsHoldIt) {
    struct Case {
        bool finished, stepsDriveClock;
        float after;
    };
    // The clock stays at 0 in just one of the four cases, when the tutorial is unfinished and its
    // steps drive the clock.
    for (Case c : {Case{true, false, 1}, Case{true, true, 1}, Case{false, false, 1}, Case{false, true, 0}}) {
        Session s;
        s.tutorial.isTutorialFinished = c.finished;
        s.tutorial.stepsDriveClock = c.stepsDriveClock;
        Loader loader;
        engine::World world;
        world.CreateObject("SceneController")->AddComponent<SceneController>(&loader, &s);
        world.clock.timeScale = 0;
        // No Step has run yet, so the controller must be listening from its creation on.
        loader.OnSceneLoaded.Invoke("Meta");
        EXPECT_EQ(world.clock.timeScale, c.after) << c.finished << c.stepsDriveClock;
    }
}

TEST(SceneFlow, SeasonPointsFlyAfterABattleWithPointsLeftInTheBank) {
    Session s;
    s.saveManager.save->isTutorialCompleted = true;
    s.commonData.seasonPointsFromBattle = 15;
    s.season.seasonPointsBank = 10;
    Loader loader;
    engine::World world;
    auto* controller = world.CreateObject("SceneController")->AddComponent<SceneController>(&loader, &s);
    loader.OnSceneLoaded.Invoke("Meta");
    // The bank's 10 is what flies, not the 15 earned in the battle.
    EXPECT_EQ(controller->seasonPointsAnimation, 10);
}

}  // namespace
}  // namespace qb
