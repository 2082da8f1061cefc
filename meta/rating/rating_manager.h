// The player's rating, league and trophy road. A match result changes the rating by the league's
// amounts; the road's rewards are claimed one by one, in order, once the rating reached them, and
// past its end the first reward repeats every 50 points.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/meta_options.h"
#include "engine/event.h"
#include "meta/resources/resources.h"

namespace qb {

class PopupSystem;
class RatingManager;
class ResourcesManager;
class SaveManager;

// Where the rating goes after each change: the leaderboard "PlayerScore" with the player's name.
class ILeaderboard {
public:
    virtual ~ILeaderboard() = default;
    // Starts sending the display name, then the score; failures are logged by the sender.
    virtual void SubmitRating(const std::string& displayName, int rating) = 0;
};

// One reward slot: the reward, the rating it stands at, and whether it is claimed or can be.
class DropItem {
public:
    virtual ~DropItem() = default;
    virtual void Init(std::shared_ptr<IResource> resource, int rating, bool isTrophyRoadPopupReward);
    virtual void UpdateReward();
    virtual void Claim();
    virtual void ChangeClaimStatus();
    virtual bool isAvailableToClaim(int currentRating, int rewardRating);
    virtual bool PreviousIsClaimed() const;

    RatingManager* rating = nullptr;
    std::shared_ptr<IResource> Resource;
    int rewardRating = 0;
    bool isAvailable = false;
    bool isClaimed = false;
    bool _isTrophyRoadPopupReward = false;
    bool nextRewardShown = false;
};

class RatingManager {
public:
    static constexpr int kRepeatEvery = 50;
    static constexpr const char* kLeaderboardName = "PlayerScore";

    RatingOptions ratingOptions;
    ILeaderboard* leaderboard = nullptr;
    // Wiring (the session sets these): the profile record a rating change goes into at once,
    // where road rewards go, the "previous reward first" notice, and the whole profile's write.
    SaveManager* saveManager = nullptr;
    ResourcesManager* resources = nullptr;
    PopupSystem* popups = nullptr;
    std::function<void()> saveProfile;
    int Rating = 0;
    int lastClaimedRaiting = 0;
    int currentRewardRating = 0;
    int League = 0;
    // The main screen's slot: the reward offered next.
    DropItem mainSlot;
    // A road reward was granted (the screens show it: coins fly, a card pops up).
    engine::Event<const IResource&> OnRoadRewardClaimed;

    void Init(int rating, int lastClaimedRating);
    int GetCurrentLeague(int rating) const;
    // The change a result would make now. A loss at rating 0 changes nothing.
    int GetRatingDeltaByResult(bool isWin) const;
    // Applies a match result: the rating changes and reaches the profile at once; the
    // leaderboard follows on its own.
    void RequestToChangeRating(bool isWin);
    void UpdateReward();
    std::shared_ptr<IResource> GetCurrentDropItemOnTrophyRoad(int rating);
    std::shared_ptr<IResource> GetRewardByRating(int rating) const;
    bool GetStatusOfPreviousReward(int rewardRating) const;
    void ChangeLastClaimedRaiting(int rating);

    static std::shared_ptr<IResource> RewardOf(const TrophyRoadItem& item);
    // The league with that id (the last one listed), or none.
    const qb::League* FindLeague(int leagueId) const;
    // Every road reward is claimed: from here the first reward repeats every 50 points.
    bool RoadDone() const;
    // The rating of the next reward still ahead of the player: the nearest unclaimed road item
    // above the rating, or past the road's end the next multiple of 50. A reached reward waiting
    // for its claim is not it (the bar would read "Next 60" at 90).
    int NextRewardRatingAbove() const;

private:
    const TrophyRoadItem* FindNearestRatingNodeUp() const;
};

}  // namespace qb
