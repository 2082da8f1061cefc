// Where one match stands: its clock, whether it is over and how it ended, both castles' levels,
// both decks, the player's merge statistics and the tutorial's help counts, what the match
// decided about its own display, and the one result record it hands to the game. One per
// battle, owned by the match controller and reached through the battle's context (ctx.match).
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "battle/battle_context.h"
#include "battle/match_peers.h"
#include "config/battle_data.h"
#include "engine/game_object.h"

namespace qb {

// What the match decided about its own display (the front end turns the rest of the state into
// the HUD's numbers and texts, see frontend/battle_hud_model.h).
struct MatchDisplay {
    // The castle button's group; the first guided battle keeps it away until it is explained.
    bool castleGroupShown = true;
    bool doubleManaShown = false;
    bool finalCountdownShown = false;
    MatchRewards rewards;  // what the host paid for the result, once decided
};

class MatchState {
public:
    MatchState(BattleContext& ctx, engine::World& world, const MatchPeers& peers);
    MatchState(const MatchState&) = delete;
    MatchState& operator=(const MatchState&) = delete;

    // The clock: seconds left (the scene's match time, shortened in the first guided battles)
    // and seconds played.
    float EndsInTimer() const { return endsInTimer; }
    float TimeFromStart() const { return timeFromStart; }
    // Sets the seconds left (the development keys, the tools and tests that end a match early).
    void SetEndsInTimer(float seconds) { endsInTimer = seconds; }
    // The tutorial's shorter matches: 0 fights completed halves the time, 1 divides it by 1.5.
    void ShortenForTutorial(int fightsCompleted);
    // One frame of game time: the clock runs, and at zero the gates' hit points decide.
    void AdvanceClock(float dt);

    bool GameIsOver() const { return gameIsOver; }
    // The result as decided (set once).
    const std::optional<Result>& Outcome() const { return result; }
    // Ends the match (a time-out, a fall of gates, leaving); decided once, later calls change
    // nothing. The host pays the rewards and the game clock stops.
    void ResultScreenTurnOn(Result r);
    // The player left the battle (the LEAVE button, or closing the game) before it ended: it
    // ends as a loss through the usual result, so nobody dodges a battle they are losing. Does
    // nothing once the result is decided.
    void LeaveMatch();

    // The local player's side (always blue; red is the computer opponent).
    Team MyTeam() const { return myTeam; }
    int CastleLevel(Team team) const { return team == Team::red ? redCastleLevel : blueCastleLevel; }
    // A castle upgrade was paid for: the side's castle goes up one level (returned).
    int RaiseCastleLevel(Team team);

    // Both decks: hero kinds with card levels, and the templates a buy draws from.
    const std::vector<HeroesInfoForCore>& HeroDeckData(Team team) const {
        return team == Team::red ? redHeroDeckData : blueHeroDeckData;
    }
    const std::vector<const ObjectTemplate*>& HeroDeck(Team team) const {
        return team == Team::red ? redHeroDeck : blueHeroDeck;
    }
    // The village's bonuses a side's units carry (only the player's side has any).
    const std::vector<ParametersValue>& MetaParameters(Team team) const {
        return team == Team::red ? clientFromMetaParameters : masterFromMetaParameters;
    }
    // Builds both decks: the player's from the setup the game handed in, the opponent's from the
    // predefined fights, the deck builder or the basic deck.
    void BuildDecks(IAIDeckBuilder* deckBuilder);
    // Replaces a side's deck and its village bonuses after the start (tools and tests that try a
    // match with another deck); the templates a buy draws from follow.
    void SetHeroDeckData(Team team, const std::vector<HeroesInfoForCore>& deck);
    void SetMetaParameters(Team team, const std::vector<ParametersValue>& parameters);

    // The player's merges: counted from the board's merge events, the highest level reached.
    void ChangeMergeCount(int newMergeLevel);
    void NoteMergeLevel(int level) { maxMergeLevel = std::max(maxMergeLevel, level); }
    int CountOfMerges() const { return countOfMerges; }
    int MaxMergeLevel() const { return maxMergeLevel; }
    float AvgMergeLevel() const { return avgMergeLevel; }
    // Counts the player's merges from the board's events until the match ends (or the battle
    // goes away).
    void ListenToMerges(IPlayerBoard* board);
    void StopListeningToMerges() { mergeSubscription_.Reset(); }

    // The tutorial's hints shown during the match (reported with the result).
    void CountHelp(bool buyHintShown, bool releaseHintShown);
    int HelpCountBuy() const { return helpCount_Buy; }

    // The first guided battle: both sides' towers stay hidden and nobody walks at them.
    bool tutorialFirstFight() const { return firstTutorialFight_; }
    void SetTutorialFirstFight() { firstTutorialFight_ = true; }

    // What the match decided about its own display.
    const MatchDisplay& Display() const { return display; }
    // The tutorial keeps the castle button's group away until it explains the castle.
    void ShowCastleGroup(bool shown) { display.castleGroupShown = shown; }
    // The mana boost is on: its badge shows, and from `finalCountdownFrom` seconds left the final
    // countdown too; neither goes away again.
    void ShowManaBoost(float finalCountdownFrom);

private:
    MatchResult ResultRecord(Result r) const;
    void ChooseRedDeck(IAIDeckBuilder* deckBuilder);
    void BuildDeckTemplates(const std::vector<HeroesInfoForCore>& deck, Team team,
                            std::vector<const ObjectTemplate*>& out) const;

    BattleContext& ctx_;
    engine::World& world_;
    const MatchPeers& peers_;

    bool gameIsOver = false;
    std::optional<Result> result;
    float endsInTimer = 0;
    float timeFromStart = 0;
    Team myTeam = Team::blue;
    int redCastleLevel = 1, blueCastleLevel = 1;
    std::vector<HeroesInfoForCore> redHeroDeckData, blueHeroDeckData;
    std::vector<const ObjectTemplate*> redHeroDeck, blueHeroDeck;
    std::vector<ParametersValue> masterFromMetaParameters;
    std::vector<HeroesInfoForCore> masterFromMetaHeroesList;
    std::vector<ParametersValue> clientFromMetaParameters;
    int countOfMerges = 0, sumOfMergeLevels = 0;
    float avgMergeLevel = 0;
    int maxMergeLevel = 1;
    int helpCount_Buy = 0, helpCount_Release = 0;
    bool firstTutorialFight_ = false;
    MatchDisplay display;
    engine::Subscription mergeSubscription_;
};

}  // namespace qb
