#include "tutorial/tutorial_manager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "analytics/analytics.h"
#include "engine/log.h"

namespace qb {

const char* StepName(StepId step) {
    int i = int(step);
    return i >= 0 && i < EnumNames<StepId>::count ? EnumNames<StepId>::names[i].data() : "?";
}

TutorialManager::TutorialManager() {
    Reset();
    completed_ = OnStepCompleted.Subscribe([this](StepId step) { IsCompletedStep(step); });
    translated_ = OnTranslationFinished.Subscribe([this] { IsTranslateFinished(); });
}

void TutorialManager::Reset() {
    skipped_ = false;
    completedLogged_ = false;
    isTutorialFinished = false;
    currentStepId = StepId::firstBattleIntro;
    isMergedHeroReplaced = isHeroShouldBeReleased = isFirstBattleCompleted = false;
    if (steps.empty()) {
        // Until an authored list is given (tools and tests that build a game by hand), every step
        // once in the game's running order, `finish` last.
        for (StepId id : kStepRunningOrder) {
            TutorialStep s;
            s.uid = id;
            s.startFromStepIfCrashed = id;
            s.isStartedAfterPrevious = true;
            s.isLastStep = id == StepId::finish;
            steps.push_back(s);
        }
    }
    for (auto& s : steps) s.isCompleted = false;
    currentStepId = steps.front().uid;
    activeStep_.reset();
    buttonListener_.Reset();
    listenedButton_ = nullptr;
    TutorialCharDisable();
    TutorialFingerDisable();
    DisableMask();
}

void TutorialManager::SetAuthoredSteps(const std::vector<TutorialStepRecord>& list) {
    steps.clear();
    for (const auto& r : list) {
        TutorialStep s;
        static_cast<TutorialStepRecord&>(s) = r;
        steps.push_back(s);
    }
    currentStepId = steps.empty() ? StepId::finish : steps.front().uid;
}

int TutorialManager::IndexOf(StepId id) const {
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].uid == id) return int(i);
    return -1;
}

const TutorialStep* TutorialManager::FindStep(StepId id) const {
    int i = IndexOf(id);
    return i < 0 ? nullptr : &steps[size_t(i)];
}

StepId TutorialManager::ResumeStepFor(StepId stored) const {
    if (const TutorialStep* s = FindStep(stored)) return s->startFromStepIfCrashed;
    // A step the list leaves out (an older or newer game wrote it): the next listed one after it
    // in the running order, else the last listed step, which ends the tutorial.
    const auto* begin = std::begin(kStepRunningOrder);
    const auto* end = std::end(kStepRunningOrder);
    const auto* at = std::find(begin, end, stored);
    for (const auto* it = at == end ? end : at + 1; it != end; ++it)
        if (const TutorialStep* s = FindStep(*it)) return s->startFromStepIfCrashed;
    return steps.empty() ? StepId::finish : steps.back().uid;
}

void TutorialManager::Init(bool isFinished, StepId currentStep) {
    isTutorialFinished = isFinished || skipped_;
    if (isTutorialFinished) {
        for (auto& s : steps) s.isCompleted = true;
        return;
    }
    currentStepId = ResumeStepFor(currentStep);
    const TutorialStep* s = FindStep(currentStepId);
    if (!s) return;
    // The meta screens have no tabs to open yet; the step's scene is opened when it is not the
    // one being loaded.
    if (loadScene) loadScene(s->stepSceneId);
}

void TutorialManager::SceneGone(const TutorialScene* scene) {
    if (scene_ != scene || !scene) return;
    buttonListener_.Reset();
    listenedButton_ = nullptr;
    TutorialCharDisable();
    TutorialFingerDisable();
    DisableMask();
    activeStep_.reset();
    scene_ = nullptr;
    sceneId = StepScene::NaScene;
}

void TutorialManager::SceneReady(TutorialScene* scene) {
    if (scene_) SceneGone(scene_);
    scene_ = scene;
    if (!scene) return;
    sceneId = scene->id;
    if (isTutorialFinished) return;
    if (scene->id == StepScene::Core) {
        // A battle always starts afresh, so a battle step resumes at its battle's first step: a
        // restart in the middle of it, and a lost guided battle, both play the guided battle again.
        if (const TutorialStep* s = FindStep(currentStepId); s && s->stepSceneId == StepScene::Core)
            currentStepId = s->startFromStepIfCrashed;
        isCollectionReady = true;
        IsTutorialReady();
    } else {
        // The meta scene is ready once its profile has been loaded (IsCollectionReady).
        isCollectionReady = false;
    }
}

void TutorialManager::IsCollectionReady() {
    isCollectionReady = true;
    IsTutorialReady();
}

void TutorialManager::IsTranslateFinished() {
    isTranslateFinished = true;
    IsTutorialReady();
}

SceneButton* TutorialManager::FindButton(const std::string& name) const {
    if (!scene_) return nullptr;
    for (SceneButton* b : scene_->buttons)
        if (b->name == name) return b;
    return nullptr;
}

void TutorialManager::IsTutorialReady() {
    if (!isTranslateFinished || !isCollectionReady || !scene_) return;
    EnableAllUI();
    if (isTutorialFinished) {
        if (!std::exchange(completedLogged_, true)) engine::log::Info("Tutorial completed");
        return;
    }
    CompletedStepsBefore(currentStepId);
    engine::log::Info(std::string("new step started ") + StepName(currentStepId));
    StartNewStep(currentStepId);
}

void TutorialManager::CompletedStepsBefore(StepId current) {
    int at = IndexOf(current);
    if (at < 0) return;
    // The steps from the current one on run (again), so they are not completed.
    for (size_t i = 0; i < steps.size(); ++i) steps[i].isCompleted = int(i) < at;
}

const TutorialComponent* TutorialManager::ActiveComponent() const {
    if (!scene_ || !activeStep_) return nullptr;
    for (const auto& c : scene_->components)
        if (c.stepId == *activeStep_) return &c;
    return nullptr;
}

void TutorialManager::StartNewStep(StepId stepId) {
    if (!scene_ || isTutorialFinished) return;
    const TutorialStep* step = FindStep(stepId);
    const TutorialComponent* component = nullptr;
    for (const auto& c : scene_->components)
        if (c.stepId == stepId) component = &c;
    // A step the scene does not mark waits for a scene that does.
    if (!step || !component) return;
    activeStep_ = stepId;

    // The highlight, and with it the locks: only the target button stays pressable.
    if (!component->uiObject || component->isUiObjectNotAMask) {
        DisableMask();
    } else {
        EnableMask(component->uiObject);
        DisableAllUI();
    }
    if (step->allButtonsOff) DisableAllUI();
    if (SceneButton* target = component->targetButton) {
        target->interactable = true;
        if (step->isButtonTrigger) {
            listenedButton_ = target;
            buttonListener_ = target->onClick.Subscribe([this, stepId] { IsCompletedStep(stepId); });
        }
        const SceneElement* at = component->uiObject;
        if (step->finger == FingerState::press) TutorialFingerEnable(at, at, FingerState::press);
    }

    // The step's own set-up.
    if (step->character) TutorialCharEnable(*step->character, step->tap != GuideTap::none, stepId);
    if (step->paused) SetPause(true);
    if (scene_->onStepStarted) scene_->onStepStarted(stepId);
    SendOnboarding(stepId, "started");
}

void TutorialManager::IsCompletedStep(StepId step) {
    // A finished tutorial stays finished; late reports change nothing.
    if (isTutorialFinished) return;
    engine::log::Info(std::string(StepName(step)) + " <---this step is trigger");
    // Undo every set-up.
    DisableMask();
    EnableAllUI();
    TutorialCharDisable();
    SetPause(false);
    TutorialFingerDisable();
    if (activeStep_ == step) activeStep_.reset();
    // A button-trigger step stops listening, so a later press of its button ends nothing.
    if (listenedButton_) {
        buttonListener_.Reset();
        listenedButton_ = nullptr;
    }

    // The end is reported before the next step's start, so the records read in order.
    SendOnboarding(step, "completed");
    int i = IndexOf(step);
    if (i >= 0) {
        TutorialStep& s = steps[size_t(i)];
        s.isCompleted = true;
        if (s.isLastStep) {
            isTutorialFinished = true;
            currentStepId = step;
        } else if (size_t(i) + 1 < steps.size()) {
            const TutorialStep& next = steps[size_t(i) + 1];
            currentStepId = next.uid;
            engine::log::Info(std::string("----------") + " STEP FINISHED " + StepName(step) + " -> " +
                              StepName(next.uid));
            if (next.isStartedAfterPrevious) StartNewStep(next.uid);
        }
    }
    if (saveProfile) saveProfile();
}

void TutorialManager::ClickToContinue() {
    if (!ClickToContinueButton() || !activeStep_) return;
    const TutorialStep* s = FindStep(*activeStep_);
    if (s && s->tap == GuideTap::dismiss) {
        // The step waits for a game event; the tap only lets the game go on.
        TutorialCharDisable();
        DisableMask();
        EnableAllUI();
        SetPause(false);
        TutorialFingerDisable();
        return;
    }
    CompleteStep(currentStepId);
}

void TutorialManager::SetPause(bool isPaused) {
    if (scene_ && scene_->clock) scene_->clock->timeScale = isPaused ? 0.0f : 1.0f;
}

void TutorialManager::SkipAllTutorial() {
    skipped_ = true;
    CompleteStep(StepId::finish);
    if (!isTutorialFinished) {
        // A list without `finish` still ends.
        isTutorialFinished = true;
        for (auto& s : steps) s.isCompleted = true;
        if (saveProfile) saveProfile();
    }
}

void TutorialManager::HandleKeys(bool pPressed) {
    if (pPressed && !isTutorialFinished) SkipAllTutorial();
}

void TutorialManager::TutorialCharEnable(Pos pos, bool isClickable, StepId stepId) {
    tutorChar.shown = true;
    tutorChar.pos = pos;
    const TutorialStep* s = FindStep(stepId);
    tutorChar.tutorialText = s ? s->text : std::string();
    tutorChar.tapToContinue = isClickable;
}

void TutorialManager::TutorialCharDisable() {
    tutorChar.shown = false;
    tutorChar.tapToContinue = false;
}

void TutorialManager::TutorialFingerEnable(const SceneElement* from, const SceneElement* to,
                                           FingerState state) {
    fingerFrom = from;
    fingerTo = to;
    fingerState = state;
    fingerCoords.stepId = activeStep_.value_or(currentStepId);
    fingerCoords.from = from ? from->Center() : engine::Vec3{};
    fingerCoords.to = to ? to->Center() : fingerCoords.from;
    fingerPosition = fingerCoords.from;
}

void TutorialManager::TutorialFingerDisable() {
    fingerState = FingerState::none;
    fingerFrom = fingerTo = nullptr;
}

void TutorialManager::Update(float dt) {
    if (fingerState == FingerState::none) return;
    // The elements may have moved since the finger was set (a window's layout).
    if (fingerFrom) fingerCoords.from = fingerFrom->Center();
    if (fingerTo) fingerCoords.to = fingerTo->Center();
    if (fingerState == FingerState::press) {
        fingerPosition = fingerCoords.from;
        return;
    }
    const float u = 2 * dt;
    const float k = std::clamp(10 * u * u * (3 - 2 * u), 0.0f, 1.0f);
    fingerPosition = fingerPosition + (fingerCoords.to - fingerPosition) * k;
    if (engine::Distance(fingerPosition, fingerCoords.to) <= 0.1f) fingerPosition = fingerCoords.from;
}

void TutorialManager::EnableMask(const SceneElement* element) {
    maskShown = true;
    maskTarget = element;
}

void TutorialManager::DisableMask() {
    maskShown = false;
    maskTarget = nullptr;
}

void TutorialManager::EnableAllUI() {
    if (!scene_) return;
    for (SceneButton* b : scene_->buttons) b->interactable = true;
}

void TutorialManager::DisableAllUI() {
    if (!scene_) return;
    for (SceneButton* b : scene_->buttons) b->interactable = false;
}

void TutorialManager::SendOnboarding(StepId step, const char* status) {
    analytics::AnalyticsEvent e{"onboarding", {}};
    e.parameters["myId"] = int(step);
    e.parameters["step"] = StepName(step);
    e.parameters["status"] = status;
    if (analytics) analytics->Send(std::move(e));
}

}  // namespace qb
