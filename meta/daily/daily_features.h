// The days of the game in one place: the login track (which keeps the login day), the daily
// counters' day change, the daily tasks, the daily deals and the season bank's clock. All of it
// runs from the server clock only: until the game has the server's time nothing moves, and the
// device's clock never counts.
//
// The meta controller hands it the profile at load (Load / CreateNew) and takes its state back
// at every save (Store); the meta scene calls Update every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/daily_options.h"
#include "engine/event.h"
#include "engine/random.h"
#include "meta/core/save.h"
#include "meta/daily/daily_deals.h"
#include "meta/daily/daily_login_bonus.h"
#include "meta/daily/daily_task_manager.h"
#include "meta/daily/season_manager.h"

namespace qb {

class HeroCollectionManager;
class InGameStatistics;
class MetaGameManager;
class ResourcesManager;
class TutorialManager;

class DailyFeatures {
public:
    DailyFeatures();

    // Wiring (the session sets these).
    InGameStatistics* statistics = nullptr;
    engine::Event<InGameStat, int>* onStatChanged = nullptr;
    SeasonManager* season = nullptr;
    MetaGameManager* meta = nullptr;

    DailyData data;
    DailyLoginBonus login;
    DailyTaskManager tasks;
    DailyDeals deals;

    void SetData(const DailyData& d);
    // Takes the profile's state; the day's work waits for the server clock (Update).
    void Load(const Save& save);
    // A new profile: a full bank, no login day.
    void CreateNew();
    // Writes the state back into the profile; before a load, nothing.
    void Store(Save& save) const;
    // Every frame of the meta scene.
    void Update();

    // The server's time now, carried forward with the game clock; 0 until it is known.
    int64_t ServerNow() const;
    // True once the day's state (tasks, deals, counters) has been set up from the server clock.
    bool DayRunning() const { return dayRunning_; }
    int dayChanges() const { return dayChanges_; }

    // True when the server's time cannot come (no services, or the sign-in gave up): the game
    // plays on and the day's counts wait.
    std::function<bool()> serverTimeUnavailable;
    // FIGHT must wait: the stored day may have ended and the server's time, which says, may
    // still come. A battle's counts must go to the day it is played on.
    bool FightMustWaitForDay() const;
    // A count about to land (InGameStatistics::beforeCount): held while the day is not known;
    // when the day has ended meanwhile (a battle crossing midnight), the new day starts first.
    bool BeforeCount(InGameStat stat, int amount);
    const std::map<InGameStat, int>& heldCounts() const { return held_; }

    // "Something can be claimed" for the badges.
    bool TasksClaimable() const { return dayRunning_ && tasks.CheckForNotification(); }
    bool LoginClaimable() const { return login.CheckForNotification(); }
    bool SeasonClaimable() const { return loaded_ && season && season->CheckForNotification(); }
    bool FreeOfferWaiting() const { return dayRunning_ && deals.HasWaitingFreeOffer(); }

    // The countdown to the next day ("05h07m09s"), empty before the login day.
    std::string DayCountdown() const;

    // The card offers and the free offers as a player taps them; the profile keeps the result.
    DealResult BuyOffer(size_t index);
    DealResult TakeFreeOffer(size_t index);

private:
    void StartDay(int64_t now, bool newDay);
    std::vector<Heroes> OwnedHeroes() const;
    engine::Random DealsRandom(int64_t dayStart) const;
    void SaveProfile() const;

    bool loaded_ = false;
    bool bankStarted_ = false;
    bool dayRunning_ = false;
    int dayChanges_ = 0;
    float storedRemaining_ = -1;
    int64_t storedBankAt_ = 0;
    std::map<InGameStat, int> storedCounters_;
    std::map<InGameStat, int> held_;  // counted while the day was not known
    DailyDealsSaveData storedDeals_;
    engine::Subscription statSubscription_;
};

class MetaBadges;
// The red dots of the days: a daily task, a login reward or a season reward that can be claimed,
// and a free daily offer that waits.
void RegisterDailyBadges(MetaBadges& badges, const DailyFeatures& daily);

// The autoplay's visit of the days: every claimable task, login reward, season reward and free
// offer, and a card offer for a deck hero when it can pay. Returns how many it took.
int DailyAutoplay(DailyFeatures& daily);

}  // namespace qb
