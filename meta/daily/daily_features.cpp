/*
 * Runs the day cycle from server time. Load only copies the profile into memory; the first Update
 * with a known time starts the season bank and, once the tutorial is over, sets up the day through
 * StartDay, which joins loaded, counted and held counters before the tasks are built from them.
 * Until then BeforeCount puts counts aside in held_. Later day changes come from Update or from a
 * count, and both rely on login.IsNewDayStarted moving the login day before StartDay reads it.
 * After a Load, Store writes back the loaded values for parts that have not started yet.
 */
#include "meta/daily/daily_features.h"
#include "meta/notifications/meta_badges.h"

#include <algorithm>

#include "engine/log.h"
#include "meta/collection/hero_collection_manager.h"
#include "meta/core/meta_game_manager.h"
#include "meta/core/time_source.h"
#include "meta/daily/day_clock.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/resources/resources_manager.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

DailyFeatures::DailyFeatures() = default;

void DailyFeatures::SetData(const DailyData& d) {
    data = d;
    login.rewards = d.login.rewards;
    deals.settings = d.deals;
}

int64_t DailyFeatures::ServerNow() const {
    // Zero stands for an unknown time; Update, BeforeCount and DayCountdown all test for it before
    // they use the result.
    if (!meta || meta->currentServerTimestamp == 0 || !meta->time) return 0;
    return meta->time->Now();
}

void DailyFeatures::Load(const Save& s) {
    login.lastLoginDayDateTimestamp = s.lastLoginDayDateTimestamp;
    login.claimedDayNumber = s.claimedDayNumber;
    login.daysLogin = s.daysLogin;
    login.popupRequested = false;
    tasks.claimedDailyTaskRewardIds = s.claimedDailyTaskRewardIds;
    tasks.taskList.clear();
    // Tasks and deals stay empty here because they depend on the day, which only the server's time
    // can tell; StartDay fills them.
    deals.Clear();
    deals.settings = data.deals;
    storedDeals_ = s.DailyDealsData;
    storedCounters_.clear();
    for (const auto& d : s.dailyParams) storedCounters_[d.id] = d.value;
    held_.clear();
    // Held entries with the same id are added together, while for the counters above the last
    // entry wins.
    for (const auto& d : s.dailyParamsHeld) held_[d.id] += d.value;
    if (season) {
        season->seasonPointsBank = s.currentSeasonPointsBank;
        season->currentLevel = s.seasonLevel;
        season->lastClaimedLevel = s.lastClaimedLevel;
        season->currentTime = 0;
        season->bankTimestamp = 0;
        // The bank reads its time through this object, so this object has to outlive the season
        // manager's use of the callback.
        season->serverNow = [this] { return ServerNow(); };
    }
    storedRemaining_ = s.remainingSecondsPointsBank;
    // A profile without a bank time falls back on the time of the save itself, so that the time
    // away can still be credited.
    storedBankAt_ = s.seasonBankTimestamp != 0 ? s.seasonBankTimestamp : s.timestamp;
    // Load can run more than once, and a second subscription would update the tasks twice for each
    // change.
    if (!statSubscription_.active() && onStatChanged)
        statSubscription_ = onStatChanged->Subscribe(
            [this](InGameStat stat, int value) { tasks.UpdateTaskProgress(stat, value); });
    loaded_ = true;
    // Clearing both flags makes the next Update run InitBank and the first-look branch of StartDay
    // again for the newly loaded profile.
    bankStarted_ = false;
    dayRunning_ = false;
}

void DailyFeatures::CreateNew() {
    Save fresh;
    fresh.currentSeasonPointsBank = season ? season->seasonOptions.seasonPointsCap : 0;
    // InitBank takes -1 as "no stored period": the clock starts at 0 and the full bank set above
    // is left as it is.
    fresh.remainingSecondsPointsBank = -1;
    Load(fresh);
}

void DailyFeatures::Store(Save& s) const {
    if (!loaded_) return;
    // Counts held while the day is unknown go into the profile too, so quitting before the server
    // answers does not lose them.
    s.dailyParamsHeld.clear();
    for (const auto& [id, value] : held_)
        if (value != 0) s.dailyParamsHeld.push_back({id, value});
    s.lastLoginDayDateTimestamp = login.lastLoginDayDateTimestamp;
    s.claimedDayNumber = login.claimedDayNumber;
    s.daysLogin = login.daysLogin;
    s.claimedDailyTaskRewardIds = tasks.claimedDailyTaskRewardIds;
    if (season) {
        s.currentSeasonPointsBank = season->seasonPointsBank;
        s.seasonLevel = season->currentLevel;
        s.lastClaimedLevel = season->lastClaimedLevel;
        if (bankStarted_) {
            s.remainingSecondsPointsBank = season->NextRefillIn();
            s.seasonBankTimestamp = season->bankTimestamp;
        } else {
            // The bank's clock has not run yet: what was stored stays.
            s.remainingSecondsPointsBank = storedRemaining_;
            s.seasonBankTimestamp = storedBankAt_;
        }
    }
    // Until the deals are ready the loaded ones are written back, otherwise an early save would
    // replace them with empty data.
    if (deals.Ready())
        deals.Write(s.DailyDealsData);
    else
        s.DailyDealsData = storedDeals_;
}

std::vector<Heroes> DailyFeatures::OwnedHeroes() const {
    std::vector<Heroes> out;
    if (meta && meta->heroCollectionManager)
        for (const auto& h : meta->heroCollectionManager->heroesList)
            if (h.isFound) out.push_back(h.hero);
    return out;
}

// The seed mixes the number of the day (a dayStart of 172800 gives 2) with a draw from the shared
// generator, which moves that generator on. Without the generator the seed depends on the day
// alone, so the same day gives the same seed.
engine::Random DailyFeatures::DealsRandom(int64_t dayStart) const {
    // Each day's draw differs from the day before's even when a run plays the same frames.
    uint64_t seed = uint64_t(dayStart / kDaySeconds) * 0x9e3779b97f4a7c15ull;
    if (meta && meta->random) seed ^= meta->random->NextU64();
    return engine::Random(seed);
}

void DailyFeatures::SaveProfile() const {
    if (meta) meta->SaveData();
}

// Expects the login day to be moved already, since the deals are dated and seeded from it. The
// first call after a load reconciles counters and stored deals; later calls act only when the day
// has changed.
void DailyFeatures::StartDay(int64_t now, bool newDay) {
    if (newDay) ++dayChanges_;
    if (!dayRunning_) {
        // The first look since the load: a new day keeps only what was counted since the load,
        // which all happened today.
        // What was counted while the day was not known happened since the load, on the day the
        // server says now.
        if (statistics) {
            for (int i = 0; i < kInGameStatCount; ++i) {
                InGameStat stat = InGameStat(i);
                auto it = storedCounters_.find(stat);
                int before = it == storedCounters_.end() ? 0 : it->second;
                auto h = held_.find(stat);
                int held = h == held_.end() ? 0 : h->second;
                // Example: 5 was loaded, the counter now shows 7 and 3 are held. On a new day 7 -
                // 5 = 2 happened since the load, so the counter becomes 2 + 3 = 5; on the same day
                // it becomes 7 + 3 = 10.
                int now = newDay ? std::max(0, statistics->Get(stat) - before) : statistics->Get(stat);
                if (newDay || held != 0) statistics->Set(stat, now + held);
            }
            held_.clear();
        }
        // Init reads the counters, so it has to come after they are corrected above.
        if (statistics) tasks.Init(data.tasks.dailyTasks, newDay, *statistics);
        engine::Random random = DealsRandom(login.lastLoginDayDateTimestamp);
        deals.Start(storedDeals_, login.lastLoginDayDateTimestamp, OwnedHeroes(), random);
        dayRunning_ = true;
    } else if (newDay) {
        if (statistics) {
            // The reset comes before Init: with yesterday's values still in place the new tasks
            // would start out completed, and a completed mark is not taken back when a counter
            // falls.
            statistics->ResetDailyParameters();
            tasks.Init(data.tasks.dailyTasks, true, *statistics);
        }
        engine::Random random = DealsRandom(login.lastLoginDayDateTimestamp);
        deals.GenerateNewOffers(login.lastLoginDayDateTimestamp, OwnedHeroes(), random);
    }
    if (newDay) engine::log::Info("A new day: " + std::to_string(login.daysLogin) + " login days");
    (void)now;
}

void DailyFeatures::Update() {
    if (!loaded_) return;
    const int64_t now = ServerNow();
    if (now <= 0) return;
    if (season) {
        if (!bankStarted_) {
            // InitBank credits the time away and must run once per load; from then on RestoreBank
            // adds only the time since the previous call.
            season->InitBank(storedRemaining_, storedBankAt_, now);
            bankStarted_ = true;
        } else {
            season->RestoreBank(now);
        }
        if (meta && meta->resources) season->UpdateRoad(meta->resources->Get(CurrencyType::seasonPoints));
    }
    // The login track and everything that counts days begin with the end of the tutorial.
    const bool tutorialDone = !meta || !meta->tutorial || meta->tutorial->isTutorialFinished;
    if (!tutorialDone) return;
    bool newDay = false;
    bool trackStarted = false;
    if (!login.Started()) {
        login.Start(now);
        newDay = trackStarted = true;
    } else {
        newDay = login.IsNewDayStarted(now);
        // The popup is requested only when the new day is found on the first look after a load,
        // not when midnight passes during play.
        if (newDay && !dayRunning_) login.popupRequested = true;
    }
    if (newDay || !dayRunning_) {
        StartDay(now, newDay);
        // StartDay has set dayRunning_ by now, so BeforeCount lets this count through instead of
        // holding it.
        if (trackStarted && statistics) statistics->IncrementParameter(InGameStat::open_game);
        SaveProfile();
    }
}

bool DailyFeatures::FightMustWaitForDay() const {
    if (!loaded_ || dayRunning_) return false;
    const bool tutorialDone = !meta || !meta->tutorial || meta->tutorial->isTutorialFinished;
    if (!tutorialDone) return false;
    // Without a serverTimeUnavailable callback the time is taken as still to come, and the fight
    // waits.
    return !(serverTimeUnavailable && serverTimeUnavailable());
}

bool DailyFeatures::BeforeCount(InGameStat stat, int amount) {
    if (!loaded_) return false;
    const bool tutorialDone = !meta || !meta->tutorial || meta->tutorial->isTutorialFinished;
    // During the tutorial no day is tracked, so counts go straight to the counters.
    if (!tutorialDone) return false;
    if (!dayRunning_) {
        held_[stat] += amount;
        return true;
    }
    // No meta frame runs in a battle: a day that ended since the last one turns here, before the
    // count lands on it.
    const int64_t now = ServerNow();
    if (now > 0 && login.IsNewDayStarted(now)) {
        // The login day has already moved, so the same midnight cannot start a second day.
        // Returning false afterwards lets the caller add its count to the freshly reset counter.
        StartDay(now, true);
        SaveProfile();
    }
    return false;
}

std::string DailyFeatures::DayCountdown() const {
    int64_t now = ServerNow();
    if (!login.Started() || now <= 0) return "";
    return DayCountdownText(login.lastLoginDayDateTimestamp, now);
}

DealResult DailyFeatures::BuyOffer(size_t index) {
    // Before the day runs the offers are not set up, so the tap is answered with NoOffer. Only a
    // completed deal saves the profile.
    DealResult r = dayRunning_ ? deals.BuyOffer(index) : DealResult::NoOffer;
    if (r == DealResult::Done) SaveProfile();
    return r;
}

DealResult DailyFeatures::TakeFreeOffer(size_t index) {
    DealResult r = dayRunning_ ? deals.TakeFreeOffer(index) : DealResult::NoOffer;
    if (r == DealResult::Done) SaveProfile();
    return r;
}

// The badge callbacks keep a reference to daily, which therefore has to outlive them.
void RegisterDailyBadges(MetaBadges& badges, const DailyFeatures& daily) {
    badges.Register(MetaButton::DailyTasks, "dailyTasks", [&daily] { return daily.TasksClaimable(); });
    badges.Register(MetaButton::DailyLogin, "dailyLogin", [&daily] { return daily.LoginClaimable(); });
    badges.Register(MetaButton::SeasonRoad, "seasonRoad", [&daily] { return daily.SeasonClaimable(); });
    badges.Register(MetaButton::FreeOffer, "freeOffer", [&daily] { return daily.FreeOfferWaiting(); });
}

int DailyAutoplay(DailyFeatures& daily) {
    if (!daily.DayRunning()) return 0;
    int taken = 0;
    // Days go upwards because Claim insists on the previous day first: with 2 claimed and 4 login
    // days, days 3 and 4 are taken in one pass.
    for (int day = 1; day <= kLoginTrackDays; ++day)
        if (daily.login.IsAvailable(day) && daily.login.Claim(day) == ClaimResult::Claimed) ++taken;
    // Claiming a task counts towards the task of claiming tasks: go round until nothing is left.
    for (bool more = true; more;) {
        more = false;
        // Iterates over a copy because a claim raises a counter, which can change taskList or,
        // when the day turns, rebuild it. Each round takes a fresh copy, and the loop ends after a
        // round without a claim.
        for (const auto& t : std::vector<DailyTaskProgress>(daily.tasks.taskList))
            if (t.isCompleted && !t.isClaimed && daily.tasks.Claim(t.task.uid) == ClaimResult::Claimed) {
                ++taken;
                more = true;
            }
    }
    for (size_t i = 0; i < daily.deals.FreeOffers.size(); ++i)
        if (daily.TakeFreeOffer(i) == DealResult::Done) ++taken;
    if (SeasonManager* season = daily.season) {
        // Rewards taken above may have changed the season points, so the road is brought up to
        // date before it is asked.
        if (daily.meta && daily.meta->resources)
            season->UpdateRoad(daily.meta->resources->Get(CurrencyType::seasonPoints));
        // A failed claim has to end the loop: lastClaimedLevel would not move and the notification
        // would stay on forever.
        while (season->CheckForNotification() &&
               season->Claim(season->lastClaimedLevel + 1) == ClaimResult::Claimed)
            ++taken;
    }
    // A card offer for a hero of the deck, when the balance pays for it.
    auto* meta = daily.meta;
    auto* resources = meta ? meta->resources : nullptr;
    auto* collection = meta ? meta->heroCollectionManager : nullptr;
    if (resources && collection) {
        for (size_t i = 0; i < daily.deals.Offers.size(); ++i) {
            const auto& offer = daily.deals.Offers[i];
            const auto* entry = collection->Find(offer.Reward);
            if (offer.State != DailyOfferState::Waiting || !entry || !entry->inDeck) continue;
            // The balance is read again for every offer, since an earlier purchase in this loop
            // may have spent part of it.
            if (resources->Get(BalanceOf(offer.Currency)) < offer.Cost) continue;
            if (daily.BuyOffer(i) == DealResult::Done) ++taken;
        }
    }
    if (taken > 0 && meta) meta->SaveData();
    return taken;
}

}  // namespace qb
