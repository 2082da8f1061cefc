/*
 * Ties the village's steps into the meta scene's guide. Attach registers the buttons, marks and
 * steps once and wraps the scene's step-start hook; after that Update runs each frame to start a
 * village step the guide had reached too early and to refresh the build countdown.
 */
#include "meta/village/village_tutorial.h"

#include "meta/village/board_controller.h"
#include "tutorial/meta_tutorial.h"

namespace qb {

// The scene keeps pointers to this object's members, and the hook captures this object and the
// board, so neither may move or go away while the scene can still use them.
void VillageTutorial::Attach(MetaTutorial& meta, BoardController& board) {
    // A second pass would add every button and step again and wrap the hook around itself.
    if (attached_) return;
    attached_ = true;
    TutorialScene& scene = meta.scene();
    scene_ = &scene;
    tutorial_ = meta.tutorial();
    scene.buttons.push_back(&townTabButton);
    scene.buttons.push_back(&citadelButton);
    scene.buttons.push_back(&buyButton);
    scene.components.push_back({StepId::townTab, &townTabElement, &townTabButton, false});
    scene.components.push_back({StepId::townIntro, nullptr, nullptr, false});
    scene.components.push_back({StepId::aboutTown, nullptr, nullptr, false});
    scene.components.push_back({StepId::citadel, &citadelElement, &citadelButton, false});
    scene.components.push_back({StepId::buyHouse, &buyElement, &buyButton, false});
    // The wait and the take leave the whole village in view.
    scene.components.push_back({StepId::waitForBuilding, &citadelElement, nullptr, true});
    scene.components.push_back({StepId::takeHouse, &markerElement, nullptr, true});
    scene.components.push_back({StepId::resultBuilding, nullptr, nullptr, false});
    scene.components.push_back({StepId::finishToFight, nullptr, nullptr, false});
    // The earlier hook is copied and called first, so replacing it loses none of its work.
    auto before = scene.onStepStarted;
    scene.onStepStarted = [this, before, &board](StepId step) {
        if (before) before(step);
        auto* t = tutorial_;
        if (!t) return;
        if (step == StepId::takeHouse)
            t->TutorialFingerEnable(&markerElement, &freeSpotElement, FingerState::slide);
        if (step == StepId::waitForBuilding) Update(board);
    };
}

namespace {
// Lists the same nine steps that Attach registers; a step added there is started late by Update
// only if it is added here too.
bool IsVillageStep(StepId s) {
    switch (s) {
        case StepId::townTab:
        case StepId::townIntro:
        case StepId::aboutTown:
        case StepId::citadel:
        case StepId::buyHouse:
        case StepId::waitForBuilding:
        case StepId::takeHouse:
        case StepId::resultBuilding:
        case StepId::finishToFight:
            return true;
        default:
            return false;
    }
}
}  // namespace

void VillageTutorial::Update(BoardController& board) {
    auto* t = tutorial_;
    if (!t || !attached_ || t->isTutorialFinished) return;
    // The meta scene may have got ready before the village handed over its marks: its step
    // starts now.
    if (!t->activeStep() && t->scene() == scene_ && IsVillageStep(t->currentStepId) && t->isCollectionReady &&
        t->isTranslateFinished)
        t->StartNewStep(t->currentStepId);
    if (t->activeStep() != StepId::waitForBuilding) return;
    const TutorialStep* step = t->FindStep(StepId::waitForBuilding);
    if (!step) return;
    // Built anew from the step's own text, so countdowns do not pile up: "Wait" with "01m05s" left
    // shows both on two lines, and an empty timer leaves "Wait" alone.
    t->tutorChar.tutorialText =
        step->text + (board.citadel.timerText.empty() ? "" : "\n" + board.citadel.timerText);
}

}  // namespace qb
