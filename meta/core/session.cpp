/*
 * Builds the web of pointers and callbacks through which one session's managers work together,
 * then hands them the loaded tuning. The constructor stores addresses of the session's own members
 * and lambdas that capture the session, so they stay valid as long as it lives. Configure comes
 * later, once the data it takes has been loaded. From then on the managers call each other
 * directly, and saves asked for by several of them meet in meta.SaveData().
 */
#include "meta/core/session.h"

#include "config/battle_data.h"
#include "config/meta_data.h"
#include "meta/core/match_outcome.h"
#include "meta/notifications/standard_badges.h"

namespace qb {

Session::Session() {
    // Rating, resources, shop and tutorial each get a copy of this callback, so a save asked for
    // through any of them ends in meta.SaveData().
    auto saveProfile = [this] { meta.SaveData(); };
    meta.ratingManager = &rating;
    meta.seasonManager = &season;
    meta.daily = &daily;
    meta.heroCollectionManager = &collection;
    meta.resources = &resources;
    meta.saveManager = &saveManager;
    meta.tutorial = &tutorial;
    meta.statistics = &statistics;
    meta.common = &commonData;
    meta.popups = &popups;
    meta.analytics = &analytics;
    meta.time = &deviceTime;
    meta.shop = &shop;
    daily.statistics = &statistics;
    daily.onStatChanged = &onStatChanged;
    daily.season = &season;
    daily.meta = &meta;
    daily.login.resources = &resources;
    daily.login.popups = &popups;
    daily.login.collection = &collection;
    daily.tasks.resources = &resources;
    daily.tasks.statistics = &statistics;
    daily.tasks.collection = &collection;
    daily.deals.resources = &resources;
    daily.deals.collection = &collection;
    daily.deals.statistics = &statistics;
    daily.deals.popups = &popups;
    statistics.beforeCount = [this](InGameStat stat, int amount) { return daily.BeforeCount(stat, amount); };
    season.resources = &resources;
    season.popups = &popups;
    season.collection = &collection;
    rating.saveManager = &saveManager;
    rating.resources = &resources;
    rating.popups = &popups;
    rating.saveProfile = saveProfile;
    resources.seasonManager = &season;
    resources.common = &commonData;
    resources.statistics = &statistics;
    resources.popups = &popups;
    resources.collection = &collection;
    // Read from meta at each call, so the value meta.random holds at that moment is used, also
    // when it is set after construction.
    resources.random = [this] { return meta.random; };
    resources.saveProfile = saveProfile;
    resources.analytics = &analytics;
    // Configure assigns into this same object, so the collection sees the tuning without being
    // wired again.
    collection.metaGameOptions = &meta.metaGameOptions;
    collection.meta = &meta;
    collection.resources = &resources;
    collection.statistics = &statistics;
    collection.popups = &popups;
    collection.analytics = &analytics;
    shop.resources = &resources;
    shop.popups = &chestPopups;
    shop.saveProfile = saveProfile;
    shop.notifications.Register(&freeOfferShopBadge);
    chestPopups.resources = &resources;
    chestPopups.tutorial = &tutorial;
    // While the guide points at an element, a chest would cover it and take the taps meant for
    // it (a chest held since a restart in the middle of the guide): the chest waits its turn, also
    // while the guide's next step has yet to show.
    chestPopups.holdBack = [this] {
        // During the tutorial, an active step without a mask on a target lets the chest through.
        return !tutorial.isTutorialFinished &&
               (!tutorial.activeStep() || (tutorial.maskShown && tutorial.maskTarget != nullptr));
    };
    RegisterTrophyRoadBadge(badges, rating);
    RegisterUpgradableCardsBadge(badges, collection, resources);
    RegisterDailyBadges(badges, daily);
    // What a killed run left half done: the events its last write holds, then its battle.
    meta.afterProfileLoad = [this] {
        QueueWrittenEvents(*this);
        SettleBattleUnderWay(*this);
    };
    tutorial.saveProfile = saveProfile;
    tutorial.analytics = &analytics;
}

// Part of the tuning is assigned into the managers, and part is kept by address: chests, card
// upgrades, resource options and the battle data. A later change to `data` reaches the second
// group alone.
void Session::Configure(const MetaData& data, const BattleData& battle) {
    meta.metaGameOptions = data.metaGameOptions;
    meta.sceneOptions = data.sceneOptions;
    meta.config = data.config;
    meta.paramsValues = data.sceneOptions.paramsValues;
    meta.chestData = &data.chests;
    rating.ratingOptions = data.ratingOptions;
    season.seasonOptions = data.seasonOptions;
    // Each call fills the bank to the cap, replacing whatever it held before.
    season.seasonPointsBank = data.seasonOptions.seasonPointsCap;
    collection.cardsUpgradeOptions = &data.cardsUpgradeOptions;
    collection.battleData = &battle;
    resources.metaResourcesOptions = &data.metaResourcesOptions;
    resources.lootboxesManager.Init(&data.chests.lootboxes, &data.metaResourcesOptions);
    shop.resourcesOptions = &data.metaResourcesOptions;
}

}  // namespace qb
