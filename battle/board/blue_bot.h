// A stand-in player for the blue side, for the simulator and the tests: it gives the commands a
// person gives (battle/commands.h), one per decision: buy a hero, merge a card into an equal
// card, release a card on the field, and now and then buy a castle upgrade.
// Its choices draw from a generator of its own, seeded with the match, so a seed fixes the match
// and a replay of its actions (which has no bot) sees the same game generator.
#pragma once

#include "battle/battle_context.h"
#include "battle/battle_guide.h"
#include "battle/commands.h"
#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/scene_button.h"

namespace qb {

class Unit;
class UIHero;
class UIHeroSpawner;

// How the bot plays. Not game tuning: it only shapes the stand-in player of balance runs.
struct BlueBotPolicy {
    float thinkTime = 0.5f;  // seconds between two decisions
    // The merge level at which a card goes to the field, drawn once per match from this range.
    int minReleaseLevel = 2, maxReleaseLevel = 4;
    // A red unit deeper than this in the blue half (z below it) is met at once with a release.
    float threatDepth = -4;
    // The castle level the bot aims for, drawn once per match from this range, and the chance
    // per decision that it starts saving for the next level (it stops buying heroes until it
    // can pay). Players differ most in how much they put into the castle, so the draw spreads
    // the matches over thrifty and castle-heavy play.
    int minCastleLevel = 1, maxCastleLevel = 4;
    float upgradeChance = 0.03f;
    // Drops without a threat land in this area of the blue half.
    float dropHalfWidth = 4;
    float dropZMin = -6, dropZMax = -1;
};

class BlueBot : public engine::Component, public IGuidedBot {
public:
    BlueBot(BattleContext* ctx, UIHeroSpawner* board, uint64_t seed = 1, BlueBotPolicy policy = {})
        : policy(policy), rng(seed ^ 0xb1b0b07ull), ctx_(ctx), board_(board) {}

    BlueBotPolicy policy;
    engine::Random rng;
    int releaseLevel = 3;
    int castleTarget = 1;
    bool savingForCastle = false;
    int merges = 0, releases = 0, buys = 0, upgrades = 0;

    void Start() override;
    void Update() override;
    // One decision: does at most one action. True when it acted.
    bool Decide();

    bool TryMerge();
    bool TryRelease(bool onlyRipe) override;
    bool TryBuy() override;
    bool TryUpgrade();
    // The commands, as a guide leading the bot gives them too: the card merges into `target`,
    // goes to the field at `point`, or one of the board's two buttons is pressed.
    bool Merge(UIHero& card, UIHero& target);
    bool Release(UIHero& card, const engine::Vec3& point);
    bool Press(const engine::SceneButton& button) override;
    UIHeroSpawner* board() const { return board_; }

private:
    // IGuidedBot: the same commands, by slot, counted as the bot's own.
    IGuidedBattle* Battle() override;
    bool MergeSlots(int from, int to) override;
    bool ReleaseSlot(int from, const engine::Vec3& screen) override;

    // The red unit deepest in the blue half beyond the threat line, or null.
    Unit* Threat() const;
    UIHero* HighestCard() const;
    bool Give(const BattleCommand& command);

    BattleContext* ctx_;
    UIHeroSpawner* board_;
    float clock_ = 0;
};

}  // namespace qb
