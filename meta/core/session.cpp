#include "meta/core/session.h"

namespace qb {

Session::Session()
    : prevCommon_(CommonData::Instance),
      prevStats_(InGameStatistics::Instance),
      prevStatEvent_(InGameStatistics::OnStatChanged),
      prevResources_(ResourcesManager::resources),
      prevTutorial_(TutorialManager::tutorialManager),
      prevMeta_(MetaGameManager::metaGame) {
    CommonData::Instance = &commonData;
    InGameStatistics::Instance = &statistics;
    InGameStatistics::OnStatChanged = &onStatChanged;
    ResourcesManager::resources = &resources;
    TutorialManager::tutorialManager = &tutorial;
    MetaGameManager::metaGame = &meta;
    meta.ratingManager = &rating;
    meta.seasonManager = &season;
    resources.seasonManager = &season;
}

Session::~Session() {
    CommonData::Instance = prevCommon_;
    InGameStatistics::Instance = prevStats_;
    InGameStatistics::OnStatChanged = prevStatEvent_;
    ResourcesManager::resources = prevResources_;
    TutorialManager::tutorialManager = prevTutorial_;
    MetaGameManager::metaGame = prevMeta_;
}

}  // namespace qb
