// The guide's steps of the cards screen and the trophy road in the meta scene: the cards tab,
// "use" on the new hero's card, the deck card it replaces, the fight tab, the first trophy-road
// reward and FIGHT. Their buttons are scene buttons, so the window's taps and the autoplay's
// presses reach the same operations: "use" chooses the hero for the deck, the deck card swaps
// it in, the road reward is claimed. Without a hero out of the deck (no new card came) the deck
// steps pass on their own, so a player is never held on a step that cannot be done.
#pragma once

#include <optional>

#include "engine/game_object.h"
#include "meta/rating/rating_manager.h"
#include "tutorial/meta_tutorial.h"

namespace qb {

class Session;

class CollectionTutorial : public engine::Component {
public:
    static constexpr int kReplacedSlot = 4;

    // Adds its buttons and marks to the meta scene's before the scene is handed to the tutorial.
    CollectionTutorial(Session& session, MetaTutorial& meta);

    void Update() override;

    SceneButton cardsTab{"TabCards"}, fightTab{"TabFight"}, useButton{"UseButton_"}, deckSlot{"CardsDeck4"},
        roadReward{"TrophyRoadReward0"};
    SceneElement cardsTabElement{"TabCards"}, fightTabElement{"TabFight"}, useElement{"UseButton_"},
        deckSlotElement{"CardsDeck4"}, roadRewardElement{"TrophyRoadReward0"};

private:
    void Rename();
    Session& session_;
    engine::Subscription used_, swapped_, claimed_;
    bool skipDeckSteps_ = false;
};

}  // namespace qb
