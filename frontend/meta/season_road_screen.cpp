/*
 * Builds the season road window once in the constructor, one row per configured level, and later
 * changes only texts, bar values and marks. Points, bank and claims live in `session_.season` and
 * the resource balance; the window keeps just pointers to its elements. `Open` and `TapLevel`
 * first bring the road up to date with the season points balance, then act, then call `Refresh` to
 * redraw. `Refresh` does nothing while the window is hidden, so it has to come after the window is
 * activated.
 */
#include "frontend/meta/season_road_screen.h"

#include <algorithm>

#include "engine/wall_clock.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"
#include "meta/resources/resources.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {

// The scroll view starts this far below the panel's top. The lowest header line, the empty-bank
// text, is placed at 232, so anything added under it needs a larger value or the rows will overlap
// it.
constexpr float kHeaderHeight = 250;
// A season lasts ninety days from the login day.
constexpr int64_t kSeasonSeconds = 90 * 86400;

}  // namespace

// The rows are built from the road as it is now and are not rebuilt later. The click handlers
// capture `this`, so the screen must stay at one address while its subscriptions live.
SeasonRoadScreen::SeasonRoadScreen(UIMetaController& shell, qb::Session& session, ui::Element* layer)
    : shell_(shell), session_(session) {
    window = BuildDailyWindow(layer, "SeasonRoad", "Season road", 520, 880);
    ui::Element* panel = window.panel;

    levelText = AddText(panel, "SeasonLevel", 22, kGold, true);
    levelText->Place(0.5f, 0, 300, 30, 0, 84);
    progress = panel->Add<ui::Slider>("SeasonProgress");
    // The bar only displays progress; without this a player could grab it like a volume slider.
    progress->raycastTarget = false;
    progress->Place(0.5f, 0, 400, 20, 0, 114);
    progress->color = kBackground;
    progress->cornerRadius = 10;
    auto* fill = progress->Add<ui::Element>("Fill");
    fill->color = ui::Color::Hex(0xe58cff);
    fill->cornerRadius = 10;
    pointsText = AddText(panel, "SeasonPointsText", 16, kWhite, true);
    pointsText->Place(0.5f, 0, 200, 22, 0, 138);

    bank = panel->Add<ui::Element>("SeasonBank");
    // Left and right anchors differ, so the bank stretches with the panel less 20 on each side,
    // while its height is fixed from 158 to 216. Its three texts split the width at 30% and 60%.
    bank->anchorMin = {0, 0};
    bank->anchorMax = {1, 0};
    bank->offsetMin = {20, 158};
    bank->offsetMax = {-20, 216};
    bank->color = kPanelLight;
    bank->cornerRadius = 12;
    auto* bankTitle = AddText(bank, "BankTitle", 14, kMuted, true);
    bankTitle->anchorMin = {0, 0};
    bankTitle->anchorMax = {0.3f, 1};
    bankTitle->text = "Season bank";
    bankPoints = AddText(bank, "BankPoints", 20, kWhite, true);
    bankPoints->anchorMin = {0.3f, 0};
    bankPoints->anchorMax = {0.6f, 1};
    bankIncome = AddText(bank, "BankIncome", 16, kGold, true);
    bankIncome->anchorMin = {0.6f, 0};
    bankIncome->anchorMax = {1, 1};
    bankEmpty = AddText(panel, "BankEmpty", 14, ui::Color::Hex(0xff8a8a), true);
    bankEmpty->Place(0.5f, 0, 480, 20, 0, 232);
    bankEmpty->text = "The bank is empty: battles give no season points until it refills";
    timer = AddText(panel, "SeasonTimer", 14, kMuted);
    timer->Place(0.5f, 0, 300, 20, 0, 56);

    scroll = panel->Add<ui::ScrollView>("SeasonRoadScroll");
    scroll->Stretch();
    scroll->offsetMin = {12, kHeaderHeight};
    scroll->offsetMax = {-12, -12};
    // A vertical drag here belongs to the list and must not start a swipe between meta screens.
    scroll->tag = "Unswipeable";
    ui::Element* content = scroll->content();
    const auto& road = session_.season.seasonOptions.seasonRoad;
    // The height must use the same formula as `ScrollFor`: 20 levels give 76 * 20 + 8 = 1528.
    content->offsetMax = {0, kRowHeight * float(road.size()) + 8};
    for (size_t i = 0; i < road.size(); ++i) {
        const auto& item = road[i];
        Cell c;
        c.level = item.level;
        c.button = content->Add<ui::Button>("SeasonLevel" + std::to_string(item.level));
        c.button->anchorMin = {0, 0};
        c.button->anchorMax = {1, 0};
        // Row i runs from 76 * i + 4 to 76 * (i + 1), which leaves a gap of 4 between neighbours:
        // row 0 covers 4 to 76, row 1 covers 80 to 152.
        c.button->offsetMin = {4, 4 + kRowHeight * float(i)};
        c.button->offsetMax = {-4, kRowHeight * float(i + 1)};
        c.button->color = kPanel;
        c.button->cornerRadius = 12;
        auto* level = AddText(c.button, "Level", 22, kGold, true);
        level->anchorMin = {0, 0};
        level->anchorMax = {0, 1};
        level->offsetMax = {56, 0};
        level->text = std::to_string(item.level);
        auto* points = AddText(c.button, "Points", 13, kMuted);
        // Vertical anchors count down from the top, so the points line fills the lower part of the
        // row and the reward text the upper. Both start at 130, clear of the picture, which ends
        // at 118.
        points->anchorMin = {0, 0.55f};
        points->anchorMax = {1, 1};
        points->offsetMin = {130, 0};
        points->align = ui::TextAlign::Left;
        points->text = std::to_string(item.seasonPoints) + " season points";
        auto* picture = c.button->Add<ui::Image>("Picture");
        picture->raycastTarget = false;
        picture->anchorMin = picture->anchorMax = {0, 0.5f};
        picture->offsetMin = {62, -28};
        picture->offsetMax = {118, 28};
        auto* text = AddText(c.button, "RewardText", 17, kWhite, true);
        text->anchorMin = {0, 0};
        text->anchorMax = {1, 0.6f};
        text->offsetMin = {130, 0};
        text->offsetMax = {-96, 0};
        text->align = ui::TextAlign::Left;
        // A level without a reward keeps an empty text and no sprite, but still gets its row.
        if (auto reward = session_.season.GetRewardByLevel(item.level)) {
            text->text = RewardText(*reward);
            picture->sprite = RewardSprite(*reward);
        }
        auto* avail = AddText(c.button, "AvailableMark", 16, ui::Color::Hex(0x19202e), true);
        avail->anchorMin = {1, 0.25f};
        avail->anchorMax = {1, 0.75f};
        avail->offsetMin = {-88, 0};
        avail->offsetMax = {-8, 0};
        avail->color = ui::Color::Hex(0x6ee07a);
        avail->cornerRadius = 10;
        avail->text = "CLAIM";
        c.available = avail;
        auto* claimed = AddText(c.button, "ClaimMark", 16, ui::Color::Hex(0x6ee07a), true);
        claimed->anchorMin = {1, 0};
        claimed->anchorMax = {1, 1};
        claimed->offsetMin = {-92, 0};
        claimed->offsetMax = {-8, 0};
        claimed->text = "Claimed";
        c.claimed = claimed;
        c.tint = c.button->Add<ui::Element>("Tint");
        c.tint->Stretch();
        c.tint->color = ui::Color::Hex(0x000000, 0.45f);
        c.tint->cornerRadius = 12;
        // Copied so that the handler holds the number itself and not a reference into the road's
        // list.
        const int lvl = item.level;
        subs_.push_back(c.button->onClick.Subscribe([this, lvl] { TapLevel(lvl); }));
        cells_.push_back(c);
    }
    subs_.push_back(window.close->onClick.Subscribe([this] { Close(); }));
}

// Finds the row by its level number, since numbers need not match positions, and limits the offset
// to the end of the list. With 20 levels and a view of 600 the limit is 1528 - 600 = 928: the row
// at index 3 gives 228, while index 19 would give 1444 and is cut to 928. An unknown level scrolls
// to the top.
float SeasonRoadScreen::ScrollFor(int level) const {
    const auto& road = session_.season.seasonOptions.seasonRoad;
    size_t index = 0;
    for (size_t i = 0; i < road.size(); ++i)
        if (road[i].level == level) index = i;
    // Before the first layout the view has no height, so 600 stands in for it.
    const float view = scroll->rect().h > 0 ? scroll->rect().h : 600;
    const float content = kRowHeight * float(road.size()) + 8;
    return std::clamp(kRowHeight * float(index), 0.0f, std::max(0.0f, content - view));
}

void SeasonRoadScreen::Open() {
    auto& season = session_.season;
    season.UpdateRoad(session_.resources.Get(qb::CurrencyType::seasonPoints));
    window.root->SetActive(true);
    // A layout pass right after activation gives the scroll view its real height, which
    // `ScrollFor` reads below.
    if (auto* c = window.root->canvas()) c->Layout();
    // The first level still to claim at the top (the one above it stays just in view).
    const int target = std::clamp(season.lastClaimedLevel, 1, std::max(1, season.MaxLevel()));
    // With levels 1 to 4 claimed the target is 4, so row 5 follows directly beneath it. With
    // nothing claimed the target is raised to 1.
    scroll->SetScroll({0, ScrollFor(target)});
    Refresh();
}

void SeasonRoadScreen::Close() {
    window.root->SetActive(false);
}

// Any result other than `Claimed` leaves without a reward effect or a save. After a successful
// claim the profile is saved before the badges and rows are redrawn.
void SeasonRoadScreen::TapLevel(int level) {
    auto& season = session_.season;
    season.UpdateRoad(session_.resources.Get(qb::CurrencyType::seasonPoints));
    auto reward = season.GetRewardByLevel(level);
    if (season.Claim(level) != qb::ClaimResult::Claimed) return;
    // The tapped row's rectangle is handed over as the place the reward is shown from.
    for (const auto& c : cells_)
        if (c.level == level && reward) ShowClaimedReward(shell_, *reward, c.button->rect());
    session_.meta.SaveData();
    session_.badges.Refresh();
    Refresh();
}

void SeasonRoadScreen::Refresh() {
    if (!IsOpen()) return;
    auto& season = session_.season;
    const int64_t sp = session_.resources.Get(qb::CurrencyType::seasonPoints);
    const auto p = season.GetProgress(sp);
    // The header names the level the player has; the points below count towards the next one.
    levelText->text = "Level " + std::to_string(p.levelReached);
    progress->minValue = 0;
    progress->maxValue = float(std::max(p.max, 1));
    // A `max` of zero means there is no span to fill: the range becomes 0 to 1 and the bar is
    // drawn full.
    progress->SetValue(p.max > 0 ? float(p.value) : 1.0f);
    pointsText->text = std::to_string(p.value) + "/" + std::to_string(p.max);
    bankPoints->text = season.BankText();
    bankIncome->text = season.IncomeText();
    const bool empty = season.seasonPointsBank <= 0;
    // Here and in the rows below, `SetActive` is called only when the state really changes, not on
    // every refresh.
    if (bankEmpty->activeSelf() != empty) bankEmpty->SetActive(empty);
    const int64_t now = session_.daily.ServerNow();
    const int64_t start = session_.daily.login.lastLoginDayDateTimestamp;
    // Without both a server time and a login day there is nothing to count from, so the countdown
    // stays blank.
    if (now > 0 && start > 0) {
        // Held at zero once the season is over. Each smaller unit subtracts the larger ones:
        // 200000 seconds are 2 days, 55 - 48 = 7 hours, 3333 - 3300 = 33 minutes and 20 seconds.
        const int64_t r = std::max<int64_t>(0, start + kSeasonSeconds - now);
        timer->text =
            "Season ends in " + engine::FormatTimer(int(r / 86400), int(r / 3600 - (r / 86400) * 24),
                                                    int(r / 60 - (r / 3600) * 60), int(r % 60));
    } else {
        timer->text.clear();
    }
    for (auto& c : cells_) {
        // Claims are stored as one highest level, not per row: a `lastClaimedLevel` of 3 marks
        // rows 1 to 3 as claimed.
        const bool claimed = season.lastClaimedLevel >= c.level;
        const bool available = season.IsAvailable(c.level);
        if (c.claimed->activeSelf() != claimed) c.claimed->SetActive(claimed);
        if (c.available->activeSelf() != available) c.available->SetActive(available);
        // Rows that are neither claimed nor ready to claim are darkened.
        const bool tint = !claimed && !available;
        if (c.tint->activeSelf() != tint) c.tint->SetActive(tint);
    }
}

}  // namespace frontend
