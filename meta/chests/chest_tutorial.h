// The guide's chest steps in the meta scene: the reward of the first win (GET gives the chest
// table's tutorial chest, a hero chest), the chest popup that reveals its hero, and that hero's
// card in the collection. Their buttons are scene buttons of the meta scene, so the window's taps
// and the autoplay's presses reach the same operations.
//
// None of them can hold a player: a reward already received (the hero found, or its chest held)
// lets the reward step pass on its own, the popup step passes once no chest is left to show, and
// the card step passes when there is no new card to show.
#pragma once

#include "engine/game_object.h"
#include "tutorial/meta_tutorial.h"

namespace qb {

class Session;

class ChestTutorial : public engine::Component {
public:
    // Adds its buttons and marks to the meta scene's before the scene is handed to the tutorial.
    ChestTutorial(Session& session, MetaTutorial& meta);

    void Update() override;

    // The reward's GET button, and the new hero's card in the collection (named after that card
    // while the guide points at it, after nothing otherwise).
    SceneButton getButton{"GetReward"}, newCardButton{"CollectionCard_"};
    SceneElement getElement{"GetReward"}, newCardElement{"CollectionCard_"};

    // The chest the reward gives (0 when the table names none), and the hero it holds.
    int RewardChestId() const;
    // Whether the reward was received already: its hero is found or its chest is still held.
    bool RewardReceived() const;

private:
    void Rename();
    Session& session_;
    engine::Subscription got_;
};

}  // namespace qb
