// The tutorial's rules over a scene of two buttons: where a stored profile resumes, how a step
// starts and ends (guide, pause, locks, the button listener), and what it reports.
#include <gtest/gtest.h>

#include "tutorial_fixture.h"

namespace qb::tuttest {
namespace {

struct Tutorial : ::testing::Test {
    TutorialManager tutorial;
    FakeBattleScene battle;
    std::vector<StepScene> loaded;

    void SetUp() override {
        tutorial.SetAuthoredSteps(test::ShippedTutorialData().steps);
        tutorial.loadScene = [this](StepScene s) { loaded.push_back(s); };
    }
    void Enter() { tutorial.SceneReady(&battle.scene); }
    // Ends steps by a tap until `step` is the one shown.
    void TapUntil(StepId step) {
        for (int i = 0; i < 40 && tutorial.activeStep() != step; ++i) {
            if (tutorial.ClickToContinueButton())
                tutorial.ClickToContinue();
            else if (tutorial.activeStep())
                tutorial.CompleteStep(*tutorial.activeStep());
            else
                break;
        }
        ASSERT_EQ(tutorial.activeStep(), step);
    }
};

TEST_F(Tutorial, AStoredProfileResumesAtItsStepsResumeStepOrTheNextHeldOne) {
    struct Case {
        StepId stored, resumed;
        StepScene scene;
    };
    const Case cases[] = {
        {StepId::firstBattleIntro, StepId::firstBattleIntro, StepScene::Core},
        {StepId::buy, StepId::firstBattleIntro, StepScene::Core},
        {StepId::fight, StepId::firstBattleIntro, StepScene::Core},
        {StepId::towersUpgrade, StepId::towers, StepScene::Core},
        {StepId::finish, StepId::finish, StepScene::Meta},
        // The meta steps between the battles resume where the cards screen or the road can.
        {StepId::collection, StepId::collection, StepScene::Meta},
        {StepId::replaceCard, StepId::collection, StepScene::Meta},
        {StepId::afterReplace, StepId::goToFightTab, StepScene::Meta},
        {StepId::getRewardOnRoad, StepId::getRewardOnRoad, StepScene::Meta},
        {StepId::goToBattle, StepId::goToBattle, StepScene::Meta},
        // The chest steps resume at the cards tab; the first win's reward is not given twice.
        {StepId::getReward, StepId::collection, StepScene::Meta},
        {StepId::lootboxClaimed, StepId::collection, StepScene::Meta},
        {StepId::newCard, StepId::collection, StepScene::Meta},
        // The village's steps resume where they were; buying resumes at tapping the citadel.
        {StepId::townTab, StepId::townTab, StepScene::Meta},
        {StepId::buyHouse, StepId::citadel, StepScene::Meta},
        {StepId::waitForBuilding, StepId::waitForBuilding, StepScene::Meta},
        {StepId(99), StepId::finish, StepScene::Meta},
    };
    for (const Case& c : cases) {
        loaded.clear();
        tutorial.Init(false, c.stored);
        EXPECT_FALSE(tutorial.isTutorialFinished);
        EXPECT_EQ(tutorial.currentStepId, c.resumed) << int(c.stored);
        EXPECT_EQ(loaded, std::vector<StepScene>{c.scene}) << int(c.stored);
    }
    // A finished profile stays finished and opens nothing.
    loaded.clear();
    tutorial.Init(true, StepId::buy);
    EXPECT_TRUE(tutorial.isTutorialFinished);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(Tutorial, AButtonStepEndsOnItsPressAndThenStopsListening) {
    Enter();
    ASSERT_EQ(tutorial.activeStep(), StepId::firstBattleIntro);
    // The intro locks every button.
    EXPECT_FALSE(battle.buy.Press());
    EXPECT_EQ(battle.buys, 0);
    tutorial.ClickToContinue();

    // `buy`: only its button is pressable, and its press both buys and ends the step.
    ASSERT_EQ(tutorial.activeStep(), StepId::buy);
    EXPECT_TRUE(tutorial.maskShown);
    EXPECT_EQ(tutorial.maskTarget, &battle.buyElement);
    EXPECT_FALSE(battle.castle.Press());
    EXPECT_EQ(tutorial.fingerState, FingerState::press);
    EXPECT_TRUE(battle.buy.Press());
    EXPECT_EQ(battle.buys, 1);
    EXPECT_EQ(tutorial.currentStepId, StepId::mana);

    // A later press of the same button, even unlocked, ends nothing.
    battle.buy.interactable = true;
    EXPECT_TRUE(battle.buy.Press());
    EXPECT_EQ(battle.buys, 2);
    EXPECT_EQ(tutorial.currentStepId, StepId::mana);
    EXPECT_EQ(battle.buy.onClick.Count(), 1u) << "only the scene's own listener is left";
}

TEST_F(Tutorial, PausedStepsStopTheClockAndEndingAStepRestartsIt) {
    Enter();
    EXPECT_EQ(battle.clock.timeScale, 0) << "the intro pauses";
    EXPECT_TRUE(tutorial.tutorChar.shown);
    EXPECT_EQ(tutorial.tutorChar.pos, Pos::LeftDown) << "the intro leaves the rival's castle in sight";
    EXPECT_TRUE(tutorial.ClickToContinueButton());
    tutorial.ClickToContinue();
    EXPECT_EQ(battle.clock.timeScale, 0) << "`buy` pauses as soon as it starts";
    EXPECT_EQ(tutorial.tutorChar.pos, Pos::LeftTop);

    TapUntil(StepId::castle);
    EXPECT_EQ(tutorial.tutorChar.pos, Pos::LeftTop) << "the castle step leaves our own castle in sight";
    tutorial.ClickToContinue();

    // `fight` pauses until the guide is sent away; the step itself waits for the won battle.
    ASSERT_EQ(tutorial.activeStep(), StepId::fight);
    EXPECT_EQ(battle.clock.timeScale, 0);
    tutorial.ClickToContinue();
    EXPECT_EQ(battle.clock.timeScale, 1);
    EXPECT_FALSE(tutorial.tutorChar.shown);
    EXPECT_EQ(tutorial.currentStepId, StepId::fight);
    EXPECT_TRUE(battle.buy.Press()) << "free play: the buttons are back";

    // The won battle ends it. `collection` starts only in the meta scene: nothing is left on
    // screen, and the clock is not stopped again.
    tutorial.CompleteStep(StepId::fight);
    EXPECT_EQ(tutorial.currentStepId, StepId::collection);
    EXPECT_FALSE(tutorial.activeStep());
    EXPECT_FALSE(tutorial.tutorChar.shown);
    EXPECT_FALSE(tutorial.maskShown);
    EXPECT_EQ(battle.clock.timeScale, 1);
}

TEST_F(Tutorial, EveryStepStartAndEndIsReportedAsOnboarding) {
    EventLog log(tutorial);
    Enter();
    tutorial.ClickToContinue();
    ASSERT_EQ(log.events.size(), 3u);
    struct Expected {
        int id;
        const char* step;
        const char* status;
    };
    const Expected expected[] = {
        {0, "firstBattleIntro", "started"}, {0, "firstBattleIntro", "completed"}, {1, "buy", "started"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log.events[i].name, "onboarding");
        EXPECT_EQ(log.events[i].parameters["myId"], expected[i].id);
        EXPECT_EQ(log.events[i].parameters["step"], expected[i].step);
        EXPECT_EQ(log.events[i].parameters["status"], expected[i].status);
    }
}

TEST_F(Tutorial, AStepStartsOnlyInASceneThatMarksItAndTheSkipEndsEverything) {
    // The meta scene marks only `finish`: a battle step waits there with nothing shown.
    engine::Clock clock;
    SceneButton fight{"Fight"};
    SceneElement fightElement{"Fight"};
    TutorialScene meta;
    meta.id = StepScene::Meta;
    meta.clock = &clock;
    meta.buttons = {&fight};
    meta.components = {TutorialComponent{StepId::finish, &fightElement, &fight, false}};
    tutorial.SceneReady(&meta);
    tutorial.IsCollectionReady();
    EXPECT_FALSE(tutorial.activeStep());
    EXPECT_FALSE(tutorial.tutorChar.shown);

    // At `finish` the meta scene shows it, and the FIGHT press finishes the tutorial for good.
    tutorial.currentStepId = StepId::finish;
    tutorial.SceneGone(&meta);
    tutorial.SceneReady(&meta);
    tutorial.IsCollectionReady();
    ASSERT_EQ(tutorial.activeStep(), StepId::finish);
    EXPECT_TRUE(fight.Press());
    EXPECT_TRUE(tutorial.isTutorialFinished);
    for (const auto& s : tutorial.steps) EXPECT_TRUE(s.isCompleted) << StepName(s.uid);
    tutorial.CompleteStep(StepId::buy);
    EXPECT_EQ(tutorial.currentStepId, StepId::finish) << "late reports change nothing";

    // The skip from the first step.
    TutorialManager fresh;
    fresh.SetAuthoredSteps(test::ShippedTutorialData().steps);
    fresh.SkipAllTutorial();
    EXPECT_TRUE(fresh.isTutorialFinished);
    fresh.Init(false, StepId::buy);
    EXPECT_TRUE(fresh.isTutorialFinished) << "a skip holds for the whole run";
}

TEST_F(Tutorial, TheFingerSlidesOnRealTimeAndStartsOverAtItsEnd) {
    SceneElement from{"Slot0"}, to{"Slot1"};
    from.SetCenter(100, 700, 60, 60);
    to.SetCenter(300, 700, 60, 60);
    tutorial.TutorialFingerEnable(&from, &to, FingerState::slide);
    EXPECT_FLOAT_EQ(tutorial.fingerPosition.x, 100);
    float last = 100;
    bool wrapped = false;
    for (int i = 0; i < 2000 && !wrapped; ++i) {
        tutorial.Update(1.0f / 60);
        if (tutorial.fingerPosition.x < last)
            wrapped = true;
        else
            EXPECT_GE(tutorial.fingerPosition.x, last);
        last = tutorial.fingerPosition.x;
    }
    EXPECT_TRUE(wrapped) << "the finger jumps back to its start near the end";
    EXPECT_FLOAT_EQ(tutorial.fingerPosition.x, 100);
    // A press stays on its element.
    tutorial.TutorialFingerEnable(&to, &to, FingerState::press);
    tutorial.Update(0.5f);
    EXPECT_FLOAT_EQ(tutorial.fingerPosition.x, 300);
}

}  // namespace
}  // namespace qb::tuttest
