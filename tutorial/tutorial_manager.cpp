#include "tutorial/tutorial_manager.h"

#include <iterator>
#include <string>

#include "engine/log.h"

namespace qb {

thread_local TutorialManager* TutorialManager::tutorialManager = nullptr;

namespace {
// The running order of the two guided battles and the village steps, `finish` last.
constexpr StepId kDefaultOrder[] = {
    StepId::firstBattleIntro,
    StepId::buy,
    StepId::mana,
    StepId::buyAgain,
    StepId::merge,
    StepId::mergeResult,
    StepId::mergeResultDescr,
    StepId::castle,
    StepId::fight,
    StepId::collection,
    StepId::getReward,
    StepId::newCard,
    StepId::replaceCardButton,
    StepId::replaceCard,
    StepId::afterReplace,
    StepId::goToFightTab,
    StepId::getRewardOnRoad,
    StepId::lootboxClaimed,
    StepId::goToBattle,
    StepId::towers,
    StepId::towersUpgradeButton,
    StepId::towersUpgrade,
    StepId::secondFight,
    StepId::townTab,
    StepId::townIntro,
    StepId::aboutTown,
    StepId::citadel,
    StepId::buyHouse,
    StepId::waitForBuilding,
    StepId::takeHouse,
    StepId::resultBuilding,
    StepId::finishToFight,
    StepId::finish,
};
constexpr const char* kStepNames[] = {
    "firstBattleIntro",
    "buy",
    "mana",
    "buyAgain",
    "merge",
    "mergeResult",
    "mergeResultDescr",
    "castle",
    "fight",
    "collection",
    "getReward",
    "newCard",
    "replaceCardButton",
    "replaceCard",
    "afterReplace",
    "goToFightTab",
    "lootboxClaimed",
    "goToBattle",
    "towers",
    "towersUpgradeButton",
    "towersUpgrade",
    "secondFight",
    "townTab",
    "aboutTown",
    "citadel",
    "buyHouse",
    "takeHouse",
    "resultBuilding",
    "finish",
    "townIntro",
    "waitForBuilding",
    "finishToFight",
    "getRewardOnRoad",
};
}  // namespace

const char* StepName(StepId step) {
    int i = int(step);
    return i >= 0 && i < int(std::size(kStepNames)) ? kStepNames[i] : "?";
}

TutorialManager::TutorialManager() {
    Reset();
    completed_ = OnStepCompleted.Subscribe([this](StepId step) { IsCompletedStep(step); });
}

void TutorialManager::Reset() {
    skipped_ = false;
    isTutorialFinished = false;
    currentStepId = StepId::firstBattleIntro;
    steps.clear();
    for (StepId id : kDefaultOrder) {
        TutorialStep s;
        s.uid = id;
        s.startFromStepIfCrashed = id;
        s.isLastStep = id == StepId::finish;
        steps.push_back(s);
    }
}

void TutorialManager::Init(bool isFinished, StepId currentStep) {
    isTutorialFinished = isFinished || skipped_;
    if (isTutorialFinished) {
        for (auto& s : steps) s.isCompleted = true;
        return;
    }
    currentStepId = currentStep;
    for (const auto& s : steps)
        if (s.uid == currentStep) currentStepId = s.startFromStepIfCrashed;
}

void TutorialManager::IsCompletedStep(StepId step) {
    engine::log::Info(std::string(StepName(step)) + " <---this step is trigger");
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].uid != step) continue;
        steps[i].isCompleted = true;
        if (steps[i].isLastStep) {
            isTutorialFinished = true;
            currentStepId = step;
        } else if (i + 1 < steps.size()) {
            currentStepId = steps[i + 1].uid;
        }
        break;
    }
    if (saveProfile) saveProfile();
}

void TutorialManager::SkipAllTutorial() {
    skipped_ = true;
    CompleteStep(StepId::finish);
}

void TutorialManager::HandleKeys(bool pPressed) {
    if (pPressed && !isTutorialFinished) SkipAllTutorial();
}

}  // namespace qb
