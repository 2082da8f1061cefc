// Runs one match headless from the scene's start to its result, for the simulator, the
// benchmarks and the scenario tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/commands.h"
#include "battle/match_setup.h"
#include "config/battle_data.h"
#include "config/meta_options.h"

namespace qb {

class BattleScene;

struct MatchOptions {
    uint64_t seed = 1;
    int rating = 0;
    int fightCount = 5;
    int loseStreak = 0;
    // The cross-scene fight index that picks a predefined opponent deck; none means past every
    // predefined deck, so the opponent's deck is built for the rating.
    std::optional<int> predefinedFightIndex;
    bool tutorialFinished = true;
    // The player's deck; empty takes the opponent's base deck.
    std::vector<HeroesInfoForCore> blueDeck;
    // The player's village bonuses and which bonus each faction's heroes take (none: no village).
    std::vector<ParametersValue> villageParameters;
    std::vector<FactionInfo> factionInfo;
    // Safety stop; 0 means the scene's match time plus a minute.
    int maxFrames = 0;
    // A stand-in player drives the blue board, so the match is played on both sides.
    bool blueBot = true;
    // When set, every command of the blue side that ran is written here (for a replay file).
    std::vector<BattleCommand>* record = nullptr;
    // When set, these commands play the blue side at their frames instead of the bot.
    const std::vector<BattleCommand>* replay = nullptr;
};

struct MatchReport {
    std::string error;
    std::string result;  // "win", "lose", "draw", or "none" if the frame cap was hit
    float timeFromStart = 0;
    float blueGatesHp = 0, redGatesHp = 0;
    int blueCastleLevel = 1, redCastleLevel = 1;
    int blueMerges = 0, redMerges = 0;
    int blueReleases = 0, redReleases = 0;
    int frames = 0;
    uint64_t stateHash = 0;
    size_t replayFailures = 0;  // replayed commands the match refused

    nlohmann::ordered_json ToJson() const;
    std::string ToText() const;
};

// One headless match that moves a frame when told, so several can run side by side on one
// thread (each battle keeps everything it shares in its own context).
class HeadlessMatch {
public:
    HeadlessMatch(const BattleData& data, const MatchOptions& options);
    ~HeadlessMatch();
    HeadlessMatch(const HeadlessMatch&) = delete;
    HeadlessMatch& operator=(const HeadlessMatch&) = delete;

    // Builds the scene and its blue player (the bot, or the replayed commands); false with the
    // reason when the scene cannot be built.
    bool Build(std::string* error);
    // One frame; false, doing nothing, once the match is over or the frame cap is reached.
    bool Step();
    MatchReport Report() const;
    BattleScene& scene();

private:
    struct State;
    const BattleData& data_;
    MatchOptions options_;
    std::unique_ptr<State> s_;
};

MatchReport RunMatch(const BattleData& data, const MatchOptions& options);

// The report of a scene as it stands after `frames` frames.
MatchReport ReportOf(const BattleScene& scene, int frames);

// The options that play a match from this setup again.
MatchOptions OptionsFor(const MatchSetup& setup, uint64_t seed, bool tutorialFinished);

}  // namespace qb
