/*
 * Connects the guide's deck and trophy-road steps to scene buttons and to the operations behind
 * them. The constructor registers the buttons and marks with the meta scene and subscribes to the
 * clicks; Update then runs repeatedly to keep the use button named after the current hero and to
 * pass deck steps that have no hero to work with. The use button chooses a hero, and the deck slot
 * button then swaps that hero in, so the second does nothing without the first.
 */
#include "meta/collection/collection_tutorial.h"

#include "engine/log.h"
#include "meta/core/session.h"

namespace qb {

CollectionTutorial::CollectionTutorial(Session& session, MetaTutorial& meta) : session_(session) {
    // Layouts for views that bring none (headless): the tabs low on a portrait screen.
    cardsTabElement.SetCenter(162, 908, 100, 88);
    fightTabElement.SetCenter(270, 908, 100, 88);
    TutorialScene& scene = meta.scene();
    // The scene stores pointers to members of this component, so it must stay at its address for
    // as long as the scene uses them.
    for (SceneButton* b : {&cardsTab, &fightTab, &useButton, &deckSlot, &roadReward})
        scene.buttons.push_back(b);
    scene.components.push_back({StepId::collection, &cardsTabElement, &cardsTab, false});
    scene.components.push_back({StepId::replaceCardButton, &useElement, &useButton, false});
    scene.components.push_back({StepId::replaceCard, &deckSlotElement, &deckSlot, false});
    scene.components.push_back({StepId::afterReplace, nullptr, nullptr, false});
    scene.components.push_back({StepId::goToFightTab, &fightTabElement, &fightTab, false});
    scene.components.push_back({StepId::getRewardOnRoad, &roadRewardElement, &roadReward, false});
    scene.components.push_back({StepId::goToBattle, &meta.fightButtonElement, &meta.fightButton, false});

    used_ = useButton.onClick.Subscribe([this] {
        if (auto hero = session_.collection.GetNewCardInCollection())
            session_.collection.SelectHeroToDeck(*hero);
    });
    swapped_ = deckSlot.onClick.Subscribe([this] {
        auto& c = session_.collection;
        // No hero has been chosen with the use button yet, so there is nothing to swap in.
        if (!c.selectedToDeckCard) return;
        for (const auto* e : c.DeckEntries())
            if (e->slotNumberInDeck == kReplacedSlot) {
                // Slots count from 0, so slot 4 is the fifth deck card. The call moves the chosen
                // hero into that same slot, and the search ends there.
                c.RemoveHeroFromDeck(e->hero);
                return;
            }
    });
    claimed_ = roadReward.onClick.Subscribe([this] {
        auto& rating = session_.rating;
        const auto& road = rating.ratingOptions.trophyRoad;
        if (road.empty()) return;
        DropItem first;
        first.rating = &rating;
        first.Init(rating.GetRewardByRating(road.front().rating), road.front().rating, true);
        first.Claim();
    });
    // Gives the button its hero's name before the first Update, so it can be found by name at
    // once.
    Rename();
}

// Button and mark must carry the same name, for example UseButton_Tank for Tank. With no usable
// hero only the prefix is left.
void CollectionTutorial::Rename() {
    // "use" is the button of the new hero's card, whichever hero that is.
    auto hero = session_.collection.GetNewCardInCollection();
    const std::string name = hero ? "UseButton_" + std::string(EnumName(*hero)) : "UseButton_";
    useButton.name = useElement.name = name;
}

void CollectionTutorial::Update() {
    Rename();
    auto& t = session_.tutorial;
    if (t.isTutorialFinished || !t.activeStep()) return;
    const StepId step = *t.activeStep();
    // Tested only at the first of the three deck steps, since the later ones make sense only after
    // a hero was chosen there.
    if (step == StepId::replaceCardButton && !session_.collection.GetNewCardInCollection()) {
        engine::log::Info("No hero out of the deck to put in: the deck steps pass on their own");
        skipDeckSteps_ = true;
    }
    // The flag carries the decision over to the next two steps. One step is completed per Update,
    // and the next call reads the new active step.
    if (skipDeckSteps_ &&
        (step == StepId::replaceCardButton || step == StepId::replaceCard || step == StepId::afterReplace)) {
        t.CompleteStep(step);
        return;
    }
    // The deck steps are over, so a later run through them decides afresh.
    if (step == StepId::goToFightTab) skipDeckSteps_ = false;
}

}  // namespace qb
