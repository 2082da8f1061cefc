// The guided battles' hold on a match, as the battle needs it, and the match as a guide sees it.
// The tutorial implements IBattleGuide and reaches the battle only through the two views below,
// which the board and its bot implement; a match without a guide plays by the full rules.
#pragma once

#include <optional>
#include <vector>

#include "engine/math.h"
#include "engine/scene_button.h"

namespace engine {
class GameObject;
}

namespace qb {

// One slot of the player's board.
struct GuidedSlot {
    int index = 0;  // its place on the board, 0 to 11
    bool occupied = false;
    engine::Vec3 screenPosition{};  // where the board shows its card, in pixels
};

// The battle as a guide sees it: the board's buttons and slots, the few levers a guided step
// pulls on the match, and what the buy and release hints watch.
class IGuidedBattle {
public:
    virtual ~IGuidedBattle() = default;
    // The object the guide's part of the board lives on (the board's own).
    virtual engine::GameObject& GuideObject() = 0;
    virtual engine::SceneButton& BuyButton() = 0;
    virtual engine::SceneButton& CastleButton() = 0;
    // In board order.
    virtual std::vector<GuidedSlot> Slots() const = 0;
    virtual int CardCount() const = 0;
    // A point of the field seen through the battle camera; none when the camera does not see it.
    virtual std::optional<engine::Vec3> WorldToScreen(const engine::Vec3& world) const = 0;
    virtual int FightCount() const = 0;

    // Whether the match's pieces are there; everything below needs them.
    virtual bool MatchRunning() const = 0;
    virtual void EmptyOpponentPurse() = 0;
    virtual void ShowCastleButton(bool shown) = 0;
    // The next buy yields the guided battle's fixed hero.
    virtual void ReplaceBuyingHero() = 0;
    virtual bool GameOver() const = 0;
    virtual float EndsInTimer() const = 0;
    // The player's heroes on the ground less the opponent's.
    virtual int GroundHeroLead() const = 0;
    virtual int PlayerMana() const = 0;
    // The hints shown this frame, for the match's count of the help the player needed.
    virtual void CountHelp(bool buyHint, bool releaseHint) = 0;
};

// The stand-in player as a guide leads it: the same commands a person gives.
class IGuidedBot {
public:
    virtual ~IGuidedBot() = default;
    // The board it plays on; none when it plays on none.
    virtual IGuidedBattle* Battle() = 0;
    virtual bool Press(const engine::SceneButton& button) = 0;
    // The card in the slot `from` onto the card in the slot `to` (board indices); false when
    // either slot is empty.
    virtual bool MergeSlots(int from, int to) = 0;
    // The card in the slot `from` onto the field where the screen point `screen` falls; false
    // when the slot is empty.
    virtual bool ReleaseSlot(int from, const engine::Vec3& screen) = 0;
    virtual bool TryBuy() = 0;
    virtual bool TryRelease(bool onlyRipe) = 0;
};

class IBattleGuide {
public:
    virtual ~IBattleGuide() = default;
    // False while the guided battles' rules hold: shorter matches, no towers in the first, the
    // authored opponent decks, no critical hits for red, a gentler opponent.
    virtual bool Finished() const = 0;
    // The field takes no released hero yet (the first steps teach buying and merging).
    virtual bool ReleaseLocked() const = 0;
    // A merge took place: true when it yields the deck's ranger, which the next step explains.
    virtual bool OnMerged() = 0;
    // A hero was released onto the field.
    virtual void OnReleased() = 0;
    // The board was built: the guide adds its part (marks, hints) to it.
    virtual void AttachTo(IGuidedBattle& board) = 0;
    // A stand-in player's turn: does what the guide on screen asks (a tap, the highlighted
    // button, the finger's drag). True when the bot acted.
    virtual bool LeadBot(IGuidedBot& bot) = 0;
    // The same while a hint holds the game: does what the hint asks. True when the bot acted.
    virtual bool AnswerHints(IGuidedBot& bot) = 0;
};

}  // namespace qb
