// The process-wide objects of one game: cross-scene data, statistics, currencies, the tutorial
// state and the last meta controller with its rating and season. The game has one; the batch
// simulator has one per worker thread, since every static reference here is per thread.
#pragma once

#include <memory>

#include "meta/core/common_data.h"
#include "meta/core/meta_game_manager.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/daily/season_manager.h"
#include "meta/rating/rating_manager.h"
#include "meta/resources/resources_manager.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CommonData commonData;
    InGameStatistics statistics;
    engine::Event<InGameStat, int> onStatChanged;
    ResourcesManager resources;
    TutorialManager tutorial;
    RatingManager rating;
    SeasonManager season;
    MetaGameManager meta;

private:
    CommonData* prevCommon_;
    InGameStatistics* prevStats_;
    engine::Event<InGameStat, int>* prevStatEvent_;
    ResourcesManager* prevResources_;
    TutorialManager* prevTutorial_;
    MetaGameManager* prevMeta_;
};

}  // namespace qb
