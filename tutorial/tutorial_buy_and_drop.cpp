/*
 * Decides each frame whether to show a buy or a release hint, and stops the clock while one is up.
 * Init must run first, since it supplies the waits and thresholds. Tick then compares the card
 * count with the last one it saw, resets or advances the two timers, and picks at most one hint.
 * The NullTime methods restart timers between ticks, using the clock that the last Tick stored.
 */
#include "tutorial/tutorial_buy_and_drop.h"

namespace qb {

void TutorialBuyAndDrop::Init(const TutorialHintsOptions& options, int fightCount) {
    options_ = options;
    // A working copy: the waits in it grow during the battle, while options_ stays as given, so
    // the next Init starts from the configured waits again.
    settings = options.For(fightCount);
    enabled = true;
    timeAfterBuy = timeAfterDrop = 0;
    heroCardsQuantity = 0;
    buyHintShown = releaseHintShown = isReleaseHintActive = false;
}

void TutorialBuyAndDrop::Pause(bool on) {
    if (!clock_) return;
    // A clock that is already stopped is not claimed, so a later Pause(false) leaves it stopped.
    if (on && !pausedByHint_ && clock_->timeScale != 0) {
        clock_->timeScale = 0;
        pausedByHint_ = true;
    } else if (!on && pausedByHint_) {
        clock_->timeScale = 1;
        pausedByHint_ = false;
    }
}

void TutorialBuyAndDrop::HideAll() {
    buyHintShown = releaseHintShown = false;
    Pause(false);
}

void TutorialBuyAndDrop::Tick(IGuidedBattle& battle, int n, float dt, bool freePlay, engine::Clock* clock) {
    clock_ = clock;
    if (battle.GameOver()) {
        buyHintShown = releaseHintShown = false;
        pausedByHint_ = false;  // the result screen keeps the clock stopped
        return;
    }
    // Runs even while hints are barred below, unlike timeAfterDrop, so a buy hint can be due on
    // the first allowed frame.
    timeAfterBuy += dt;
    if (!enabled || !freePlay || battle.EndsInTimer() <= settings.timeEnd) {
        HideAll();
        return;
    }
    if (battle.GroundHeroLead() > options_.heroLeadToStop) {
        releaseHintShown = false;
        buyHintShown = false;
        Pause(false);
        return;
    }
    if (n <= 0) {
        heroCardsQuantity = 0;
    } else if (n > heroCardsQuantity) {
        // A card was bought. A buy that answers the hint makes the next one wait longer; an
        // ordinary buy only restarts the wait, so the hint keeps its table time after each buy.
        timeAfterDrop += dt;
        heroCardsQuantity = n;
        timeAfterBuy = 0;
        // Growth compounds: with waitGrowth 1.5, a wait of 4 becomes 6, then 9.
        if (buyHintShown) settings.timeToBuy *= options_.waitGrowth;
        buyHintShown = false;
    } else if (n < heroCardsQuantity) {
        // A card was merged away or released; the same for the release hint.
        heroCardsQuantity = n;
        timeAfterDrop = 0;
        if (isReleaseHintActive) settings.timeToDrop *= options_.waitGrowth;
        isReleaseHintActive = false;
        releaseHintShown = false;
        timeAfterBuy = 0;
    } else {
        timeAfterDrop += dt;
    }

    // The buy hint wins when both are due, unless a release hint is already active.
    if (timeAfterBuy > settings.timeToBuy && battle.PlayerMana() > settings.manaSize &&
        heroCardsQuantity <= options_.maxCardsForBuyHint && !isReleaseHintActive) {
        buyHintShown = true;
        releaseHintShown = false;
    } else {
        buyHintShown = false;
        if (timeAfterDrop > settings.timeToDrop && heroCardsQuantity > 0) {
            releaseHintShown = true;
            isReleaseHintActive = true;
        } else {
            releaseHintShown = false;
        }
    }
    Pause(buyHintShown || releaseHintShown);
    battle.CountHelp(buyHintShown, releaseHintShown);
}

void TutorialBuyAndDrop::NullTimeAfterBuy() {
    buyHintShown = false;
    timeAfterBuy = 0;
    settings.timeToBuy *= options_.waitGrowth;
    Pause(releaseHintShown);
}

void TutorialBuyAndDrop::NullTimeAfterDrop() {
    releaseHintShown = false;
    isReleaseHintActive = false;
    timeAfterDrop = 0;
    settings.timeToDrop *= options_.waitGrowth;
    Pause(buyHintShown);
}

// Unlike the two methods above, this restarts both timers without lengthening either wait.
void TutorialBuyAndDrop::NullTimeAfterCharacterAppear() {
    timeAfterBuy = 0;
    timeAfterDrop = 0;
    HideAll();
}

}  // namespace qb
