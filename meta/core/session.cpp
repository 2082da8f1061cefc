#include "meta/core/session.h"

#include "meta/core/match_outcome.h"
#include "meta/notifications/standard_badges.h"

namespace qb {

Session::Session()
    : prevCommon_(CommonData::Instance),
      prevStats_(InGameStatistics::Instance),
      prevStatEvent_(InGameStatistics::OnStatChanged),
      prevResources_(ResourcesManager::resources),
      prevTutorial_(TutorialManager::tutorialManager),
      prevMeta_(MetaGameManager::metaGame),
      prevSave_(SaveManager::Instance),
      prevPopups_(PopupSystem::Instance) {
    CommonData::Instance = &commonData;
    InGameStatistics::Instance = &statistics;
    InGameStatistics::OnStatChanged = &onStatChanged;
    ResourcesManager::resources = &resources;
    TutorialManager::tutorialManager = &tutorial;
    MetaGameManager::metaGame = &meta;
    SaveManager::Instance = &saveManager;
    PopupSystem::Instance = &popups;
    meta.ratingManager = &rating;
    meta.seasonManager = &season;
    meta.daily = &daily;
    daily.statistics = &statistics;
    daily.onStatChanged = &onStatChanged;
    daily.season = &season;
    daily.meta = &meta;
    statistics.beforeCount = [this](InGameStat stat, int amount) { return daily.BeforeCount(stat, amount); };
    meta.heroCollectionManager = &collection;
    meta.resources = &resources;
    meta.saveManager = &saveManager;
    meta.tutorial = &tutorial;
    meta.statistics = &statistics;
    meta.time = &deviceTime;
    resources.seasonManager = &season;
    meta.shop = &shop;
    shop.resources = &resources;
    shop.popups = &chestPopups;
    shop.notifications.Register(&freeOfferShopBadge);
    chestPopups.resources = &resources;
    // While the guide points at an element, a chest would cover it and take the taps meant for
    // it (a chest held since a restart in the middle of the guide): the chest waits its turn, also
    // while the guide's next step has yet to show.
    chestPopups.holdBack = [this] {
        return !tutorial.isTutorialFinished &&
               (!tutorial.activeStep() || (tutorial.maskShown && tutorial.maskTarget != nullptr));
    };
    collection.metaGameOptions = &meta.metaGameOptions;
    RegisterTrophyRoadBadge(badges, rating);
    RegisterUpgradableCardsBadge(badges, collection, resources);
    RegisterDailyBadges(badges, daily);
    // What a killed run left half done: the events its last write holds, then its battle.
    meta.afterProfileLoad = [this] {
        QueueWrittenEvents(*this);
        SettleBattleUnderWay(*this);
    };
    tutorial.saveProfile = [] {
        if (auto* m = MetaGameManager::metaGame) m->SaveData();
    };
}

Session::~Session() {
    CommonData::Instance = prevCommon_;
    InGameStatistics::Instance = prevStats_;
    InGameStatistics::OnStatChanged = prevStatEvent_;
    ResourcesManager::resources = prevResources_;
    TutorialManager::tutorialManager = prevTutorial_;
    MetaGameManager::metaGame = prevMeta_;
    SaveManager::Instance = prevSave_;
    PopupSystem::Instance = prevPopups_;
}

}  // namespace qb
