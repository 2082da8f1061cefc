// The tutorial's part of the meta scene: the FIGHT button as the tutorial's button and element,
// the mark of the last step on it, and a player's way through the meta steps for the autoplay
// (tap the guide, press the highlighted button, else FIGHT).
#pragma once

#include <functional>

#include "engine/game_object.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

class MetaTutorial : public engine::Component {
public:
    // `tutorial` is the game's guide (none: the scene plays unguided); `fight` starts a battle;
    // `profileLoaded` tells when the meta scene holds the profile.
    MetaTutorial(TutorialManager* tutorial, std::function<void()> fight, std::function<bool()> profileLoaded);

    SceneButton fightButton{"Fight"};
    SceneElement fightButtonElement{"Fight"};
    TutorialScene& scene() { return scene_; }
    TutorialManager* tutorial() const { return tutorial_; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // One action of a player who follows the guide; true when it pressed FIGHT or acted on a step.
    bool AutoplayStep();

private:
    TutorialManager* tutorial_;
    std::function<bool()> profileLoaded_;
    TutorialScene scene_;
    engine::Subscription fightPressed_;
    bool ready_ = false;
};

}  // namespace qb
