// The tutorial's state as the rest of the game reads it: finished or not, the current step, and
// the step-completed event other code raises. The guided steps themselves (their texts, masks
// and fingers) come with the tutorial screens; the state, the order of steps and the skip are
// here, because the battle's rules and the profile read them.
#pragma once

#include <vector>

#include "engine/event.h"

namespace qb {

// The numbers are stored in the profile; the order steps run in is the authored list's.
enum class StepId {
    firstBattleIntro = 0,
    buy = 1,
    mana = 2,
    buyAgain = 3,
    merge = 4,
    mergeResult = 5,
    mergeResultDescr = 6,
    castle = 7,
    fight = 8,
    collection = 9,
    getReward = 10,
    newCard = 11,
    replaceCardButton = 12,
    replaceCard = 13,
    afterReplace = 14,
    goToFightTab = 15,
    lootboxClaimed = 16,
    goToBattle = 17,
    towers = 18,
    towersUpgradeButton = 19,
    towersUpgrade = 20,
    secondFight = 21,
    townTab = 22,
    aboutTown = 23,
    citadel = 24,
    buyHouse = 25,
    takeHouse = 26,
    resultBuilding = 27,
    finish = 28,
    townIntro = 29,
    waitForBuilding = 30,
    finishToFight = 31,
    getRewardOnRoad = 32,
};

const char* StepName(StepId step);

// One authored step, as far as the state needs it.
struct TutorialStep {
    StepId uid = StepId::firstBattleIntro;
    bool isCompleted = false;
    bool isLastStep = false;
    StepId startFromStepIfCrashed = StepId::firstBattleIntro;
};

class TutorialManager {
public:
    static thread_local TutorialManager* tutorialManager;

    TutorialManager();

    bool isTutorialFinished = false;
    StepId currentStepId = StepId::firstBattleIntro;
    // Set by the tutorial's battle steps and cleared by the board once done: the next merge
    // yields the deck's ranger; the next release completes the current step.
    bool isMergedHeroReplaced = false;
    bool isHeroShouldBeReleased = false;
    // The authored steps in running order. Until the guided steps are authored, the list holds
    // every step once with `finish` last, so the state moves and the skip ends it.
    std::vector<TutorialStep> steps;
    engine::Event<StepId> OnStepCompleted;
    // True once guided steps run that pause and restart the game clock themselves. Until then
    // nothing would restart a clock the battle stopped, so scene loads restart it as after the
    // tutorial.
    bool stepsDriveClock = false;
    // Saves the profile after a step ended (the meta controller's save).
    void (*saveProfile)() = nullptr;

    // Back to a new player's state (the profile was deleted).
    void Reset();
    // From the profile at each meta load.
    void Init(bool isFinished, StepId currentStep);
    void CompleteStep(StepId step) { OnStepCompleted.Invoke(step); }
    // Ends the step `finish`, which finishes the tutorial (the P key, and `--skip-tutorial`).
    void SkipAllTutorial();
    // The development key P, read every frame.
    void HandleKeys(bool pPressed);

private:
    void IsCompletedStep(StepId step);
    // A skip is for the whole run: a profile loaded later does not bring the tutorial back.
    bool skipped_ = false;
    engine::Subscription completed_;
};

// True when no tutorial controller exists (tools and tests that run a match on its own) or the
// tutorial has been finished.
inline bool IsTutorialFinished() {
    return !TutorialManager::tutorialManager || TutorialManager::tutorialManager->isTutorialFinished;
}

}  // namespace qb
