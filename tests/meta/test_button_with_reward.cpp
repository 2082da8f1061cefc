// One-time reward buttons: the authored reward is paid on the first press only, the gift shows
// while it is there to take, and a kind without an authored reward gives nothing.
#include <gtest/gtest.h>

#include "meta/core/session.h"
#include "meta/ui/button_with_reward.h"

namespace qb {
namespace {

TEST(ButtonWithReward, PaysOnceAndTheGiftFollowsTheClaim) {
    Session s;
    MetaUiOptions options;
    options.buttonsList = {{"facebook", ResourceType::currency, int(CurrencyType::currency_soft_core), 120}};
    int heard = 0;
    auto sub = s.resources.OnButtonRewardClaimed.Subscribe([&](ButtonWithRewardType t) {
        EXPECT_EQ(t, ButtonWithRewardType::facebook);
        ++heard;
    });
    const float gold = s.resources.Get(CurrencyType::currency_soft_core);
    ButtonWithReward b(s.resources, options);
    b.Init(ButtonWithRewardType::facebook);
    EXPECT_TRUE(b.gift);
    EXPECT_TRUE(b.GetRewardByClick());
    EXPECT_FALSE(b.gift);
    EXPECT_FALSE(b.GetRewardByClick());
    EXPECT_FLOAT_EQ(s.resources.Get(CurrencyType::currency_soft_core), gold + 120);
    EXPECT_EQ(heard, 1);

    // A new button over the same profile (as after a restart) knows it was claimed.
    ButtonWithReward again(s.resources, options);
    again.Init(ButtonWithRewardType::facebook);
    EXPECT_FALSE(again.gift);
    EXPECT_FALSE(again.GetRewardByClick());
    EXPECT_FLOAT_EQ(s.resources.Get(CurrencyType::currency_soft_core), gold + 120);
}

TEST(ButtonWithReward, AKindWithoutAnAuthoredRewardShowsNoGiftAndGrantsNothing) {
    Session s;
    MetaUiOptions options;
    options.buttonsList = {{"facebook", ResourceType::currency, int(CurrencyType::currency_hard), 50}};
    ButtonWithReward b(s.resources, options);
    b.Init(ButtonWithRewardType::rateUs);
    EXPECT_FALSE(b.gift);
    EXPECT_FALSE(b.GetRewardByClick());
    EXPECT_TRUE(s.resources.claimedButtonsRewards.empty());
}

}  // namespace
}  // namespace qb
