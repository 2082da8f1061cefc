// The season: the season road (levels reached by season points in all, their rewards claimed
// one by one in order) and the bank that battle season points are drawn from. The bank refills
// by `seasonPointsAdd` every `updateTime` seconds of the server clock up to `seasonPointsCap`,
// also while the game is closed or a battle runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "config/meta_options.h"
#include "engine/event.h"

namespace qb {

class HeroCollectionManager;
class IResource;
class PopupSystem;
class ResourcesManager;

enum class ClaimResult { Claimed, AlreadyClaimed, NotAvailable, PreviousFirst, NoReward };

class SeasonManager {
public:
    SeasonOptions seasonOptions;
    int64_t seasonPointsBank = 200;  // whole season points, as the balance
    float currentTime = 0;           // seconds since the bank's last refill
    float currentLevel = 1;          // level reached plus the fraction towards the next one
    int lastClaimedLevel = 0;
    // The server time up to which the bank's clock has run; 0 until the server clock is known.
    int64_t bankTimestamp = 0;
    // The server clock (0 while unknown), for a spend that starts a full bank's clock.
    std::function<int64_t()> serverNow;
    // Wiring (the session sets these): where rewards go, the notices, and the collection that
    // tells a new hero from cards.
    ResourcesManager* resources = nullptr;
    PopupSystem* popups = nullptr;
    const HeroCollectionManager* collection = nullptr;
    // Raised after a claim: the badge looks again.
    engine::Event<> IsNotificationTrigger;

    // The bank's clock after the profile's load, from the stored time to the next refill and the
    // server time it was stored at: the refills missed while the game was closed. A remaining
    // time of -1 or below is a new profile (the bank keeps its value).
    void InitBank(float remainingSeconds, int64_t storedAt, int64_t now);
    // Moves the bank's clock to `now` (server seconds): a full bank's clock stands still.
    void RestoreBank(int64_t now);
    // Takes season points for a battle out of the bank: at most what it holds. Returns the
    // amount taken. Spending from a full bank starts its clock from now.
    int64_t TakeFromBank(int64_t requested);
    float NextRefillIn() const { return seasonOptions.updateTime - currentTime; }
    bool BankFull() const { return seasonPointsBank >= seasonOptions.seasonPointsCap; }

    // The road.
    std::pair<int, int> FindNearestLevels(int64_t sp) const;
    // Level plus fraction for `sp` season points in all.
    float GetCurrentPosition(int64_t sp) const;
    struct Progress {
        int levelShown = 1;    // the level being filled (L + 1)
        int levelReached = 0;  // the last level whose points the player has (L)
        int value = 0;         // points into it
        int max = 0;           // points it takes
    };
    Progress GetProgress(int64_t sp) const;
    void UpdateRoad(int64_t sp) { currentLevel = GetCurrentPosition(sp); }
    int MaxLevel() const {
        return seasonOptions.seasonRoad.empty() ? 0 : seasonOptions.seasonRoad.back().level;
    }
    std::shared_ptr<IResource> GetRewardByLevel(int level) const;
    bool IsAvailable(int level) const { return int(currentLevel) >= level && lastClaimedLevel < level; }
    // Grants the level's reward (source "Season") when it is reached, unclaimed and the level
    // before it is claimed.
    ClaimResult Claim(int level);
    // True while a reached level's reward waits.
    bool CheckForNotification() const;

    // "120/200"; "+20 in 01h05m" or "Bank is full".
    std::string BankText() const;
    std::string IncomeText() const;
};

}  // namespace qb
