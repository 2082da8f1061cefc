/*
 * Moves the login day along the server clock and pays the track's rewards in order; Start has to
 * run once before IsNewDayStarted can report anything.
 */
#include "meta/daily/daily_login_bonus.h"

#include "engine/log.h"
#include "meta/daily/daily_reward.h"
#include "meta/daily/day_clock.h"
#include "meta/resources/resources_manager.h"
#include "meta/ui/popup_system.h"

namespace qb {

void DailyLoginBonus::Start(int64_t now) {
    lastLoginDayDateTimestamp = DayStartOf(now);
    if (daysLogin == 0) daysLogin = 1;
    popupRequested = true;
}

bool DailyLoginBonus::IsNewDayStarted(int64_t now) {
    if (!Started() || now <= 0) return false;
    // Whole days since the login day's midnight: 86399 seconds give 0, 86400 give 1. After several
    // days away daysLogin still grows by only one.
    int64_t days = (now - lastLoginDayDateTimestamp) / kDaySeconds;
    if (days < 1) return false;
    engine::log::Info("daysFrom " + std::to_string(days));
    lastLoginDayDateTimestamp = DayStartOf(now);
    daysLogin += 1;
    return true;
}

ClaimResult DailyLoginBonus::Claim(int day) {
    if (IsClaimed(day)) return ClaimResult::AlreadyClaimed;
    if (!IsAvailable(day)) return ClaimResult::NotAvailable;
    if (day != claimedDayNumber + 1) {
        if (popups) popups->RaiseNotificaton(NotificationsType::GetPreviousRewardFirst);
        return ClaimResult::PreviousFirst;
    }
    if (day > int(rewards.size())) return ClaimResult::NoReward;
    const auto& r = rewards[size_t(day - 1)];
    auto reward = MakeDailyReward(r.resourceType, r.id, r.amount, collection);
    // Checked before claimedDayNumber moves, so a reward that cannot be built leaves the day
    // unclaimed.
    if (!reward) return ClaimResult::NoReward;
    if (resources) resources->Claim(*reward, "DailyLogin");
    claimedDayNumber = day;
    IsNotificationTrigger.Invoke();
    return ClaimResult::Claimed;
}

}  // namespace qb
