// The days' buttons and windows in the meta shell, tapped as a player taps them: each button's
// red dot shows exactly while something behind it can be claimed, claims go in order, the login
// track's button goes after the seventh claim, a card offer is bought once, and the season
// bank says when it is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../daily/daily_fixture.h"
#include "frontend/meta/season_road_screen.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend_fixture.h"

namespace qb::test {
namespace {

namespace ui = engine::ui;

// Drives the meta shell through the day's features: a profile is loaded at a chosen server time,
// frames are stepped by hand, and elements are found by name, tapped at their centre and read
// back. SetUp builds the shell over the session `s` from DailyTest, and a test then calls Start
// before it touches the screen. Session state and screen meet in Frames, so a test that changes
// the session directly steps frames before it reads the shell. Claims are checked on both sides,
// in the session's numbers and in what the panels show.
class DailyPanels : public DailyTest {
protected:
    std::unique_ptr<frontend::UIMetaController> shell;

    void SetUp() override {
        DailyTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check a shell would be built over a half-prepared session.
        if (HasFatalFailure()) return;
        s.meta.loadFinished = true;
        shell = std::make_unique<frontend::UIMetaController>(s, fronttest::ShippedData(), 540, 960);
    }
    // The profile loaded at `t` into a shell on its fight screen.
    void Start(const Save& save, int64_t t) {
        // The profile has to be in the session before the shell is told that the load is over.
        LoadAt(save, t);
        shell->OnMetaLoaded();
        Frames(2);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The daily state moves first, so the refresh after it draws this frame's state and
            // not the last one's.
            s.daily.Update();
            shell->Refresh(1.0f / 60.0f);
        }
    }
    // An element by name, or by a path of names ("DailyOffer0/CardCounter").
    ui::Element* Find(const std::string& path) {
        // Walks down one name per round. For "DailyOffer0/CardCounter" the first round takes
        // characters 0 to 10 and moves `from` to 12; the second finds no slash, takes the rest up
        // to 23 and moves `from` to 24, which ends the loop. A name that is not found makes `e`
        // null and stops the walk, so the result is null.
        ui::Element* e = &shell->canvas().root();
        for (size_t from = 0; e && from <= path.size();) {
            const size_t to = std::min(path.find('/', from), path.size());
            e = e->FindChild(path.substr(from, to - from));
            from = to + 1;
        }
        return e;
    }
    // A missing element and a hidden one both give false, so a check for false depends on the name
    // being spelled as the shell spells it.
    bool Shown(const std::string& name) {
        auto* e = Find(name);
        return e && e->ActiveInHierarchy();
    }
    // The dot counts as lit when it is active together with its parents, so a hidden button has no
    // dot either.
    bool Dot(const std::string& button) {
        auto* b = Find(button);
        auto* dot = b ? b->FindChild("NotificationRed") : nullptr;
        return dot && dot->ActiveInHierarchy();
    }
    // The centre is read once, before the press, so the release lands on the same point even if
    // the frame between them moves the element. The assertion leaves this helper alone: the
    // calling test records the failure and goes on.
    void Tap(const std::string& name) {
        auto* e = Find(name);
        ASSERT_TRUE(e && e->ActiveInHierarchy()) << name << " is not shown";
        const auto c = e->rect().Center();
        shell->PointerDown(c.x, c.y);
        Frames(1);
        shell->PointerUp(c.x, c.y);
        Frames(1);
    }
    frontend::DailyViews& views() { return *shell->daily; }
};

TEST_F(DailyPanels, EachDotShowsExactlyWhileItsClaimWaits) {
    // Thirty points is exactly where level 2 starts, so two season rewards wait from the outset.
    s.resources.ChangeValue(CurrencyType::seasonPoints, 30);  // season level 2 reached
    Start(LoggedInOn(kMidnight), kMidnight + 3600);
    ASSERT_TRUE(s.daily.DayRunning());
    struct Case {
        const char* button;
        const char* window;
        std::function<void()> claim;
    };
    // The cases share one session and their order matters: the free deal taken in the third
    // finishes the task that the fourth claims as ClaimTask6.
    const std::vector<Case> cases = {
        {"DailyLoginButton", "DailyLoginPopup", [this] { Tap("LoginDay1"); }},
        {"SeasonRoadButton", "SeasonRoad",
         [this] {
             Tap("SeasonLevel2");  // before level 1: refused
             EXPECT_EQ(s.season.lastClaimedLevel, 0);
             EXPECT_TRUE(Dot("SeasonRoadButton"));
             Tap("SeasonLevel1");
             EXPECT_TRUE(Dot("SeasonRoadButton")) << "level 2 still waits";
             Tap("SeasonLevel2");
             EXPECT_EQ(s.season.lastClaimedLevel, 2);
         }},
        {"DailyDealsButton", "DailyDealsPanel",
         [this] {
             EXPECT_TRUE(Shown("DailyDealsButton/FreeBadge"));
             EXPECT_TRUE(Shown("TakeFreeDeal0/FreeBadge"));
             Tap("TakeFreeDeal0");
             EXPECT_FALSE(Shown("TakeFreeDeal0"));
             EXPECT_TRUE(Shown("FreeDailyOffer0/Taken"));
             EXPECT_FALSE(Shown("DailyDealsButton/FreeBadge"));
         }},
        {"DailyTasksButton", "DailyTasksPanel",
         [this] {
             // The button of an unfinished task is still on screen, otherwise Tap itself would
             // fail; the press just has no effect.
             Tap("ClaimTask2");  // play three battles: not done
             EXPECT_TRUE(Shown("DailyTask2"));
             Tap("ClaimTask1");
             EXPECT_FALSE(Shown("DailyTask1")) << "a claimed task leaves the panel";
             EXPECT_TRUE(Dot("DailyTasksButton")) << "the free deal taken above finished another";
             Tap("ClaimTask6");
         }},
    };
    // The game was opened today: the first task is done.
    s.statistics.IncrementParameter(InGameStat::open_game);
    Frames(1);
    // A dot is checked when its turn comes, after the claims of the earlier cases, so this also
    // shows that claiming behind one button leaves the others' dots alone. The Fight tab keeps its
    // badge up to the last case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_TRUE(Dot(c.button));
        EXPECT_TRUE(shell->Badge(CurrentScreen::Fight));
        Tap(c.button);
        ASSERT_TRUE(Shown(c.window));
        c.claim();
        EXPECT_FALSE(Dot(c.button)) << "nothing left to claim";
        // The close button is named after its window, for example "SeasonRoadClose".
        Tap(std::string(c.window) + "Close");
        EXPECT_FALSE(Shown(c.window));
    }
    EXPECT_FALSE(shell->Badge(CurrentScreen::Fight));
    EXPECT_FALSE(shell->Badge(CurrentScreen::Shop));
    // A task done later brings the dot back without any window opened.
    s.statistics.IncrementParameter(InGameStat::play_n_games, 3);
    Frames(1);
    EXPECT_TRUE(Dot("DailyTasksButton"));
    EXPECT_TRUE(shell->Badge(CurrentScreen::Fight));
}

TEST_F(DailyPanels, ATasksCounterKeepsCountingPastItsGoal) {
    Start(LoggedInOn(kMidnight), kMidnight + 3600);
    ASSERT_TRUE(s.daily.DayRunning());
    Tap("DailyTasksButton");
    ASSERT_TRUE(Shown("DailyTasksPanel"));
    // "Release 15 heroes", released 0, 3, 15 and 40 times in all.
    struct Case {
        int releases;
        const char* counter;
    };
    int released = 0;
    for (Case c : {Case{0, "0/15"}, Case{3, "3/15"}, Case{15, "15/15"}, Case{40, "40/15"}}) {
        // The statistic takes increments while the table holds totals, so the steps added are 0,
        // 3, 12 and 25.
        s.statistics.IncrementParameter(InGameStat::release_n_times, c.releases - released);
        released = c.releases;
        Frames(2);
        // The cast is unchecked and relies on this element being a Text; a missing one stays null
        // and is caught by the next line. The task is never claimed here, so its row is still
        // there at 40/15.
        auto* counter = static_cast<ui::Text*>(Find("DailyTask5/ProgressText"));
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->text, c.counter) << c.releases << " releases";
    }
}

TEST_F(DailyPanels, TheSeasonRoadHeaderNamesTheLevelReached) {
    Start(LoggedInOn(kMidnight), kMidnight + 3600);
    Tap("SeasonRoadButton");
    ASSERT_TRUE(Shown("SeasonRoad"));
    // Levels 1, 2 and 3 start at 0, 30 and 70 points; the counter runs towards the next level.
    struct Case {
        int points;
        const char *level, *counter;
    };
    // At 45 points level 2 began at 30 and level 3 begins at 70, so the counter reads 45 - 30 = 15
    // of 70 - 30 = 40. Exactly 70 already counts as level 3, with nothing gathered towards the
    // next.
    for (Case c : {Case{0, "Level 1", "0/30"}, Case{45, "Level 2", "15/40"}, Case{70, "Level 3", "0/50"}}) {
        s.resources.ChangeValue(CurrencyType::seasonPoints, c.points);  // sets the balance
        Frames(2);
        auto* level = static_cast<ui::Text*>(Find("SeasonLevel"));
        auto* counter = static_cast<ui::Text*>(Find("SeasonPointsText"));
        ASSERT_TRUE(level && counter);
        EXPECT_EQ(level->text, c.level) << c.points << " points";
        EXPECT_EQ(counter->text, c.counter) << c.points << " points";
    }
}

TEST_F(DailyPanels, TheLoginTrackClaimsInOrderAndItsButtonGoesAfterTheSeventh) {
    // Five days are claimed and the track is open up to the seventh, so days 6 and 7 both wait.
    Start(LoggedInOn(kMidnight, 7, 5), kMidnight + 3600);
    Tap("DailyLoginButton");
    Tap("LoginDay7");
    EXPECT_EQ(s.daily.login.claimedDayNumber, 5) << "day 6 comes first";
    EXPECT_TRUE(Shown("LoginDay6/AvailableMark"));
    EXPECT_TRUE(Shown("LoginDay5/ClaimMark"));
    Tap("LoginDay6");
    Tap("LoginDay7");
    EXPECT_EQ(s.daily.login.claimedDayNumber, 7);
    // The seventh claim takes the popup away along with the button, with no tap on its close
    // button.
    EXPECT_FALSE(Shown("DailyLoginButton"));
    EXPECT_FALSE(Shown("DailyLoginPopup"));
    // The other three buttons share the row.
    const auto row = Find("DailyButtons")->rect();
    const auto tasks = Find("DailyTasksButton")->rect(), deals = Find("DailyDealsButton")->rect();
    // The tasks button starts 4 from the row's left edge and the deals button ends 4 from its
    // right edge, so the buttons left spread over the whole width without a gap for the missing
    // one.
    EXPECT_NEAR(tasks.x - row.x, 4, 1);
    EXPECT_NEAR(row.x + row.w - (deals.x + deals.w), 4, 1);
    // The next day unlocks nothing more and shows no dot.
    ServerAt(kMidnight + 86400 + 60);
    Frames(2);
    EXPECT_FALSE(Shown("DailyLoginButton"));
    EXPECT_FALSE(Dot("DailyLoginButton"));
}

TEST_F(DailyPanels, TheLoginTrackOpensByItselfOnlyOnALaterLoginDay) {
    struct Case {
        const char* what;
        int64_t dayStart;  // 0: the track has not started
        int64_t now;
        bool opens;
    };
    for (const auto& c : std::vector<Case>{{"first day, at the tutorial's end", 0, kMidnight + 60, false},
                                           {"same day again", kMidnight, kMidnight + 7200, false},
                                           {"the next day", kMidnight, kMidnight + 86400 + 60, true}}) {
        SCOPED_TRACE(c.what);
        // A fresh shell for each case, so a popup left open by one cannot be taken for one opened
        // by the next.
        shell = std::make_unique<frontend::UIMetaController>(s, fronttest::ShippedData(), 540, 960);
        Save save = LoggedInOn(c.dayStart);
        save.daysLogin = c.dayStart ? 1 : 0;
        Start(save, c.now);
        // Loading alone starts the track, even from a save where it had not begun; the first
        // reward then waits behind the dot while the popup stays closed.
        ASSERT_TRUE(s.daily.login.Started());
        EXPECT_EQ(Shown("DailyLoginPopup"), c.opens);
        EXPECT_TRUE(Dot("DailyLoginButton"));
    }
}

TEST_F(DailyPanels, ACardOfferIsBoughtOnceAndItsBarShowsTheCardsAfterBuying) {
    // The offer's currency is not known beforehand, so all three balances are filled.
    for (auto c : {CurrencyType::currency_soft_buildings, CurrencyType::currency_soft_core,
                   CurrencyType::currency_hard})
        s.resources.ChangeValue(c, 100000);
    Start(LoggedInOn(kMidnight), kMidnight + 3600);
    ASSERT_FALSE(s.daily.deals.Offers.empty());
    // A copy, so the reward, amount and currency stay at hand after the purchase changes the
    // original.
    const auto offer = s.daily.deals.Offers[0];
    const int before = s.collection.Find(offer.Reward)->cardsAmount;
    Tap("DailyDealsButton");
    auto counter = [&] { return static_cast<ui::Text*>(Find("DailyOffer0/CardCounter"))->text; };
    const std::string waiting = counter();
    // The figure before the slash already includes the offered cards: with 4 held and 3 on offer
    // it would read 7, and buying must leave it at that.
    EXPECT_EQ(waiting.substr(0, waiting.find('/')), std::to_string(before + offer.RewardQuantity));
    Tap("BuyDeal0");
    EXPECT_EQ(s.daily.deals.Offers[0].State, DailyOfferState::Purchased);
    EXPECT_EQ(s.collection.Find(offer.Reward)->cardsAmount, before + offer.RewardQuantity);
    EXPECT_FALSE(Shown("BuyDeal0"));
    EXPECT_TRUE(Shown("DailyOffer0/Purchased"));
    EXPECT_EQ(counter(), waiting) << "the bar already showed the bought cards";
    EXPECT_TRUE(shell->cardPopup().window->activeSelf()) << "the cards won show their popup";
    const float balance = s.resources.Get(BalanceOf(offer.Currency));
    // The buy button is gone by now, so the second purchase is asked of the session directly; the
    // refusal has to come from there and not from the hidden button.
    s.daily.BuyOffer(0);
    EXPECT_EQ(s.resources.Get(BalanceOf(offer.Currency)), balance) << "once a day";
}

TEST_F(DailyPanels, TheSeasonBankSaysWhenItIsEmpty) {
    Start(LoggedInOn(kMidnight), kMidnight + 3600);
    Tap("SeasonRoadButton");
    auto& road = *views().season;
    struct Case {
        float bank;
        std::string points;
        bool empty;
    };
    // The fraction is cut off and not rounded: 35.5 shows as 35.
    for (const auto& c :
         std::vector<Case>{{200, "200/200", false}, {0, "0/200", true}, {35.5f, "35/200", false}}) {
        s.season.seasonPointsBank = c.bank;
        Frames(1);
        EXPECT_EQ(road.bankPoints->text, c.points);
        EXPECT_EQ(Shown("BankEmpty"), c.empty) << c.bank;
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a test of the prefix. The time after "+20 in " is left unchecked.
        EXPECT_EQ(road.bankIncome->text.rfind(c.bank >= 200 ? "Bank is full" : "+20 in ", 0), 0u)
            << road.bankIncome->text;
    }
}

}  // namespace
}  // namespace qb::test
