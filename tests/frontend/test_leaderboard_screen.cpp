// The leaderboard screen over a source the test answers by hand: one fetch per coming into
// view, the player's row and the top rows with medals and separators, rows pooled when the list
// shrinks, and what it says offline or after a failed fetch.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/meta/leaderboard_screen.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"

namespace {

using Entry = qb::online::PlayerLeaderboardEntry;

// Checks the leaderboard screen against a source that counts fetches and keeps them waiting until
// the test lets them go. OnShown starts a fetch, which stops at the source's ready task; Answer
// completes that task, the player and the top rows then come back already completed, and the next
// Frame shows the outcome. The test sets the source's fields before it answers, since they are
// read as the fetch runs on. The screen owns the source and the fixture keeps a plain pointer to
// it. The closing test leaves the fake out and looks at the shell's own leaderboard page.
struct FakeSource : frontend::ILeaderboardSource {
    bool online = true;
    int fetches = 0;
    // One completion serves one visit; Answer puts a new one in its place.
    qb::online::TaskCompletion<void> ready;
    Entry player;
    std::vector<Entry> top;
    // Fails the player's request alone while the top rows still arrive, so one refusal has to be
    // enough for the whole fetch to count as failed.
    bool fail = false;
    bool Online() const override { return online; }
    qb::online::Task<void> WaitReady() override {
        // Counted here, where a fetch begins, so the number stays one per fetch however many
        // requests follow.
        ++fetches;
        return ready.GetTask();
    }
    qb::online::Task<Entry> Player() override {
        qb::online::TaskCompletion<Entry> c;
        if (fail)
            c.SetException(std::make_exception_ptr(std::runtime_error("refused")));
        else
            c.SetResult(player);
        return c.GetTask();
    }
    qb::online::Task<std::vector<Entry>> Top(int count) override {
        qb::online::TaskCompletion<std::vector<Entry>> c;
        // Cuts the list at `count`; a shorter list is handed over whole, without reading past its
        // end.
        std::vector<Entry> out(top.begin(), top.begin() + std::min<size_t>(top.size(), size_t(count)));
        c.SetResult(out);
        return c.GetTask();
    }
    // The services are ready: the fetch runs to its end.
    void Answer() {
        ready.SetResult();
        // Without a new completion the next visit would find the services ready at once, and a
        // second SetResult would hit a task that is already completed.
        ready = {};
    }
};

// Places count from zero and the score drops by ten a row, so the twentieth entry is P19 with 5000
// - 190 = 4810.
std::vector<Entry> Entries(int n) {
    std::vector<Entry> out;
    for (int i = 0; i < n; ++i) out.push_back({"P" + std::to_string(i), i, 5000 - i * 10, "id"});
    return out;
}

class LeaderboardScreenTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the screen goes before the shell whose elements it
    // uses, and the shell before its session.
    std::unique_ptr<qb::Session> session;
    std::unique_ptr<frontend::UIMetaController> shell;
    std::unique_ptr<frontend::LeaderboardScreen> screen;
    FakeSource* source = nullptr;

    void SetUp() override {
        session = std::make_unique<qb::Session>();
        session->tutorial.isTutorialFinished = true;
        session->saveManager.save->Name = "Ada";
        shell =
            std::make_unique<frontend::UIMetaController>(*session, qb::fronttest::ShippedData(), 540, 960);
        auto fake = std::make_unique<FakeSource>();
        // Taken before the move below hands the source to the screen; it is valid for as long as
        // the screen lives.
        source = fake.get();
        // The screen under test is built on a page added for it, apart from the leaderboard page
        // the shell has already.
        auto* page = shell->canvas().root().Add<engine::ui::Element>("TestPage");
        page->Stretch();
        screen = std::make_unique<frontend::LeaderboardScreen>(
            frontend::MetaScreenContext{*session, qb::fronttest::ShippedData(), *shell}, std::move(fake));
        screen->Build(*page);
    }
    // Refreshes this screen and not the whole shell, then lays the canvas out so that positions
    // read afterwards are current.
    void Frame() {
        screen->Refresh(1.0f / 60.0f);
        shell->canvas().Layout();
    }
    // Rows parked in the pool are kept in a separate list and do not count here.
    size_t ShownRows() const {
        size_t n = 0;
        for (const auto& r : screen->rows) n += r.e->ActiveInHierarchy();
        return n;
    }
};

TEST_F(LeaderboardScreenTest, EachVisitFetchesOnceAndPaintsThePlayerAndTheTop) {
    source->player = {"", 6, 1234567, "me"};
    source->top = Entries(20);
    screen->OnShown();
    screen->OnShown();  // still fetching: no second fetch
    Frame();
    EXPECT_EQ(source->fetches, 1);
    EXPECT_TRUE(screen->waiting->ActiveInHierarchy());
    source->Answer();
    Frame();
    EXPECT_FALSE(screen->waiting->ActiveInHierarchy());
    EXPECT_EQ(ShownRows(), 20u);
    // No display name on the service: the profile's name.
    EXPECT_EQ(screen->playerRow.name->text, "Ada");
    // The service's place 6 counts from zero, so the row shows 7.
    EXPECT_EQ(screen->playerRow.place->text, "7");
    EXPECT_EQ(screen->playerRow.score->text, "1,234,567");
    EXPECT_EQ(screen->rows[0].name->text, "P0");
    EXPECT_EQ(screen->rows[19].score->text, "4,810");

    // Coming into view again fetches again; five entries after twenty pool fifteen rows.
    source->top = Entries(5);
    screen->OnShown();
    source->Answer();
    Frame();
    EXPECT_EQ(source->fetches, 2);
    EXPECT_EQ(ShownRows(), 5u);
    EXPECT_EQ(screen->pool.size(), 15u);
    for (const auto& r : screen->pool) EXPECT_FALSE(r.e->ActiveInHierarchy());

    // Growing again takes the pooled rows before making new ones.
    const size_t children = screen->list->content()->ChildCount();
    source->top = Entries(12);
    screen->OnShown();
    source->Answer();
    Frame();
    EXPECT_EQ(ShownRows(), 12u);
    // Going from five rows to twelve takes seven out of the fifteen pooled, which leaves eight,
    // and the list's child count stays as it was.
    EXPECT_EQ(screen->pool.size(), 8u);
    EXPECT_EQ(screen->list->content()->ChildCount(), children);
}

struct MedalCase {
    int place;
    bool medal;
    const char* text;
};

class LeaderboardMedals : public LeaderboardScreenTest, public ::testing::WithParamInterface<MedalCase> {};

TEST_P(LeaderboardMedals, TheFirstPlacesWearAMedalAndEveryRowItsNumber) {
    const MedalCase c = GetParam();
    // Paint takes the place as shown, counted from one, and needs no fetch, so the row is painted
    // directly.
    frontend::LeaderboardScreen::Paint(screen->playerRow, c.place, "Bo", 1000);
    EXPECT_EQ(screen->playerRow.medal->activeSelf(), c.medal);
    if (c.medal) {
        // Second place, for example, wears "medal_2".
        EXPECT_EQ(screen->playerRow.medal->sprite, "medal_" + std::to_string(c.place));
    }
    // The number shows on every row, a medal's over the medal and drawn after it.
    EXPECT_TRUE(screen->playerRow.place->activeSelf());
    EXPECT_EQ(screen->playerRow.place->text, c.text);
    // The rectangles compared below are worked out by the layout in this call.
    Frame();
    if (c.medal) {
        const auto medal = screen->playerRow.medal->rect(), number = screen->playerRow.place->rect();
        EXPECT_NEAR(medal.Center().x, number.Center().x, 1);
        EXPECT_NEAR(medal.Center().y, number.Center().y, 1);
    }
    EXPECT_EQ(screen->playerRow.score->text, "1,000");
}

// Places 3 and 4 stand on either side of the last medal, and 120 checks a number of three digits.
// The place makes each case's name unique, as in "Place120".
INSTANTIATE_TEST_SUITE_P(Places, LeaderboardMedals,
                         ::testing::Values(MedalCase{1, true, "1"}, MedalCase{2, true, "2"},
                                           MedalCase{3, true, "3"}, MedalCase{4, false, "4"},
                                           MedalCase{120, false, "120"}),
                         [](const auto& info) { return "Place" + std::to_string(info.param.place); });

TEST_F(LeaderboardScreenTest, OfflineItSaysSoAndFetchesNothing) {
    source->online = false;
    screen->OnShown();
    Frame();
    EXPECT_EQ(source->fetches, 0);
    ASSERT_TRUE(screen->status->ActiveInHierarchy());
    EXPECT_NE(screen->status->text.find("Offline"), std::string::npos);
    // With no answer to paint from, the player's row still carries the name from the profile.
    EXPECT_EQ(screen->playerRow.name->text, "Ada");
}

TEST_F(LeaderboardScreenTest, AFailedFetchSaysSoAndTheNextVisitTriesAgain) {
    source->fail = true;
    screen->OnShown();
    source->Answer();
    Frame();
    EXPECT_FALSE(screen->waiting->ActiveInHierarchy());
    ASSERT_TRUE(screen->status->ActiveInHierarchy());
    EXPECT_NE(screen->status->text.find("could not be loaded"), std::string::npos);
    // The same screen recovers without being rebuilt: a later visit that succeeds takes the
    // message away and fills the rows.
    source->fail = false;
    source->top = Entries(3);
    screen->OnShown();
    source->Answer();
    Frame();
    EXPECT_EQ(source->fetches, 2);
    EXPECT_FALSE(screen->status->ActiveInHierarchy());
    EXPECT_EQ(ShownRows(), 3u);
}

TEST(LeaderboardInTheShell, ComingIntoViewWithoutServicesSaysOffline) {
    qb::Session session;
    session.tutorial.isTutorialFinished = true;
    frontend::UIMetaController shell(session, qb::fronttest::ShippedData(), 540, 960);
    shell.OnMetaLoaded();
    auto* status = shell.page(qb::CurrentScreen::Leaderboard)->FindChild("LeaderboardStatus");
    ASSERT_NE(status, nullptr);
    shell.mainButtons().SwitchOnLeaderboard();
    // Forty frames are two thirds of a second, which gives the switch between screens time to
    // bring the page into view.
    for (int i = 0; i < 40; ++i) shell.Refresh(1.0f / 60.0f);
    EXPECT_TRUE(status->ActiveInHierarchy());
    EXPECT_NE(static_cast<engine::ui::Text*>(status)->text.find("Offline"), std::string::npos);
}

}  // namespace
