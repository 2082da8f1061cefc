// What a match takes in and gives out. The battle reads nothing of the profile: the game hands it
// a MatchSetup before the scene is built, and the match reports what happened to its host (the
// game, which applies it to the profile), ending with one MatchResult. A match with no host is a
// headless one: it plays the same, and nothing outside it changes.
#pragma once

#include <vector>

#include "config/battle_data.h"
#include "config/meta_options.h"

namespace qb {

// The player's side of a match as the profile has it when the battle starts.
struct MatchSetup {
    std::vector<HeroesInfoForCore> deck;             // the player's deck with its card levels
    std::vector<ParametersValue> villageParameters;  // the village's bonuses to the player's heroes
    std::vector<FactionInfo> factionInfo;            // which bonus each faction's heroes take
    int fightCount = 0;                              // fights completed before this one
    int loseStreak = 0;
    int rating = 0;
    int predefinedFightIndex = 0;  // which authored opponent deck comes next
};

// How a match ended, for the profile, the tutorial and the match report.
struct MatchResult {
    Result result = Result::draw;
    float duration = 0;  // seconds of match time
    int blueGatesHp = 0, redGatesHp = 0;
    int blueCastleLevel = 1, redCastleLevel = 1;
    int merges = 0, maxMergeLevel = 1;
    float avgMergeLevel = 0;
    int releases = 0;
    int redMerges = 0, redMaxMergeLevel = 1;
    float redAvgMergeLevel = 0;
    std::vector<HeroesInfoForCore> deck, redDeck;
    std::vector<ParametersValue> villageParameters;
    int helpCountBuy = 0, helpCountRelease = 0;  // hints the player needed
};

// What a started match plays with on the player's side: the deck with its card levels and the
// bonuses from the meta game, as the match applies them.
struct MatchStart {
    std::vector<HeroesInfoForCore> deck;
    std::vector<ParametersValue> metaParameters;
};

// What the host paid for a result, as the result screen shows it.
struct MatchRewards {
    int gold = 0;
    int rating = 0;  // the rating change
    int seasonPoints = 0;
};

// The game's side of a running match.
class IMatchHost {
public:
    virtual ~IMatchHost() = default;
    // Once the match has built both decks and begun: the host reports the start (the battle
    // itself sends nothing to the backend).
    virtual void OnMatchStarted(const MatchSetup& setup, const MatchStart& start) = 0;
    virtual void OnMerge() = 0;
    virtual void OnRelease() = 0;
    // Called once, when the result is decided; the match shows the rewards returned.
    virtual MatchRewards OnMatchEnded(const MatchResult& result) = 0;
};

}  // namespace qb
