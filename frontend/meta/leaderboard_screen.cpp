/*
 * Fetches the leaderboard in a coroutine and paints it from a model that the fetch fills. OnShown
 * starts Repaint, which awaits the source and writes the rows, the state and a fetch count into
 * the model; it never touches a widget. Refresh runs each frame, compares the count and the state
 * with what it last showed, and calls Show or switches the waiting and status lines when they
 * differ. Build has to run before Refresh, which uses the widgets it makes.
 */
#include "frontend/meta/leaderboard_screen.h"

#include <exception>

#include "engine/log.h"
#include "frontend/meta/widgets.h"
#include "game/online_view.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {

constexpr float kRowHeight = 40;
// Indexed by place - 1, so there must be one colour for each of the kMedals places.
const ui::Color kMedalColours[LeaderboardScreen::kMedals] = {
    ui::Color::Hex(0xf4c542), ui::Color::Hex(0xc9d1dc), ui::Color::Hex(0xcd7f32)};
const ui::Color kOnMedal = ui::Color::Hex(0x2b2b2b);

class ServicesSource : public ILeaderboardSource {
public:
    explicit ServicesSource(std::function<qb::online::GameServices*()> services)
        : services_(std::move(services)) {}
    bool Online() const override {
        auto* s = Services();
        return s && s->IsSignedIn();
    }
    // Without services this throws instead of returning early, so that Repaint, which awaits it
    // inside its try block, doesn't go on to ask for rows.
    qb::online::Task<void> WaitReady() override {
        auto* s = Services();
        if (!s) throw std::runtime_error("no services");
        (void)co_await s->Profile().WaitingSync();
        co_await s->Leaderboards().WaitingLogin();
    }
    qb::online::Task<qb::online::PlayerLeaderboardEntry> Player() override {
        auto* s = Services();
        if (!s) throw std::runtime_error("no services");
        co_return co_await s->Leaderboards().GetPlayerLeaderboard(LeaderboardScreen::LeaderboardName);
    }
    qb::online::Task<std::vector<qb::online::PlayerLeaderboardEntry>> Top(int count) override {
        auto* s = Services();
        if (!s) throw std::runtime_error("no services");
        co_return co_await s->Leaderboards().GetLeaderboard(LeaderboardScreen::LeaderboardName, 0, count);
    }

private:
    // An empty function counts as no services: Online then says false and the fetching methods
    // throw.
    qb::online::GameServices* Services() const { return services_ ? services_() : nullptr; }
    std::function<qb::online::GameServices*()> services_;
};

// One refresh: wait for the services, then the player's row, then the top rows. The model is
// shared, so a screen that went away in the meantime is not touched.
qb::online::Task<void> Repaint(std::shared_ptr<LeaderboardScreen::Model> model, ILeaderboardSource* source) {
    using State = LeaderboardScreen::Model::State;
    // Only the state changes here. Rows from an earlier fetch stay painted while the new one runs,
    // because Refresh calls Show only in the Shown state.
    model->state = State::Waiting;
    try {
        co_await source->WaitReady();
        model->player = co_await source->Player();
        model->top = co_await source->Top(LeaderboardScreen::kCountViewRecords);
        model->state = State::Shown;
    } catch (const std::exception& e) {
        engine::log::Warn(std::string("Leaderboard: ") + e.what());
        model->state = State::Failed;
    }
    // Failed fetches are counted too, but Refresh repaints only when the count has changed and the
    // state is Shown.
    ++model->fetched;
    // Reached after success and after a caught failure alike. While the flag is set OnShown
    // refuses to start a fetch, so leaving it set would stop all later refreshes.
    model->refreshing = false;
}

}  // namespace

std::unique_ptr<ILeaderboardSource> MakeServicesLeaderboardSource(
    std::function<qb::online::GameServices*()> services) {
    return std::make_unique<ServicesSource>(std::move(services));
}

LeaderboardScreen::Row LeaderboardScreen::MakeRow(ui::Element* parent, const std::string& name) {
    Row r;
    r.e = parent->Add<ui::Element>(name);
    r.e->color = kPanel;
    r.e->cornerRadius = 8;
    r.medal = r.e->Add<ui::Image>("Medal");
    r.medal->raycastTarget = false;
    r.medal->anchorMin = r.medal->anchorMax = {0, 0.5f};
    // The medal sits under the place's number, which every row shows.
    r.medal->offsetMin = {17, -14};
    r.medal->offsetMax = {45, 14};
    // A radius of 14 on a 28 by 28 box makes a circle. Its middle is at x = (17 + 45) / 2 = 31,
    // the same as the place text's (4 + 58) / 2, so the number is centred on the medal. Change
    // both sets of offsets together.
    r.medal->cornerRadius = 14;
    r.place = AddText(r.e, "Place", 18, kMuted, true);
    r.place->anchorMin = r.place->anchorMax = {0, 0.5f};
    r.place->offsetMin = {4, -14};
    r.place->offsetMax = {58, 14};
    r.name = AddText(r.e, "Name", 18, kWhite);
    r.name->align = ui::TextAlign::Left;
    // The name stretches with the row, from 66 after the left edge to 130 before the right one.
    // The score starts at 126 before the right edge, which leaves a gap of 4 between them.
    r.name->anchorMin = {0, 0.5f};
    r.name->anchorMax = {1, 0.5f};
    r.name->offsetMin = {66, -14};
    r.name->offsetMax = {-130, 14};
    r.score = AddText(r.e, "Score", 18, kGold, true);
    r.score->align = ui::TextAlign::Right;
    r.score->anchorMin = r.score->anchorMax = {1, 0.5f};
    r.score->offsetMin = {-126, -14};
    r.score->offsetMax = {-12, 14};
    return r;
}

void LeaderboardScreen::Build(ui::Element& page) {
    auto* title = AddText(&page, "LeaderboardTitle", 30, kWhite, true);
    title->Place(0.5f, 0, 480, 40, 0, 30);
    title->text = "Leaderboard";

    playerRow = MakeRow(&page, "LeaderboardPlayer");
    playerRow.e->anchorMin = {0, 0};
    playerRow.e->anchorMax = {1, 0};
    playerRow.e->offsetMin = {16, 62};
    playerRow.e->offsetMax = {-16, 62 + kRowHeight + 6};
    playerRow.e->color = ui::Color::Hex(0x4c6bb3);

    waiting = AddText(&page, "LeaderboardWaiting", 18, kMuted);
    waiting->Place(0.5f, 0, 400, 28, 0, 136);
    waiting->text = "Loading the leaderboard...";
    waiting->SetActive(false);
    // Takes the same spot as the waiting line. Refresh switches each on for different states, so
    // the two never show together.
    status = AddText(&page, "LeaderboardStatus", 18, kMuted);
    status->Place(0.5f, 0, 500, 28, 0, 136);
    status->SetActive(false);

    list = page.Add<ui::ScrollView>("LeaderboardRows");
    list->anchorMin = {0, 0};
    list->anchorMax = {1, 1};
    list->offsetMin = {16, 156};
    list->offsetMax = {-16, -8};
    // The content hangs from the top edge across the full width. Its height is the bottom offset,
    // which Show sets from the number of rows.
    list->content()->anchorMin = {0, 0};
    list->content()->anchorMax = {1, 0};
    list->content()->offsetMax = {0, 0};
    itemTemplate_ = MakeRow(list->content(), "LeaderboardItem").e;
    itemTemplate_->SetActive(false);
    // Place 0 gives the row a dash and no medal until there is something to show.
    Paint(playerRow, 0, "", 0);
}

// Places count from 1. Place 2 takes kMedalColours[1], the sprite "medal_2" and dark digits; place
// 4 has muted digits and no medal; 0 or less shows "-".
void LeaderboardScreen::Paint(Row& row, int place, const std::string& name, int score) {
    const bool medal = place >= 1 && place <= kMedals;
    // The first places wear a medal as well as their number: dark on the medal, muted elsewhere.
    row.medal->SetActive(medal);
    // Without a medal the old colour and sprite stay on the hidden image, which does no harm to a
    // reused row, as they are set again before a medal shows.
    if (medal) {
        row.medal->color = kMedalColours[place - 1];
        row.medal->sprite = "medal_" + std::to_string(place);
    }
    row.place->textColor = medal ? kOnMedal : kMuted;
    row.place->text = place > 0 ? std::to_string(place) : "-";
    row.name->text = name;
    row.score->text = Thousands(score);
}

void LeaderboardScreen::OnShown() {
    if (model_->refreshing) return;
    // Going offline leaves the fetch count and the model's rows alone, so a list painted earlier
    // stays in view under the offline state.
    if (!source_ || !source_->Online()) {
        model_->state = Model::State::Offline;
        return;
    }
    // Set before the call, because Repaint clears the flag at its end. If it finished before
    // returning, setting the flag afterwards would block every later visit.
    model_->refreshing = true;
    (void)Repaint(model_, source_.get());
}

void LeaderboardScreen::Show() {
    const Model& m = *model_;
    if (m.player) {
        const std::string name =
            m.player->DisplayName.empty() ? session().saveManager.CurrentName() : m.player->DisplayName;
        // Position counts from 0 and Paint from 1, so Position 0 is shown as place 1.
        Paint(playerRow, m.player->Position + 1, name, m.player->StatValue);
    }
    // Repaint the rows in use with the first entries; further entries take a pooled row (or a
    // new one), surplus rows go back to the pool.
    const size_t n = m.top.size();
    // Going from 20 entries to 15 moves five rows to the pool; going on to 18 takes three of them
    // back and creates none.
    while (rows.size() > n) {
        Row r = rows.back();
        rows.pop_back();
        r.e->SetActive(false);
        pool.push_back(r);
    }
    while (rows.size() < n) {
        Row r;
        if (!pool.empty()) {
            r = pool.back();
            pool.pop_back();
        } else {
            r = MakeRow(list->content(), "LeaderboardRow");
        }
        // A reused row still has its old place among the siblings. Moving it to the end keeps the
        // sibling order the same as the order in rows.
        r.e->SetAsLastSibling();
        r.e->SetActive(true);
        rows.push_back(r);
    }
    for (size_t i = 0; i < n; ++i) {
        Row& r = rows[i];
        r.e->anchorMin = {0, 0};
        r.e->anchorMax = {1, 0};
        // Rows are spaced by kRowHeight but are 4 shorter, which makes the gap. Row 2 runs from 80
        // to 116 and row 3 starts at 120.
        r.e->offsetMin = {0, float(i) * kRowHeight};
        r.e->offsetMax = {0, float(i) * kRowHeight + kRowHeight - 4};
        Paint(r, m.top[i].Position + 1, m.top[i].DisplayName, m.top[i].StatValue);
    }
    // The scrolled height follows the row count: 20 entries make 800, and an empty list makes 0.
    list->content()->offsetMax = {0, float(n) * kRowHeight};
}

void LeaderboardScreen::Refresh(float) {
    const Model& m = *model_;
    // painted_ starts at -1, which no fetch count equals, so the first successful fetch is always
    // painted.
    if (m.fetched != painted_ && m.state == Model::State::Shown) {
        painted_ = m.fetched;
        Show();
        // Show has moved and added rows, so the canvas is laid out again at once. A list that
        // isn't on a canvas skips this.
        if (auto* c = list->canvas()) c->Layout();
    }
    // Without a fetched row the player's own row shows the profile as it is now.
    if ((m.state == Model::State::Offline || m.state == Model::State::Failed) && !m.player)
        Paint(playerRow, 0, session().saveManager.CurrentName(), session().rating.Rating);
    // Past this point work is done only when the state changes. The player's row above is outside
    // this check, so in the offline and failed states it follows changes of name or rating.
    if (m.state == shownState_) return;
    shownState_ = m.state;
    waiting->SetActive(m.state == Model::State::Waiting);
    status->SetActive(m.state == Model::State::Offline || m.state == Model::State::Failed);
    // The text is also written for states that hide the line; only Offline and Failed make it
    // visible.
    status->text = m.state == Model::State::Offline ? "Offline: the leaderboard needs a connection."
                                                    : "The leaderboard could not be loaded. Try again later.";
    if (auto* c = list->canvas()) c->Layout();
}

}  // namespace frontend
