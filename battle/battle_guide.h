// The guided battles' hold on a match, as the battle needs it. The tutorial implements it; a
// match without a guide plays by the full rules.
#pragma once

namespace qb {

class BlueBot;
class UIHeroSpawner;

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
    virtual void AttachTo(UIHeroSpawner& board) = 0;
    // A stand-in player's turn: does what the guide on screen asks (a tap, the highlighted
    // button, the finger's drag). True when the bot acted.
    virtual bool LeadBot(BlueBot& bot) = 0;
    // The same while a hint holds the game: does what the hint asks. True when the bot acted.
    virtual bool AnswerHints(BlueBot& bot) = 0;
};

}  // namespace qb
