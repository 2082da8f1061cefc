// The meta controller as the battle sees it: the deck and the meta parameters the next match
// takes over, the fight counters the match end writes back, and the save the match end asks
// for. `metaGame` keeps pointing at the last controller after its scene is gone, which is how a
// battle reads the meta state.
#pragma once

#include <functional>
#include <vector>

#include "config/battle_types.h"
#include "config/meta_options.h"

namespace qb {

class RatingManager;
class SeasonManager;

class MetaGameManager {
public:
    static thread_local MetaGameManager* metaGame;

    MetaGameOptions metaGameOptions;
    RatingManager* ratingManager = nullptr;
    SeasonManager* seasonManager = nullptr;

    int fightCount = 0;
    int loseStreak = 0;
    bool lastGameIsWin = false;
    std::vector<ParametersValue> paramsValues = DefaultParams();
    std::vector<HeroesInfoForCore> heroesForCore;

    void FightCompleted() { ++fightCount; }
    void AddLoseStreak() { ++loseStreak; }
    void ResetLoseStreak() { loseStreak = 0; }
    void ChangeParameterValue(Params type, float value);

    // Writes the profile. Until the profile store is wired in, whoever owns the profile sets
    // `onSave`; with none set, the request is only counted.
    void SaveData();
    std::function<void()> onSave;
    int saveRequests = 0;

    // One entry per meta parameter, in member order, all at 0.
    static std::vector<ParametersValue> DefaultParams();
};

}  // namespace qb
