// The daily login track: seven rewards from the end of the tutorial. Each day of the server
// clock on which the game is played unlocks the next one; they are claimed in order, a missed
// day is simply not counted, and after the seventh claim the track is gone. It also keeps the
// login day, the start of the current day, which the daily counters, tasks and deals read.
#pragma once

#include <cstdint>
#include <vector>

#include "config/daily_options.h"
#include "engine/event.h"
#include "meta/daily/season_manager.h"

namespace qb {

class HeroCollectionManager;
class PopupSystem;
class ResourcesManager;

class DailyLoginBonus {
public:
    // Wiring (the session sets these): where rewards go, the notices, and the collection that
    // tells a new hero from cards.
    ResourcesManager* resources = nullptr;
    PopupSystem* popups = nullptr;
    const HeroCollectionManager* collection = nullptr;

    std::vector<DailyLoginBonusReward> rewards;
    int64_t lastLoginDayDateTimestamp = 0;  // 0 until the track starts
    int claimedDayNumber = 0;               // 0 to 7
    int daysLogin = 0;                      // login days counted; goes on after the seventh
    // Set when a new login day unlocked a reward at a start: the popup opens by itself.
    bool popupRequested = false;
    engine::Event<> IsNotificationTrigger;

    bool Started() const { return lastLoginDayDateTimestamp != 0; }
    // The end of the tutorial: the first login day starts today.
    void Start(int64_t now);
    // A full day since the login day began: the login day moves to today and one more reward
    // unlocks. True when that happened.
    bool IsNewDayStarted(int64_t now);

    bool IsAvailable(int day) const {
        return day >= 1 && day <= kLoginTrackDays && day <= daysLogin && day > claimedDayNumber;
    }
    bool IsClaimed(int day) const { return claimedDayNumber >= day; }
    // Grants day `day`'s reward (source "DailyLogin") when it is unlocked and the day before it
    // is claimed.
    ClaimResult Claim(int day);
    bool CheckForNotification() const {
        return Started() && claimedDayNumber < daysLogin && claimedDayNumber < kLoginTrackDays;
    }
    // The track's button shows until the seventh claim.
    bool ButtonVisible() const { return Started() && claimedDayNumber < kLoginTrackDays; }
};

}  // namespace qb
