// The tutorial: the authored guided steps, which one runs, and what it shows (the guide at one of
// its anchors, the dimming mask with its cut-out, the finger, the pause, the button locks). The
// rest of the game reads whether it is finished and the current step, and reports the events
// that end steps through OnStepCompleted. Nothing here draws: the window reads this state and
// paints it; the game's buttons ask the locks here before they react.
//
// A scene hands its buttons and marked elements over when it is ready (SceneReady) and takes
// them back when it goes (SceneGone). A step starts only in a scene that marks it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/tutorial_data.h"
#include "engine/clock.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/scene_button.h"

namespace qb {

namespace analytics {
class Analytics;
}

const char* StepName(StepId step);

using ::engine::SceneButton;

// An element a step can highlight or point at: its name (the UI element's) and its rectangle on
// screen, in pixels, as the scene's layout last placed it.
struct SceneElement {
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
    engine::Vec3 Center() const { return {x + w * 0.5f, y + h * 0.5f, 0}; }
    void SetCenter(float cx, float cy, float width, float height) {
        x = cx - width * 0.5f;
        y = cy - height * 0.5f;
        w = width;
        h = height;
    }
};

// Marks a scene's element for a step.
struct TutorialComponent {
    StepId stepId = StepId::firstBattleIntro;
    SceneElement* uiObject = nullptr;     // the element to highlight, or none
    SceneButton* targetButton = nullptr;  // the button the step waits for, or none
    bool isUiObjectNotAMask = false;      // highlight nothing even though an element is set
};

// What one scene offers the tutorial.
struct TutorialScene {
    StepScene id = StepScene::Core;
    engine::Clock* clock = nullptr;
    std::vector<SceneButton*> buttons;
    std::vector<TutorialComponent> components;
    // The scene's own part of a step's set-up (fixed buys, the opponent's mana, the finger's
    // path across the board); called after the tutorial's part.
    std::function<void(StepId)> onStepStarted;
};

// One authored step with its running state.
struct TutorialStep : TutorialStepRecord {
    bool isCompleted = false;
};

// The guide as shown.
struct TutorialCharacter {
    bool shown = false;
    Pos pos = Pos::LeftTop;
    std::string tutorialText;
    bool tapToContinue = false;  // the "tap to continue" line and the guide's button
};

struct FingerSlidesCoords {
    StepId stepId = StepId::firstBattleIntro;
    engine::Vec3 from{}, to{};
};

class TutorialManager {
public:
    TutorialManager();
    TutorialManager(const TutorialManager&) = delete;
    TutorialManager& operator=(const TutorialManager&) = delete;

    bool isTutorialFinished = false;
    StepId currentStepId = StepId::firstBattleIntro;
    // Set by the battle steps and cleared by the board once done: the next merge yields the
    // deck's ranger; the next release completes the current step.
    bool isMergedHeroReplaced = false;
    bool isHeroShouldBeReleased = false;
    bool isFirstBattleCompleted = false;
    // The authored steps in running order.
    std::vector<TutorialStep> steps;
    engine::Event<StepId> OnStepCompleted;
    engine::Event<> OnTranslationFinished;
    // Kept for the scene controller: a scene load restarts a stopped clock during the tutorial
    // too, and a step that pauses pauses again when it starts.
    bool stepsDriveClock = false;
    // Saves the profile after a step ended (the meta controller's save).
    std::function<void()> saveProfile;
    // Where the onboarding events go (the session's; none: nowhere).
    analytics::Analytics* analytics = nullptr;
    // The hints of the first battles; none when no data was given (tools and tests that build a
    // game by hand), and then no hint ever pauses a battle.
    std::optional<TutorialHintsOptions> hintsOptions;
    // Loads the scene of a step the game resumes at (the scene controller's LoadSceneById).
    std::function<void(StepScene)> loadScene;

    // What the window shows.
    TutorialCharacter tutorChar;
    bool maskShown = false;
    const SceneElement* maskTarget = nullptr;  // the cut-out's element
    FingerState fingerState = FingerState::none;
    FingerSlidesCoords fingerCoords;
    const SceneElement* fingerFrom = nullptr;  // the finger follows these elements when set
    const SceneElement* fingerTo = nullptr;
    engine::Vec3 fingerPosition{};
    bool ClickToContinueButton() const { return tutorChar.shown && tutorChar.tapToContinue; }

    StepScene sceneId = StepScene::NaScene;
    bool isTranslateFinished = true;
    bool isCollectionReady = false;

    // Back to a new player's state (the profile was deleted).
    void Reset();
    // Replaces the step list with the authored one (a new player's state).
    void SetAuthoredSteps(const std::vector<TutorialStepRecord>& list);
    // From the profile at each meta load.
    void Init(bool isFinished, StepId currentStep);
    void CompleteStep(StepId step) { OnStepCompleted.Invoke(step); }
    // Ends the step `finish`, which finishes the tutorial (the P key, and `--skip-tutorial`).
    void SkipAllTutorial();
    // The development key P, read every frame.
    void HandleKeys(bool pPressed);

    // Scenes.
    void SceneReady(TutorialScene* scene);
    void SceneGone(const TutorialScene* scene);
    const TutorialScene* scene() const { return scene_; }
    SceneButton* FindButton(const std::string& name) const;
    void IsCollectionReady();
    void IsTranslateFinished();
    void IsTutorialReady();

    void StartNewStep(StepId stepId);
    // The guide's tap.
    void ClickToContinue();
    void SetPause(bool isPaused);
    // Once a frame on real time: the finger moves on while the game is paused.
    void Update(float unscaledDeltaTime);

    // The step on screen now (started and not yet ended), or none.
    std::optional<StepId> activeStep() const { return activeStep_; }
    const TutorialStep* FindStep(StepId id) const;
    const TutorialComponent* ActiveComponent() const;

    // Set-up helpers.
    void TutorialCharEnable(Pos pos, bool isClickable, StepId stepId);
    void TutorialCharDisable();
    void TutorialFingerEnable(const SceneElement* from, const SceneElement* to, FingerState state);
    void TutorialFingerDisable();
    void EnableMask(const SceneElement* element);
    void DisableMask();
    void EnableAllUI();
    void DisableAllUI();
    void CompletedStepsBefore(StepId current);

private:
    void IsCompletedStep(StepId step);
    void SendOnboarding(StepId step, const char* status);
    // The step to run for a stored one: its own resume step, or for a step the list does not
    // hold, the resume step of the next listed step in the game's running order.
    StepId ResumeStepFor(StepId stored) const;
    int IndexOf(StepId id) const;

    // A skip is for the whole run: a profile loaded later does not bring the tutorial back.
    bool skipped_ = false;
    bool completedLogged_ = false;  // "Tutorial completed" is said once a run, not at every meta load
    TutorialScene* scene_ = nullptr;
    std::optional<StepId> activeStep_;
    engine::Subscription completed_, translated_;
    engine::Subscription buttonListener_;
    SceneButton* listenedButton_ = nullptr;
};

}  // namespace qb
