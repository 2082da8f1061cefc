#include "tutorial/meta_tutorial.h"

#include "engine/world.h"

namespace qb {

MetaTutorial::MetaTutorial(TutorialManager* tutorial, std::function<void()> fight,
                           std::function<bool()> profileLoaded)
    : tutorial_(tutorial), profileLoaded_(std::move(profileLoaded)) {
    fightPressed_ = fightButton.onClick.Subscribe([f = std::move(fight)] {
        if (f) f();
    });
    // A layout for views that bring none: the button low in the middle of a portrait screen.
    fightButtonElement.SetCenter(270, 800, 240, 80);
}

void MetaTutorial::Start() {
    scene_.id = StepScene::Meta;
    scene_.clock = &world().clock;
    // Other parts of the meta scene may have added their buttons and marks already.
    scene_.buttons.insert(scene_.buttons.begin(), &fightButton);
    scene_.components.insert(scene_.components.begin(),
                             TutorialComponent{StepId::finish, &fightButtonElement, &fightButton, false});
    if (auto* t = tutorial_) t->SceneReady(&scene_);
}

void MetaTutorial::Update() {
    auto* t = tutorial_;
    if (!t || t->scene() != &scene_) return;
    if (!ready_ && profileLoaded_ && profileLoaded_()) {
        ready_ = true;
        t->IsCollectionReady();
    }
    t->Update(time().unscaledDeltaTime);
}

void MetaTutorial::OnDestroy() {
    if (auto* t = tutorial_) t->SceneGone(&scene_);
}

bool MetaTutorial::AutoplayStep() {
    auto* t = tutorial_;
    // Not before the scene is ready: its first step may be about to start and lock FIGHT.
    if (!ready_) return false;
    if (t && t->scene() == &scene_ && !t->isTutorialFinished && t->activeStep()) {
        if (t->ClickToContinueButton()) {
            t->ClickToContinue();
            return true;
        }
        const TutorialComponent* c = t->ActiveComponent();
        if (c && c->targetButton) return c->targetButton->Press();
    }
    return fightButton.Press();
}

}  // namespace qb
