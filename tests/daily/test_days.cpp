// The days of the game from the server clock: counters, tasks, the login track, the season bank
// and road, and the daily deals.
#include "daily_fixture.h"
#include "meta/core/match_outcome.h"

namespace qb::test {
namespace {

// The game is loaded in the last second of a day, so one Update on each side shows where the
// border lies: offset 86399 still belongs to the old day and 86400 already to the new one.
TEST_F(DailyTest, CountersRestartOnceExactlyAtServerMidnight) {
    LoadAt(LoggedInOn(kMidnight), kMidnight + 86399);
    ASSERT_TRUE(s.daily.DayRunning());
    s.statistics.IncrementParameter(InGameStat::merge_n_times, 5);
    s.daily.Update();
    EXPECT_EQ(s.statistics.Get(InGameStat::merge_n_times), 5);  // one second before midnight
    EXPECT_EQ(s.daily.dayChanges(), 0);

    ServerAt(kMidnight + 86400);
    s.daily.Update();
    EXPECT_EQ(s.statistics.Get(InGameStat::merge_n_times), 0);
    EXPECT_EQ(s.daily.dayChanges(), 1);
    EXPECT_EQ(s.daily.login.lastLoginDayDateTimestamp, kMidnight + 86400);
    EXPECT_EQ(s.daily.login.daysLogin, 2);

    s.statistics.IncrementParameter(InGameStat::merge_n_times, 3);
    // The largest offset gives 86400 + 86399 = 172799, the last second of the second day. Repeated
    // updates inside one day must therefore neither wipe the 3 counted since midnight nor count
    // another day change.
    for (int64_t later : {1, 60, 86399}) {
        ServerAt(kMidnight + 86400 + later);
        s.daily.Update();
    }
    EXPECT_EQ(s.statistics.Get(InGameStat::merge_n_times), 3);
    EXPECT_EQ(s.daily.dayChanges(), 1);
}

TEST_F(DailyTest, ALoadOnANewDayKeepsOnlyWhatWasCountedSinceTheLoad) {
    Save save = LoggedInOn(kMidnight);
    // The saved 4 belongs to the day before and is also put into the live statistics, so the new
    // day has to tell the two apart: 4 loaded + 1 counted = 5, and 5 - 4 = 1 stays. Clearing to 0
    // would lose the win made before the server's time came.
    save.dailyParams = {{InGameStat::win_n_games, 4}};
    s.statistics.Set(InGameStat::win_n_games, 4);  // as the meta controller loads them
    s.daily.Load(save);
    s.statistics.IncrementParameter(InGameStat::win_n_games);  // before the server's time came
    ServerAt(kMidnight + 86400 + 30);
    s.daily.Update();
    EXPECT_EQ(s.statistics.Get(InGameStat::win_n_games), 1);
}

TEST_F(DailyTest, ATaskClaimedTodayCannotBeClaimedAgainTodayAndCanTomorrow) {
    LoadAt(LoggedInOn(kMidnight), kMidnight + 3600);
    const int uid = 1;  // open the game once, for 50 gold
    // A load on a day already logged in leaves this task unfinished, so the test counts the
    // opening itself before it claims.
    EXPECT_EQ(s.daily.tasks.Claim(uid), ClaimResult::NotAvailable);
    s.statistics.IncrementParameter(InGameStat::open_game);
    EXPECT_TRUE(s.daily.TasksClaimable());
    EXPECT_EQ(s.daily.tasks.Claim(uid), ClaimResult::Claimed);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 50);
    EXPECT_EQ(s.statistics.Get(InGameStat::complete_all_tasks), 1);
    EXPECT_EQ(s.daily.tasks.Claim(uid), ClaimResult::AlreadyClaimed);

    // A restart the same day: the claim is remembered.
    Save stored = Stored();
    // The opening is put back into the save and counted once more after the load, so the task's
    // goal is met again. The refusal then has to come from the remembered claim, not from missing
    // progress.
    stored.dailyParams = {{InGameStat::open_game, 1}};
    LoadAt(stored, kMidnight + 7200);
    s.statistics.IncrementParameter(InGameStat::open_game);
    EXPECT_EQ(s.daily.tasks.Claim(uid), ClaimResult::AlreadyClaimed);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 50);

    // Tomorrow it is offered again, from 0.
    ServerAt(kMidnight + 86400 + 10);
    s.daily.Update();
    // NotAvailable rather than AlreadyClaimed shows that midnight dropped both the claim and the
    // counter; had only the claim gone, yesterday's opening would pay a second time.
    EXPECT_EQ(s.daily.tasks.Claim(uid), ClaimResult::NotAvailable);
    s.statistics.IncrementParameter(InGameStat::open_game);
    EXPECT_EQ(s.daily.tasks.Claim(uid), ClaimResult::Claimed);
    EXPECT_EQ(s.resources.Get(CurrencyType::currency_soft_core), 100);
}

TEST_F(DailyTest, TheBankRefillsForThePeriodsTheGameWasClosedUpToItsCap) {
    const float update = s.season.seasonOptions.updateTime;  // 8640 s, +20, cap 200
    // Time away first uses up the saved remainder, then whole periods. In the fourth case 26020 s
    // - 50 s gives one refill and leaves 25970 s, which is three more periods and 50 s: 40 + 4 *
    // 20 = 120, with 8640 - 50 = 8590 s to go.
    struct Case {
        const char* what;
        float bank, remaining;
        int64_t away;
        // A bank at its cap expects a whole period here, not what is left of a running one: the
        // third case ends 5 s into a period and still gives 8640. The new profile's remainder of
        // -1 ends the same way.
        float bankAfter, nextRefill;
    } cases[] = {
        {"no period", 100, 600, 500, 100, 100},
        {"one period", 100, 600, 600 + 10, 120, update - 10},
        {"a hundred periods", 100, 600, int64_t(600 + 99 * 8640 + 5), 200, update},
        {"three periods and 100 s, 50 s left", 40, 50, int64_t(3 * 8640 + 100), 120, 8590},
        {"a new profile", 200, -1, 100000, 200, update},
    };
    for (const auto& c : cases) {
        Save save = LoggedInOn(kMidnight);
        save.currentSeasonPointsBank = c.bank;
        save.remainingSecondsPointsBank = c.remaining;
        // The time away is measured from this stamp and not from the login day, so it is set apart
        // from midnight to keep the two from being mixed up.
        save.seasonBankTimestamp = kMidnight + 1000;
        LoadAt(save, kMidnight + 1000 + c.away);
        EXPECT_FLOAT_EQ(s.season.seasonPointsBank, c.bankAfter) << c.what;
        EXPECT_FLOAT_EQ(s.season.NextRefillIn(), c.nextRefill) << c.what;
        // The save must carry the recomputed remainder; with the old one, the next load would
        // count the same time away again.
        EXPECT_FLOAT_EQ(Stored().remainingSecondsPointsBank, c.nextRefill) << c.what;
    }
}

TEST_F(DailyTest, TheBankRefillsWhileTheGameRunsAndAFullBankShowsIt) {
    Save save = LoggedInOn(kMidnight);
    // One refill would make 210, so the cap has to cut it to 200.
    save.currentSeasonPointsBank = 190;
    save.remainingSecondsPointsBank = 8640;
    save.seasonBankTimestamp = kMidnight;
    LoadAt(save, kMidnight);
    EXPECT_EQ(s.season.BankText(), "190/200");
    // 8640 s is 2 h 24 min. Below one hour the text changes to minutes and seconds, as with the
    // 249 s further down, which read 04m09s.
    EXPECT_EQ(s.season.IncomeText(), "+20 in 02h24m");
    ServerAt(kMidnight + 8640 - 249);
    s.daily.Update();
    EXPECT_EQ(s.season.IncomeText(), "+20 in 04m09s");
    ServerAt(kMidnight + 8640);
    s.daily.Update();
    EXPECT_EQ(s.season.BankText(), "200/200");
    EXPECT_EQ(s.season.IncomeText(), "Bank is full");
}

TEST_F(DailyTest, AnEmptyBankPaysNoSeasonPoints) {
    Save save = LoggedInOn(kMidnight);
    save.currentSeasonPointsBank = 5;
    // The clock stays at the bank's own timestamp during this test, so no refill can come between
    // the two wins.
    save.remainingSecondsPointsBank = 8000;
    save.seasonBankTimestamp = kMidnight;
    LoadAt(save, kMidnight);
    MatchResult win;
    win.result = Result::win;
    EXPECT_EQ(ApplyMatchResult(s, win).seasonPoints, 5);  // what the bank still held
    EXPECT_FLOAT_EQ(s.season.seasonPointsBank, 0);
    const MatchRewards second = ApplyMatchResult(s, win);
    EXPECT_EQ(second.seasonPoints, 0);
    EXPECT_EQ(s.commonData.seasonPointsFromBattle, 0);
    // The balance holds the 5 points of the first win only: a match pays no more than the bank
    // has, and the bank stops at 0 instead of going below.
    EXPECT_FLOAT_EQ(s.resources.Get(CurrencyType::seasonPoints), 5);
    EXPECT_EQ(s.season.BankText(), "0/200");
}

TEST_F(DailyTest, SeasonRewardsAreClaimedInLevelOrder) {
    LoadAt(LoggedInOn(kMidnight), kMidnight);
    const auto& road = s.season.seasonOptions.seasonRoad;
    ASSERT_GE(road.size(), 3u);
    // Levels count from 1 and the road from index 0, so road[2] holds the points for level 3.
    // Having exactly that many is enough to reach it.
    s.resources.ChangeValue(CurrencyType::seasonPoints, float(road[2].seasonPoints));  // exactly level 3
    s.daily.Update();
    EXPECT_FLOAT_EQ(s.season.currentLevel, 3);
    EXPECT_TRUE(s.daily.SeasonClaimable());
    // Level 4 is not reached and also has unclaimed levels before it; not being reached is the
    // answer that wins. Level 3 is reached, so there only the order stands in the way.
    EXPECT_EQ(s.season.Claim(4), ClaimResult::NotAvailable);
    EXPECT_EQ(s.season.Claim(3), ClaimResult::PreviousFirst);
    EXPECT_EQ(s.popups.notifications.size(), 1u);
    for (int level : {1, 2, 3}) EXPECT_EQ(s.season.Claim(level), ClaimResult::Claimed) << level;
    EXPECT_EQ(s.season.Claim(3), ClaimResult::AlreadyClaimed);
    EXPECT_FALSE(s.daily.SeasonClaimable());
    // Because claims can only go in order, this one number is enough to tell which levels were
    // taken.
    EXPECT_EQ(Stored().lastClaimedLevel, 3);
}

TEST_F(DailyTest, TheLoginTrackUnlocksADayPerDayPlayedAndEndsAfterTheSeventhClaim) {
    ServerAt(kMidnight + 5000);
    Save fresh = LoggedInOn(0, 0, 0);
    LoadAt(fresh, kMidnight + 5000);  // the end of the tutorial
    // The login day is kept as its midnight, not as the moment of the login, so the 5000 s are
    // gone.
    EXPECT_EQ(s.daily.login.lastLoginDayDateTimestamp, kMidnight);
    EXPECT_EQ(s.daily.login.daysLogin, 1);
    EXPECT_EQ(s.statistics.Get(InGameStat::open_game), 1);
    EXPECT_EQ(s.daily.login.Claim(1), ClaimResult::Claimed);
    EXPECT_FALSE(s.daily.LoginClaimable());

    // Day 2 missed; played on day 3: one more reward, not two.
    LoadAt(Stored(), kMidnight + 2 * 86400 + 100);
    EXPECT_EQ(s.daily.login.daysLogin, 2);
    EXPECT_TRUE(s.daily.login.popupRequested);
    EXPECT_EQ(s.daily.login.Claim(3), ClaimResult::NotAvailable);
    EXPECT_EQ(s.daily.login.Claim(2), ClaimResult::Claimed);

    // Three days without claiming: days 3 to 5 wait, and go in order.
    for (int day = 3; day <= 5; ++day) LoadAt(Stored(), kMidnight + int64_t(day) * 86400);
    // The three loads raise daysLogin from 2 to 5 while the last claim is still day 2, so day 4 is
    // unlocked but has to wait for day 3.
    EXPECT_EQ(s.daily.login.Claim(4), ClaimResult::PreviousFirst);
    for (int day = 3; day <= 5; ++day) EXPECT_EQ(s.daily.login.Claim(day), ClaimResult::Claimed) << day;
    // Four more days bring daysLogin to 9, past the seven rewards of the track; only days 6 and 7
    // are left to claim.
    for (int day = 6; day <= 9; ++day) LoadAt(Stored(), kMidnight + int64_t(day) * 86400);
    EXPECT_EQ(s.daily.login.Claim(6), ClaimResult::Claimed);
    EXPECT_TRUE(s.daily.login.ButtonVisible());
    EXPECT_EQ(s.daily.login.Claim(7), ClaimResult::Claimed);
    EXPECT_FALSE(s.daily.login.ButtonVisible());
    EXPECT_FALSE(s.daily.LoginClaimable());
    LoadAt(Stored(), kMidnight + 12 * 86400);
    // The count was 9 and this load adds one, although two calendar days were skipped. Day 8 stays
    // unavailable even so, since the number of days played no longer unlocks anything.
    EXPECT_EQ(s.daily.login.daysLogin, 10);  // it goes on counting
    EXPECT_FALSE(s.daily.login.ButtonVisible());
    EXPECT_EQ(s.daily.login.Claim(8), ClaimResult::NotAvailable);
}

TEST_F(DailyTest, DealsAreStoredRestoredTheSameDayAndReplacedTheNext) {
    LoadAt(LoggedInOn(kMidnight), kMidnight + 100);
    ASSERT_EQ(s.daily.deals.FreeOffers.size(), 1u);
    // Three owned heroes, two silver, two gold and one gem offer set: two silver and one gold.
    ASSERT_EQ(s.daily.deals.Offers.size(), 3u);
    EXPECT_EQ(s.daily.deals.Offers[0].Currency, daily_deals::Currency::Silver);
    EXPECT_EQ(s.daily.deals.Offers[1].Currency, daily_deals::Currency::Silver);
    EXPECT_EQ(s.daily.deals.Offers[2].Currency, daily_deals::Currency::Gold);
    EXPECT_TRUE(s.daily.FreeOfferWaiting());
    EXPECT_EQ(s.daily.TakeFreeOffer(0), DealResult::Done);
    EXPECT_EQ(s.daily.TakeFreeOffer(0), DealResult::AlreadyTaken);
    EXPECT_EQ(s.statistics.Get(InGameStat::free_daily_deals_n), 1);
    EXPECT_FALSE(s.daily.FreeOfferWaiting());
    // This is a reference into the live offers, so the purchase shows through it. It must not be
    // used after the reload further down, which fills the offers anew.
    const auto& offer = s.daily.deals.Offers[0];
    s.resources.ChangeValue(BalanceOf(offer.Currency), float(offer.Cost) + 0.5f);
    const Heroes hero = offer.Reward;
    const int cardsBefore = s.collection.Find(hero)->cardsAmount;
    EXPECT_EQ(s.daily.BuyOffer(0), DealResult::Done);
    EXPECT_FLOAT_EQ(s.resources.Get(BalanceOf(offer.Currency)), 0);  // the fraction goes too
    EXPECT_EQ(s.collection.Find(hero)->cardsAmount, cardsBefore + offer.RewardQuantity);
    EXPECT_EQ(s.daily.BuyOffer(0), DealResult::AlreadyTaken);
    // The second offer costs silver too, and the first purchase left exactly 0 of it.
    EXPECT_EQ(s.daily.BuyOffer(1), DealResult::NotEnough);
    EXPECT_EQ(s.popups.requests.back().title, "Not enough silver!");

    // Through the stored text, as a restart reads it.
    Save stored = SaveFromJson(nlohmann::json::parse(SaveToJson(Stored()).dump()));
    // A full copy, since the load that follows overwrites the deals it is compared with. State is
    // compared as well, so the offer already bought cannot come back for sale on the same day.
    const auto before = s.daily.deals;
    LoadAt(stored, kMidnight + 86399);
    ASSERT_EQ(s.daily.deals.Offers.size(), before.Offers.size());
    for (size_t i = 0; i < before.Offers.size(); ++i) {
        EXPECT_EQ(s.daily.deals.Offers[i].Reward, before.Offers[i].Reward);
        EXPECT_EQ(s.daily.deals.Offers[i].Cost, before.Offers[i].Cost);
        EXPECT_EQ(s.daily.deals.Offers[i].State, before.Offers[i].State);
    }
    EXPECT_EQ(s.daily.deals.FreeOffers[0].State, DailyOfferState::Purchased);
    EXPECT_EQ(s.daily.deals.CountdownText(kMidnight + 86399), "0m 1s");

    LoadAt(stored, kMidnight + 86400 + 1);
    // The new set starts at midnight and not at the load one second later. That leaves 86399 s, or
    // 23 h 59 min 59 s, and the countdown drops the seconds once it shows hours.
    EXPECT_EQ(s.daily.deals.StartTime, kMidnight + 86400);
    EXPECT_TRUE(s.daily.FreeOfferWaiting());
    for (const auto& o : s.daily.deals.Offers) EXPECT_EQ(o.State, DailyOfferState::Waiting);
    EXPECT_EQ(s.daily.deals.CountdownText(kMidnight + 86400 + 1), "23h 59m");
}

TEST_F(DailyTest, TheDevicesClockNeverMovesADay) {
    int64_t device = kMidnight + 1000;
    int64_t serverTime = kMidnight + 1000;
    // Both clocks read local variables by reference, so changing device or serverTime later takes
    // effect at the next call without setting the clocks again.
    s.deviceTime.deviceClock = [&] { return device; };
    s.deviceTime.serverTime = [&] { return serverTime; };
    s.meta.time = &s.deviceTime;
    s.meta.currentServerTimestamp = serverTime;
    s.daily.Load(LoggedInOn(kMidnight));
    s.daily.Update();
    ASSERT_TRUE(s.daily.DayRunning());
    const auto deals = s.daily.deals.Offers;

    device += 86400;  // the player moves the phone's clock a day forward
    s.daily.Update();
    EXPECT_EQ(s.daily.dayChanges(), 0);
    EXPECT_EQ(s.daily.login.daysLogin, 1);

    // Without the server's time, nothing starts at all, whatever the device says.
    DailyFeatures& daily = s.daily;
    // Both places that hold the server's time are cleared, as 0 stands for a time not yet known.
    // One left at its old value could still start the day.
    s.meta.currentServerTimestamp = 0;
    serverTime = 0;
    daily.Load(Stored());
    device += 5 * 86400;
    daily.Update();
    EXPECT_FALSE(daily.DayRunning());
    EXPECT_EQ(daily.login.daysLogin, 1);
    // The save must keep the old login day too; a date taken from the device, by now six days
    // ahead, would spoil the comparison once the server's time arrives.
    EXPECT_EQ(Stored().lastLoginDayDateTimestamp, kMidnight);

    // The server's clock is the one that turns the day.
    serverTime = kMidnight + 86400;
    s.meta.currentServerTimestamp = serverTime;
    daily.Update();
    // One server day has passed, so the count rises by one, however far ahead the device is.
    EXPECT_EQ(daily.login.daysLogin, 2);
}

}  // namespace
}  // namespace qb::test
