// The red dots of the meta buttons: sources registered with a button, tabs that show a dot while
// any button of their screen has one, and the dots the meta game answers itself.
#include <gtest/gtest.h>

#include "meta/core/session.h"
#include "meta/notifications/standard_badges.h"

namespace qb {
namespace {

// A source like the daily managers: it knows whether something waits and says when that changes.
class FlagNotificator : public Notificator {
public:
    bool CheckForNotification() const override { return claimable; }
    void Set(bool c) {
        // The flag changes before the trigger fires, because listeners ask CheckForNotification
        // again while it runs. The tests rely on this: they read the dot right after Set, with no
        // Refresh.
        claimable = c;
        IsNotificationTrigger.Invoke();
    }
    bool claimable = false;
};

TEST(Badges, DotFollowsItsNotificatorOnEveryTrigger) {
    MetaBadges badges;
    FlagNotificator login;
    std::vector<std::pair<MetaButton, bool>> changes;
    // Subscribed before Register, so the list would also catch a change reported by the
    // registration itself. With nothing claimable there is none.
    auto sub = badges.OnChanged.Subscribe([&](MetaButton b, bool shown) { changes.push_back({b, shown}); });
    badges.Register(MetaButton::DailyLogin, "dailyLogin", login);
    EXPECT_FALSE(badges.HasBadge(MetaButton::DailyLogin));
    EXPECT_FALSE(badges.HasBadge(CurrentScreen::Fight));

    login.Set(true);
    EXPECT_TRUE(badges.HasBadge(MetaButton::DailyLogin));
    EXPECT_TRUE(badges.HasBadge(CurrentScreen::Fight));
    EXPECT_FALSE(badges.HasBadge(CurrentScreen::Shop));
    login.Set(false);
    EXPECT_FALSE(badges.HasBadge(CurrentScreen::Fight));

    using P = std::pair<MetaButton, bool>;
    // Each Set gives two reports, the tab's before the button's own, both when the dot appears and
    // when it goes.
    EXPECT_EQ(changes, (std::vector<P>{P{MetaButton::FightTab, true}, P{MetaButton::DailyLogin, true},
                                       P{MetaButton::FightTab, false}, P{MetaButton::DailyLogin, false}}));
}

TEST(Badges, TabShowsWhileAnyButtonOfItsScreenHasSomething) {
    MetaBadges badges;
    FlagNotificator login, tasks, cards;
    // The daily login and daily tasks buttons both feed the Fight tab, and the upgradable cards
    // button feeds the Cards tab.
    badges.Register(MetaButton::DailyLogin, "dailyLogin", login);
    badges.Register(MetaButton::DailyTasks, "dailyTasks", tasks);
    badges.Register(MetaButton::UpgradableCards, "upgradableCards", cards);
    login.Set(true);
    tasks.Set(true);
    // One of the two Fight sources goes quiet while the other still waits, so the tab has to look
    // at all its buttons and not just follow the last change.
    login.Set(false);
    EXPECT_TRUE(badges.HasBadge(CurrentScreen::Fight)) << "the tasks still wait";
    EXPECT_FALSE(badges.HasBadge(MetaButton::DailyLogin));
    cards.Set(true);
    EXPECT_TRUE(badges.HasBadge(CurrentScreen::Cards));
    tasks.Set(false);
    EXPECT_FALSE(badges.HasBadge(CurrentScreen::Fight));
    // A source that goes away takes its dot with it.
    badges.Unregister("upgradableCards");
    EXPECT_FALSE(badges.HasBadge(CurrentScreen::Cards));
    EXPECT_FALSE(badges.IsRegistered("upgradableCards"));
}

TEST(Badges, QuerySourcesAreAskedAgainOnRefreshAndReplacedByName) {
    MetaBadges badges;
    bool waiting = false;
    // A plain query has no trigger. It is asked when registered, here answering false, and then
    // again on Refresh, so the change of waiting stays unseen until then. It captures waiting by
    // reference, which must therefore outlive its use.
    badges.Register(MetaButton::SeasonRoad, "seasonRoad", [&] { return waiting; });
    waiting = true;
    EXPECT_FALSE(badges.HasBadge(MetaButton::SeasonRoad)) << "nothing asked yet";
    badges.Refresh();
    EXPECT_TRUE(badges.HasBadge(MetaButton::SeasonRoad));
    // The old query would still answer true, since waiting is still set. The dot goes out without
    // a Refresh, so the new source has taken its place and was asked at once.
    badges.Register(MetaButton::SeasonRoad, "seasonRoad", [] { return false; });
    EXPECT_FALSE(badges.HasBadge(MetaButton::SeasonRoad));
    EXPECT_EQ(badges.Sources(), std::vector<std::string>{"seasonRoad"});
}

TEST(Badges, RewardButtonDotWhileItsRewardIsUnclaimed) {
    struct Case {
        ButtonWithRewardType type;
        std::vector<ButtonWithRewardType> claimed;
        bool shown;
    };
    // Only a claim of the button's own type hides its dot, so a claimed rateUs leaves the facebook
    // one showing. The rateUs button shows no dot even while unclaimed.
    for (const Case& c : {Case{ButtonWithRewardType::facebook, {}, true},
                          Case{ButtonWithRewardType::facebook, {ButtonWithRewardType::rateUs}, true},
                          Case{ButtonWithRewardType::facebook, {ButtonWithRewardType::facebook}, false},
                          Case{ButtonWithRewardType::rateUs, {}, false}}) {
        Session s;
        engine::Event<ButtonWithRewardType> claimedEvent;
        NotificationDot dot;
        // Built before the balances are initialised, so that it hears their event. No call to
        // checker.Init() is needed on this path.
        NotificationChecker checker(dot, c.type, s.resources, claimedEvent);
        s.resources.Init(0, 0, 0, 0, c.claimed);  // the balances' "initialised" event
        EXPECT_EQ(dot.shown(), c.shown) << int(c.type) << " with " << c.claimed.size() << " claimed";
    }
    // A claim hides it at once.
    Session s;
    engine::Event<ButtonWithRewardType> claimedEvent;
    NotificationDot dot;
    NotificationChecker checker(dot, ButtonWithRewardType::facebook, s.resources, claimedEvent);
    // The balances are not initialised here, so the checker is told directly to work out its first
    // state.
    checker.Init();
    ASSERT_TRUE(dot.shown());
    // The claim is in the list before the event goes out, so a listener that reads the list again
    // finds it there.
    s.resources.claimedButtonsRewards.push_back(ButtonWithRewardType::facebook);
    claimedEvent.Invoke(ButtonWithRewardType::facebook);
    EXPECT_FALSE(dot.shown());
}

RatingOptions Road() {
    RatingOptions o;
    o.leagues = {{1, 0, 10000, 30, -10, "", "Mud"}};
    o.trophyRoad = {{30, ResourceType::currency, int(CurrencyType::currency_soft_core), 100},
                    {60, ResourceType::currency, int(CurrencyType::currency_hard), 5}};
    return o;
}

TEST(Badges, TrophyRoadDotWhileAReachedRewardIsUnclaimed) {
    struct Case {
        int rating, lastClaimed;
        bool shown;
    };
    // Rewards sit at 30 and 60, and reaching the number exactly is enough: 29 shows nothing and 30
    // does. At 45 with 30 claimed the next one is still out of reach, at 70 it waits, and once 60
    // is claimed nothing is left.
    for (Case c : {Case{0, 0, false}, Case{29, 0, false}, Case{30, 0, true}, Case{45, 30, false},
                   Case{70, 30, true}, Case{70, 60, false}}) {
        Session s;
        s.rating.ratingOptions = Road();
        s.rating.Init(c.rating, c.lastClaimed);
        s.badges.Refresh();
        EXPECT_EQ(s.badges.HasBadge(MetaButton::TrophyRoad), c.shown)
            << c.rating << " after " << c.lastClaimed;
        EXPECT_EQ(s.badges.HasBadge(CurrentScreen::Fight), c.shown);
    }
    // Claiming the reward takes the dot away.
    Session s;
    s.rating.ratingOptions = Road();
    // At 40 only the reward at 30 is reached, so a single claim clears the dot. At 70 the one at
    // 60 would keep it lit.
    s.rating.Init(40, 0);
    s.badges.Refresh();
    ASSERT_TRUE(s.badges.HasBadge(MetaButton::TrophyRoad));
    s.rating.mainSlot.Claim();
    s.badges.Refresh();
    EXPECT_FALSE(s.badges.HasBadge(MetaButton::TrophyRoad));
}

TEST(Badges, CardsDotWhileAnUpgradeCanBePaidFor) {
    // Both prices must be met, and the exact amount is enough: 10 cards with 100 gold pay for
    // level 2, while 9 cards or 99 gold do not. At level 3 no amount helps, and a card at level 0
    // gets no dot although it holds the price of level 2.
    struct Case {
        int cards;
        float gold;
        int level;
        bool shown;
    };
    // Level 2 costs 10 cards and 100 gold, level 3 20 and 200; there is no level 4.
    for (Case c : {Case{10, 100, 1, true}, Case{9, 100, 1, false}, Case{10, 99, 1, false},
                   Case{20, 200, 2, true}, Case{50, 5000, 3, false}, Case{10, 100, 0, false}}) {
        Session s;
        CardsUpgradeOptions costs;
        costs.cardsUpgrade = {{Heroes::Tank, {{2, 10, 100}, {3, 20, 200}}}};
        // The collection keeps a pointer to the costs, so they must be alive whenever the badges
        // are refreshed.
        s.collection.cardsUpgradeOptions = &costs;
        s.collection.heroesList = {HeroesCollectionData{Heroes::Tank, c.level, c.cards}};
        s.resources.ChangeValue(CurrencyType::currency_soft_core, c.gold);
        s.badges.Refresh();
        EXPECT_EQ(s.badges.HasBadge(MetaButton::UpgradableCards), c.shown)
            << c.cards << " cards, " << c.gold << " gold, level " << c.level;
        EXPECT_EQ(s.badges.HasBadge(CurrentScreen::Cards), c.shown);
    }
}

TEST(Badges, TheSessionRegistersWhatTheMetaGameAnswers) {
    // A bare Session has both sources from the start, which is why the tests above only call
    // Refresh on its badges and never register these two.
    Session s;
    EXPECT_TRUE(s.badges.IsRegistered("trophyRoad"));
    EXPECT_TRUE(s.badges.IsRegistered("upgradableCards"));
}

}  // namespace
}  // namespace qb
