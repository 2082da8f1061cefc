// The buy and release hints of a new player's first battles. They watch the player's board: a
// while after the last buy with mana to spare the buy hint shows, a while with cards held and
// none released the release hint shows, and either pauses the game until the player acts or
// taps it away. They run during the two guided battles' free play and after the tutorial while
// the profile has few fights.
#pragma once

#include "battle/battle_guide.h"
#include "config/tutorial_data.h"
#include "engine/clock.h"

namespace qb {

class TutorialBuyAndDrop {
public:
    // At match start: the settings for the profile's fight count, and whether hints may run in
    // this battle at all once the free play has begun.
    void Init(const TutorialHintsOptions& options, int fightCount);

    // One frame of game time `dt`. `freePlay`: the tutorial lets the player play on (its guided
    // steps are over for this battle, or it is finished). `cardsOnBoard`: the player's cards.
    void Tick(IGuidedBattle& battle, int cardsOnBoard, float dt, bool freePlay, engine::Clock* clock);

    // A tap on a hint: it goes away and its clock starts again.
    void NullTimeAfterBuy();
    void NullTimeAfterDrop();
    void NullTimeAfterCharacterAppear();

    bool buyHintShown = false;
    bool releaseHintShown = false;
    bool isReleaseHintActive = false;
    bool enabled = false;  // hints may run in this battle
    HintSettings settings;
    float timeAfterBuy = 0, timeAfterDrop = 0;
    int heroCardsQuantity = 0;

private:
    void Pause(bool on);
    void HideAll();

    TutorialHintsOptions options_;
    engine::Clock* clock_ = nullptr;
    // The hints lift only the pause they made: a guide's pause or the result screen's freeze
    // belong to others.
    bool pausedByHint_ = false;
};

}  // namespace qb
