// Rating changes by league and the trophy road's claims.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "meta/core/session.h"

namespace qb {
namespace {

RatingOptions Options() {
    RatingOptions o;
    o.leagues = {{1, 0, 99, 30, -10, "", "Mud"},
                 {2, 100, 199, 20, -15, "", "Straw"},
                 {3, 150, 199, 10, -5, "", "Late"}};
    o.trophyRoad = {{30, ResourceType::currency, int(CurrencyType::currency_soft_core), 100},
                    {60, ResourceType::currency, int(CurrencyType::currency_hard), 5},
                    {100, ResourceType::currency, int(CurrencyType::currency_soft_core), 300}};
    return o;
}

TEST(Rating, ChangeByResultAndLeague) {
    struct Case {
        int rating;
        bool win;
        int after;
    };
    for (Case c :
         {Case{0, false, 0}, Case{0, true, 30}, Case{5, false, 0}, Case{-5, true, 30}, Case{120, true, 140},
          Case{120, false, 105}, Case{160, true, 170}, Case{160, false, 155}}) {
        Session s;
        s.rating.ratingOptions = Options();
        s.rating.Init(c.rating, 0);
        s.rating.RequestToChangeRating(c.win);
        // Never below 0: no league covers it, and a stored negative rating starts at 0.
        EXPECT_EQ(s.rating.Rating, c.after) << c.rating << (c.win ? " win" : " loss");
        // The profile has the new rating at once, whatever the leaderboard does.
        EXPECT_EQ(s.saveManager.save->rating, c.after);
    }
}

TEST(Rating, LastMatchingLeagueWins) {
    Session s;
    s.rating.ratingOptions = Options();
    EXPECT_EQ(s.rating.GetCurrentLeague(120), 2);
    EXPECT_EQ(s.rating.GetCurrentLeague(160), 3);
    EXPECT_EQ(s.rating.GetCurrentLeague(500), 0);
}

TEST(TrophyRoad, NextRewardRating) {
    struct Case {
        int rating, lastClaimed, next, nextAbove;
    };
    // Below the road's end: the lowest reached and unclaimed item, else the nearest above.
    // Past the end: the next multiple of 50 above the rating.
    // The bar's "Next" is the reward still ahead: above the rating, never a reached one.
    for (Case c : {Case{0, 0, 30, 30}, Case{45, 0, 30, 60}, Case{70, 0, 30, 100}, Case{70, 30, 60, 100},
                   Case{70, 60, 100, 100}, Case{90, 0, 30, 100}, Case{100, 100, 150, 150},
                   Case{1234, 100, 1250, 1250}, Case{1250, 1250, 1300, 1300},
                   // Past the end with road rewards unclaimed: those first, each at its rating.
                   Case{1234, 30, 60, 1250}}) {
        Session s;
        s.rating.ratingOptions = Options();
        s.rating.Init(c.rating, c.lastClaimed);
        EXPECT_EQ(s.rating.currentRewardRating, c.next) << c.rating << " after " << c.lastClaimed;
        EXPECT_EQ(s.rating.NextRewardRatingAbove(), c.nextAbove) << c.rating << " after " << c.lastClaimed;
    }
}

TEST(TrophyRoad, ClaimsGoInOrderAndGrantTheReward) {
    Session s;
    s.rating.ratingOptions = Options();
    s.rating.Init(70, 0);
    // The slot of 60 cannot be claimed before the one of 30.
    DropItem sixty;
    sixty.rating = &s.rating;
    sixty.Init(s.rating.GetRewardByRating(60), 60, true);
    sixty.Claim();
    EXPECT_EQ(s.rating.lastClaimedRaiting, 0);
    EXPECT_THAT(s.popups.notifications, ::testing::ElementsAre(NotificationsType::GetPreviousRewardFirst));

    s.rating.mainSlot.Claim();  // 30
    EXPECT_EQ(s.rating.lastClaimedRaiting, 30);
    EXPECT_EQ(s.saveManager.save->lastClaimedRating, 30);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 100);
    EXPECT_EQ(s.rating.mainSlot.rewardRating, 60);
    s.rating.mainSlot.Claim();  // 60
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_hard), 5);
    EXPECT_EQ(s.rating.mainSlot.rewardRating, 100);
    EXPECT_FALSE(s.rating.mainSlot.isAvailable);
    s.rating.mainSlot.Claim();  // not reached yet: nothing
    EXPECT_EQ(s.rating.lastClaimedRaiting, 60);
}

TEST(TrophyRoad, PastTheEndTheFirstRewardRepeatsEveryFifty) {
    Session s;
    s.rating.ratingOptions = Options();
    s.rating.Init(1234, 100);
    EXPECT_EQ(s.rating.mainSlot.rewardRating, 1250);
    s.rating.mainSlot.Claim();
    EXPECT_EQ(s.rating.lastClaimedRaiting, 100);  // not reached
    s.rating.Rating = 1262;
    s.rating.UpdateReward();
    s.rating.mainSlot.Claim();
    EXPECT_EQ(s.rating.lastClaimedRaiting, 1250);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 100);  // the first road item's reward
    EXPECT_EQ(s.rating.mainSlot.rewardRating, 1300);
}

TEST(TrophyRoad, PastTheEndTheUnclaimedRoadRewardsComeBeforeTheRepeatingOne) {
    Session s;
    s.rating.ratingOptions = Options();
    s.rating.Init(1234, 30);
    std::vector<int> claimed;
    for (int i = 0; i < 3; ++i) {
        s.rating.mainSlot.Claim();
        claimed.push_back(s.rating.lastClaimedRaiting);
    }
    EXPECT_THAT(claimed, ::testing::ElementsAre(60, 100, 100));  // 1250 is not reached yet
    EXPECT_EQ(s.rating.mainSlot.rewardRating, 1250);
    s.rating.Rating = 1262;
    s.rating.UpdateReward();
    s.rating.mainSlot.Claim();
    EXPECT_EQ(s.rating.lastClaimedRaiting, 1250);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_hard), 5);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 300 + 100);
}

}  // namespace
}  // namespace qb
