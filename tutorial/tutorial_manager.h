// The tutorial's state as the rest of the game reads it: finished or not, the current step, and
// the step-completed event other code raises. The steps themselves come with the tutorial.
#pragma once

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

class TutorialManager {
public:
    static thread_local TutorialManager* tutorialManager;

    bool isTutorialFinished = false;
    StepId currentStepId = StepId::firstBattleIntro;
    // Set by the tutorial's battle steps and cleared by the board once done: the next merge
    // yields the deck's ranger; the next release completes the current step.
    bool isMergedHeroReplaced = false;
    bool isHeroShouldBeReleased = false;
    engine::Event<StepId> OnStepCompleted;

    void CompleteStep(StepId step) { OnStepCompleted.Invoke(step); }
};

// True when no tutorial controller exists (tools and tests that run a match on its own) or the
// tutorial has been finished.
inline bool IsTutorialFinished() {
    return !TutorialManager::tutorialManager || TutorialManager::tutorialManager->isTutorialFinished;
}

}  // namespace qb
