// The objects of one game: cross-scene data, statistics, currencies, the tutorial state, the
// profile, the hero collection and the meta controller with its rating and season. The session
// owns them and hands each the others it works with, here and nowhere else; nothing of it is
// reached through a static, so several sessions live side by side on one thread.
#pragma once

#include <functional>
#include <memory>

#include "analytics/analytics.h"
#include "meta/chests/chest_popups.h"
#include "meta/collection/hero_collection_manager.h"
#include "meta/core/autoplay_spending.h"
#include "meta/core/common_data.h"
#include "meta/core/development_keys.h"
#include "meta/core/meta_game_manager.h"
#include "meta/core/save_manager.h"
#include "meta/core/time_source.h"
#include "meta/daily/daily_features.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/daily/season_manager.h"
#include "meta/notifications/meta_badges.h"
#include "meta/rating/rating_manager.h"
#include "meta/resources/resources_manager.h"
#include "meta/shop/shop_manager.h"
#include "meta/ui/main_buttons.h"
#include "meta/ui/popup_system.h"
#include "meta/ui/to_web_site.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

struct BattleData;
struct MetaData;

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The game's tuning into the managers (the game's start, once the data has loaded); both
    // must outlive the session.
    void Configure(const MetaData& meta, const BattleData& battle);

    // Where the game's events go: the game's analytics service and any listeners.
    analytics::Analytics analytics;
    CommonData commonData;
    engine::Event<InGameStat, int> onStatChanged;
    InGameStatistics statistics{&onStatChanged};
    ResourcesManager resources;
    TutorialManager tutorial;
    RatingManager rating;
    SeasonManager season;
    DailyFeatures daily;
    HeroCollectionManager collection;
    SaveManager saveManager;
    PopupSystem popups;
    // How the autoplay spends (the economy lab's personas set it).
    AutoplaySpending spending;
    DeviceTimeSource deviceTime;
    MetaGameManager meta;
    // The shop's "FREE" badge, up while a free daily offer waits (before the shop, whose
    // registry listens to it and goes first).
    QueryShopBadge freeOfferShopBadge{DailyDeals::kNotificationMessage,
                                      [this] { return daily.FreeOfferWaiting(); }};
    ShopManager shop;
    ChestPopups chestPopups;
    DevelopmentKeys devKeys{&saveManager, &resources, &statistics};
    // The meta screens' tabs and swipes: the shell shows what they say, the autoplay uses them.
    MainButtons mainButtons{&tutorial, &analytics};
    // Last, so it goes first: its sources point into the managers above.
    MetaBadges badges;

    // How the game's links open: the system browser unless replaced (tests).
    ToWebSite::Opener openLink = &ToWebSite::OpenInSystemBrowser;

    // True while the game runs without online services (the game says; none: it always does).
    std::function<bool()> offline;
    bool Offline() const { return !offline || offline(); }

    // The tutorial starts over when the profile is deleted.
    void RecreateTutorial() { tutorial.Reset(); }
};

}  // namespace qb
