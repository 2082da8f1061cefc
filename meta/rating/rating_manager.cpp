/*
 * Match results move the rating, and the trophy road's rewards are offered through a slot that
 * follows it. One number, lastClaimedRaiting, stands for every claim: a reward counts as claimed
 * once that number has reached its rating, which is why claims must go in order. The slot reads
 * both numbers through its `rating` pointer, so the pointer has to be set before the slot is
 * initialised. The road must be listed by ascending rating, because searches stop at the first
 * match and the last item is taken as its end.
 */
#include "meta/rating/rating_manager.h"

#include <algorithm>

#include "engine/log.h"

#include "meta/core/save_manager.h"
#include "meta/resources/resources_manager.h"
#include "meta/ui/popup_system.h"

namespace qb {

std::shared_ptr<IResource> RatingManager::RewardOf(const TrophyRoadItem& item) {
    switch (item.resourceType) {
        case ResourceType::lootbox:
            return std::make_shared<Lootbox>(item.type, item.amount);
        case ResourceType::cards:
            return std::make_shared<HeroCard>(Heroes(item.type), item.amount);
        case ResourceType::currency:
            return std::make_shared<Currency>(CurrencyType(item.type), item.amount);
    }
    return nullptr;
}

void RatingManager::Init(int rating, int lastClaimedRating) {
    if (rating < 0) {
        // No league starts below 0, so such a rating could never move again.
        engine::log::Warn("rating: " + std::to_string(rating) + " is below 0, set to 0");
        rating = 0;
    }
    Rating = rating;
    lastClaimedRaiting = lastClaimedRating;
    mainSlot.rating = this;
    // This call also sets currentRewardRating, which the next line passes on, so the two cannot be
    // swapped or merged into one expression.
    auto reward = GetCurrentDropItemOnTrophyRoad(Rating);
    mainSlot.Init(reward, currentRewardRating, false);
    League = GetCurrentLeague(rating);
}

// Both ends of a league's range are inclusive. Where ranges overlap the last one listed wins, and
// a rating in no range gives 0.
int RatingManager::GetCurrentLeague(int rating) const {
    int id = 0;
    for (const auto& l : ratingOptions.leagues)
        if (l.rating_min <= rating && rating <= l.rating_max) id = l.leagueId;
    return id;
}

// The result is added to the rating, so a league's loss amount has to be negative to cost points.
int RatingManager::GetRatingDeltaByResult(bool isWin) const {
    if (!isWin && Rating == 0) return 0;
    int league = GetCurrentLeague(Rating);
    int delta = 0;
    for (const auto& l : ratingOptions.leagues)
        if (l.leagueId == league) delta = isWin ? l.winRatingDelta : l.loseRatingDelta;
    return delta;
}

// The delta comes from the league held before the match. At rating 5 a loss of -10 ends at 0, not
// -5.
void RatingManager::RequestToChangeRating(bool isWin) {
    // A loss never takes the rating below 0, where no league would cover it.
    Rating = std::max(0, Rating + GetRatingDeltaByResult(isWin));
    // The profile gets the new rating before anything online is tried: a leaderboard that cannot
    // be reached must not cost the player the rating.
    if (auto* sm = saveManager) {
        sm->save->rating = Rating;
        sm->save->lastClaimedRating = lastClaimedRaiting;
        sm->SaveData();
        if (leaderboard) leaderboard->SubmitRating(sm->CurrentName(), Rating);
    }
    League = GetCurrentLeague(Rating);
    UpdateReward();
}

void RatingManager::UpdateReward() {
    mainSlot.rating = this;
    mainSlot.UpdateReward();
    // Only a claimed slot is refilled. A reward waiting at 60 stays there while the rating climbs
    // past it, until it is claimed.
    if (mainSlot.isClaimed) {
        auto reward = GetCurrentDropItemOnTrophyRoad(Rating);
        mainSlot.Init(reward, currentRewardRating, false);
    }
}

const TrophyRoadItem* RatingManager::FindNearestRatingNodeUp() const {
    const auto& road = ratingOptions.trophyRoad;
    if (road.empty()) return nullptr;
    const TrophyRoadItem* best = nullptr;
    for (const auto& item : road)
        if (item.rating > Rating && (!best || item.rating - Rating < best->rating - Rating)) best = &item;
    // With nothing above the rating the first item is returned, which is what makes the first
    // reward repeat past the road's end.
    return best ? best : &road.front();
}

// Picks the lowest reached and unclaimed reward, else the nearest one above, and stores its rating
// in currentRewardRating. On a road of 30, 60 and 90 with 30 claimed, rating 70 offers the 60
// reward. With 90 claimed, rating 120 offers the first reward at 120 / 50 * 50 + 50 = 150.
std::shared_ptr<IResource> RatingManager::GetCurrentDropItemOnTrophyRoad(int rating) {
    const auto& road = ratingOptions.trophyRoad;
    const TrophyRoadItem* first = nullptr;
    for (const auto& item : road)
        if (lastClaimedRaiting < item.rating && item.rating <= rating) {
            first = &item;
            break;
        }
    // A reached road reward stands at its own rating even past the end of the road: offered at
    // the next multiple of 50 instead, its claim would mark every road reward between as
    // claimed and the player would never get them.
    const bool reached = first != nullptr;
    if (!first) first = FindNearestRatingNodeUp();
    // Only an empty road gets here without an item.
    if (!first) {
        currentRewardRating = (Rating / kRepeatEvery) * kRepeatEvery + kRepeatEvery;
        return nullptr;
    }
    if (reached || Rating < road.back().rating)
        currentRewardRating = first->rating;
    else
        currentRewardRating = (Rating / kRepeatEvery) * kRepeatEvery + kRepeatEvery;
    return RewardOf(*first);
}

std::shared_ptr<IResource> RatingManager::GetRewardByRating(int rating) const {
    for (const auto& item : ratingOptions.trophyRoad)
        if (item.rating == rating) return RewardOf(item);
    return nullptr;
}

// A rating that is not on the road, such as a repeating reward's, has no predecessor to wait for.
bool RatingManager::GetStatusOfPreviousReward(int rewardRating) const {
    const auto& road = ratingOptions.trophyRoad;
    for (size_t i = 0; i < road.size(); ++i)
        if (road[i].rating == rewardRating) return i == 0 || lastClaimedRaiting >= road[i - 1].rating;
    return true;
}

// Changes the profile record in memory only; writing it out is left to the caller, as Claim does
// through saveProfile.
void RatingManager::ChangeLastClaimedRaiting(int rating) {
    lastClaimedRaiting = rating;
    if (auto* sm = saveManager) sm->save->lastClaimedRating = rating;
}

const qb::League* RatingManager::FindLeague(int leagueId) const {
    const qb::League* found = nullptr;
    for (const auto& l : ratingOptions.leagues)
        if (l.leagueId == leagueId) found = &l;
    return found;
}

bool RatingManager::RoadDone() const {
    const auto& road = ratingOptions.trophyRoad;
    return road.empty() || lastClaimedRaiting >= road.back().rating;
}

// Unlike the slot's search this changes no state. After a fall from 60 to 40 with the 60 reward
// claimed, it skips 60 and gives 90 on a road of 30, 60 and 90.
int RatingManager::NextRewardRatingAbove() const {
    for (const auto& item : ratingOptions.trophyRoad)
        if (item.rating > Rating && item.rating > lastClaimedRaiting) return item.rating;
    return (Rating / kRepeatEvery) * kRepeatEvery + kRepeatEvery;
}

void DropItem::Init(std::shared_ptr<IResource> resource, int r, bool isTrophyRoadPopupReward) {
    Resource = std::move(resource);
    rewardRating = r;
    _isTrophyRoadPopupReward = isTrophyRoadPopupReward;
    isAvailableToClaim(rating ? rating->Rating : 0, rewardRating);
    nextRewardShown = !_isTrophyRoadPopupReward && !isAvailable;
    // The availability above was worked out with isClaimed still left from the slot's previous
    // reward. This call renews isClaimed and then the availability.
    ChangeClaimStatus();
}

void DropItem::ChangeClaimStatus() {
    // Must come before the availability, which depends on it. Without a rating manager nothing
    // counts as claimed.
    isClaimed = rating && rating->lastClaimedRaiting >= rewardRating;
    isAvailableToClaim(rating ? rating->Rating : 0, rewardRating);
}

// Stores the answer as well as returning it; a rating equal to the reward's is enough.
bool DropItem::isAvailableToClaim(int currentRating, int r) {
    isAvailable = !(currentRating < r || isClaimed);
    nextRewardShown = !_isTrophyRoadPopupReward && !isAvailable;
    return isAvailable;
}

void DropItem::UpdateReward() {
    isAvailableToClaim(rating ? rating->Rating : 0, rewardRating);
    ChangeClaimStatus();
}

bool DropItem::PreviousIsClaimed() const {
    return !rating || rating->GetStatusOfPreviousReward(rewardRating);
}

void DropItem::Claim() {
    if (!rating) return;
    bool previous = PreviousIsClaimed();
    if (!isClaimed && isAvailable && previous) {
        rating->ChangeLastClaimedRaiting(rewardRating);
        if (Resource && rating->resources) rating->resources->Claim(*Resource, "trophyRoad");
        // The claim reaches the profile at once, with the reward it granted (the meta
        // controller's save copies the balances and the collection too).
        if (rating->saveProfile) rating->saveProfile();
        // UpdateReward below refreshes only the main slot, so any other slot needs its own status
        // renewed here.
        ChangeClaimStatus();
        rating->UpdateReward();
        if (Resource) rating->OnRoadRewardClaimed.Invoke(*Resource);
        return;
    }
    // The notice is for a reached reward claimed out of order; one not reached yet is refused
    // silently.
    if (!previous && isAvailable)
        if (rating->popups) rating->popups->RaiseNotificaton(NotificationsType::GetPreviousRewardFirst);
}

}  // namespace qb
