/*
 * Fills the season bank over time and pays the rewards of the season road. InitBank credits the
 * time between the stored profile and now, RestoreBank then adds the time since its previous call,
 * and TakeFromBank draws points out; they share seasonPointsBank, currentTime (seconds into the
 * running period) and bankTimestamp. The road methods turn a season point total into levels, and
 * Claim pays those levels one by one, in order.
 */
#include "meta/daily/season_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/log.h"
#include "meta/daily/daily_reward.h"
#include "meta/resources/resources_manager.h"
#include "meta/ui/popup_system.h"

namespace qb {

void SeasonManager::InitBank(float remainingSeconds, int64_t storedAt, int64_t now) {
    const float update = seasonOptions.updateTime;
    bankTimestamp = now;
    // No stored period: the clock starts from 0 and the bank keeps its points, with nothing
    // credited for the time away.
    if (remainingSeconds <= -1) {
        currentTime = 0;
        return;
    }
    // What was left of the period when the profile was stored, then the time since.
    currentTime = std::clamp(update - remainingSeconds, 0.0f, update);
    // A missing store time, or one later than now, counts as no time away.
    const int64_t away = storedAt > 0 && now > storedAt ? now - storedAt : 0;
    const int64_t cap = seasonOptions.seasonPointsCap;
    if (seasonPointsBank >= cap) {
        seasonPointsBank = cap;
        return;
    }
    const double elapsed = double(currentTime) + double(away);
    if (elapsed < update) {
        currentTime = float(elapsed);
        return;
    }
    // Example with a period of 600 s: 200 s were left, so 400 had passed; 900 s away make 1300,
    // which is 2 full periods, and the remaining 100 s carry over into currentTime.
    const double periods = std::floor(elapsed / update);
    const int64_t before = seasonPointsBank;
    // In doubles and below the cap before it becomes whole: any number of periods is safe.
    seasonPointsBank = int64_t(
        std::min<double>(double(cap), double(seasonPointsBank) + seasonOptions.seasonPointsAdd * periods));
    seasonPointsBank = std::max<int64_t>(0, seasonPointsBank);
    if (seasonPointsBank > before)
        engine::log::Info("Season bank refilled to " + std::to_string(seasonPointsBank) + " while away (+" +
                          std::to_string(seasonPointsBank - before) + ")");
    currentTime = seasonPointsBank >= cap ? 0 : float(std::fmod(elapsed, double(update)));
}

void SeasonManager::RestoreBank(int64_t now) {
    if (now <= 0) return;
    // On the first call, or when the time has gone backwards, only the reference point is set and
    // nothing is credited.
    if (bankTimestamp == 0 || now < bankTimestamp) {
        bankTimestamp = now;
        return;
    }
    const int64_t passed = now - bankTimestamp;
    // Moved before the check for a full bank, so that time spent full is not credited once points
    // are taken out.
    bankTimestamp = now;
    const int64_t cap = seasonOptions.seasonPointsCap;
    if (seasonPointsBank >= cap) return;  // a full bank's clock stands still
    const float update = seasonOptions.updateTime;
    const double elapsed = double(currentTime) + double(passed);
    if (elapsed < update) {
        currentTime = float(elapsed);
        return;
    }
    const double periods = std::floor(elapsed / update);
    seasonPointsBank = int64_t(
        std::min<double>(double(cap), double(seasonPointsBank) + seasonOptions.seasonPointsAdd * periods));
    currentTime = seasonPointsBank >= cap ? 0 : float(std::fmod(elapsed, double(update)));
    engine::log::Info("Season bank refilled to " + std::to_string(seasonPointsBank));
}

int64_t SeasonManager::TakeFromBank(int64_t requested) {
    if (seasonPointsBank <= 0 || requested <= 0) return 0;
    const int64_t now = serverNow ? serverNow() : 0;
    // A full bank's clock stands still, so the first period starts at this withdrawal; an old
    // fraction would shorten it. The check has to come before the subtraction.
    if (BankFull()) {
        currentTime = 0;
        if (now > 0) bankTimestamp = now;
    }
    // A request above the balance is met in part: asking for 50 with 30 in the bank returns 30.
    const int64_t taken = std::min(requested, seasonPointsBank);
    seasonPointsBank -= taken;
    return taken;
}

std::pair<int, int> SeasonManager::FindNearestLevels(int64_t sp) const {
    int level = 0;
    // The last match wins, so the road has to be sorted by points. With levels 1 to 3 at 100, 250
    // and 500, 300 points give {2, 3}; below 100 the level is 0.
    for (const auto& item : seasonOptions.seasonRoad)
        if (item.seasonPoints <= sp) level = item.level;
    return {level, level + 1};
}

float SeasonManager::GetCurrentPosition(int64_t sp) const {
    const auto& road = seasonOptions.seasonRoad;
    if (road.empty()) return 1;
    auto [level, next] = FindNearestLevels(sp);
    int n = std::min(next, road.back().level);
    // Indexing by level - 1 relies on levels numbered from 1 without gaps. For 300 points on that
    // road a is 250 and b is 500, so the position is 2 + 50 / 250 = 2.2. On the last level a
    // equals b and the fraction stays 0.
    const int a = road[size_t(std::max(level - 1, 0))].seasonPoints;
    const int b = road[size_t(std::clamp(n - 1, 0, int(road.size()) - 1))].seasonPoints;
    float f = b == a ? 0 : float(sp - a) / float(b - a);
    return float(level) + std::max(0.0f, f);
}

SeasonManager::Progress SeasonManager::GetProgress(int64_t sp) const {
    const auto& road = seasonOptions.seasonRoad;
    Progress p;
    if (road.empty()) return p;
    auto [level, next] = FindNearestLevels(sp);
    int n = std::min(next, road.back().level);
    int a = road[size_t(std::max(level - 1, 0))].seasonPoints;
    int b = road[size_t(std::clamp(n - 1, 0, int(road.size()) - 1))].seasonPoints;
    p.levelShown = std::min(level + 1, road.back().level);
    p.levelReached = level;
    p.max = b - a;
    // Points below the first level would give a negative value and are shown as 0.
    p.value = int(std::clamp<int64_t>(sp - a, 0, std::numeric_limits<int>::max()));
    return p;
}

std::shared_ptr<IResource> SeasonManager::GetRewardByLevel(int level) const {
    for (const auto& item : seasonOptions.seasonRoad)
        if (item.level == level)
            return MakeDailyReward(item.resourceType, item.type, item.amount, collection);
    return nullptr;
}

ClaimResult SeasonManager::Claim(int level) {
    if (lastClaimedLevel >= level) return ClaimResult::AlreadyClaimed;
    // The fraction is cut off: at position 2.2 level 2 can be claimed and level 3 is not
    // available.
    if (int(currentLevel) < level) return ClaimResult::NotAvailable;
    if (lastClaimedLevel < level - 1) {
        if (popups) popups->RaiseNotificaton(NotificationsType::GetPreviousRewardFirst);
        return ClaimResult::PreviousFirst;
    }
    auto reward = GetRewardByLevel(level);
    // Without a reward the level stays unclaimed, and later levels stay blocked behind it.
    if (!reward) return ClaimResult::NoReward;
    if (resources) resources->Claim(*reward, "Season");
    lastClaimedLevel = level;
    IsNotificationTrigger.Invoke();
    return ClaimResult::Claimed;
}

bool SeasonManager::CheckForNotification() const {
    // A reached level above the last claimed one waits, whatever the fraction towards the next.
    return int(currentLevel) > lastClaimedLevel && lastClaimedLevel < MaxLevel();
}

std::string SeasonManager::BankText() const {
    return std::to_string(seasonPointsBank) + "/" + std::to_string(seasonOptions.seasonPointsCap);
}

std::string SeasonManager::IncomeText() const {
    if (BankFull()) return "Bank is full";
    double t = std::max(0.0f, NextRefillIn());
    int h = int(std::fmod(std::floor(t / 3600), 60));
    int m = int(std::fmod(std::floor(t / 60), 60));
    int s = int(std::fmod(std::floor(t), 60));
    char text[32];
    // Seconds are dropped while at least an hour is left: 3725 s read "01h02m", 125 s read
    // "02m05s".
    if (h != 0)
        std::snprintf(text, sizeof text, "%02dh%02dm", h, m);
    else
        std::snprintf(text, sizeof text, "%02dm%02ds", m, s);
    return std::string("+").append(std::to_string(seasonOptions.seasonPointsAdd)).append(" in ").append(text);
}

}  // namespace qb
