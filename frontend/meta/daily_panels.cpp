/*
 * Builds the daily tasks, daily login and daily deals windows and the row of fight-screen buttons
 * that opens them. DailyViews owns these windows and the season road, and its per-frame Refresh
 * updates the badges and buttons before refreshing each window; the three windows here return at
 * once while closed. Taps go to session_.daily first, and only a successful result leads to the
 * coin or card effects and a redraw. Widgets are looked up by element name in later refreshes, so
 * the names given at construction must match. Task rows are kept and reused, while the deals list
 * is rebuilt when its offers change.
 */
#include "frontend/meta/daily_panels.h"

#include <algorithm>

#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/season_road_screen.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"
#include "meta/daily/daily_reward.h"
#include "meta/daily/day_clock.h"
#include "meta/notifications/meta_badges.h"
#include "meta/resources/resources.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {

// Coins flying to the bar from a claimed cell, as many as the bar's animation allows.
constexpr int kFlyingCoins = 50;
// The step from one task row to the next. The row itself is 8 shorter, 76, which leaves the gap.
constexpr float kTaskRowHeight = 84;

// Accepts null, so the result of FindChild can be passed straight in. It touches the element only
// when the state differs, since the refreshes call it every frame.
void SetShown(ui::Element* e, bool shown) {
    if (e && e->activeSelf() != shown) e->SetActive(shown);
}

// The dot hangs on the button's top right corner. It is 18 by 18 with a radius of 9, which makes
// it round, and it rises 6 above the button's edge. DailyViews::Refresh finds it again by its
// name.
ui::Element* AddDot(ui::Element* button) {
    auto* dot = button->Add<ui::Element>("NotificationRed");
    dot->anchorMin = dot->anchorMax = {1, 0};
    dot->offsetMin = {-20, -6};
    dot->offsetMax = {-2, 12};
    dot->color = kRed;
    dot->cornerRadius = 9;
    dot->SetActive(false);
    return dot;
}

// Lays out the whole canvas the element belongs to, not just the element. An element without a
// canvas is left alone.
void Relayout(ui::Element* e) {
    if (auto* c = e->canvas()) c->Layout();
}

std::string CurrencyWord(qb::daily_deals::Currency c) {
    switch (c) {
        case qb::daily_deals::Currency::Silver:
            return "Silver";
        case qb::daily_deals::Currency::Gold:
            return "Gold";
        case qb::daily_deals::Currency::Gem:
            return "Gems";
    }
    // Reached only for a value outside the three cases; the price then has no currency word.
    return "";
}

}  // namespace

// Builds the frame the three windows share and returns pointers to its parts. It starts hidden,
// and the close button does nothing until the caller subscribes to it. Child names are made from
// `name`, so each window needs its own.
DailyWindow BuildDailyWindow(ui::Element* layer, const std::string& name, const std::string& title,
                             float width, float height) {
    DailyWindow w;
    w.root = layer->Add<ui::Element>(name);
    w.root->Stretch();
    w.root->color = ui::Color::Hex(0x000000, 0.6f);
    // The dimmed area covers the whole layer and takes taps, so they do not reach the screen
    // behind. The panel takes them as well.
    w.root->raycastTarget = true;
    w.panel = w.root->Add<ui::Element>(name + "Panel");
    w.panel->Place(0.5f, 0.5f, width, height);
    w.panel->color = kPanel;
    w.panel->cornerRadius = 18;
    w.panel->raycastTarget = true;
    w.title = AddText(w.panel, name + "Title", 26, kWhite, true);
    w.title->Place(0.5f, 0, width - 140, 36, 0, 24);
    w.title->text = title;
    w.close = AddButton(w.panel, name + "Close", "Close", kGrey, 16);
    w.close->anchorMin = w.close->anchorMax = {1, 0};
    w.close->offsetMin = {-96, 8};
    w.close->offsetMax = {-10, 44};
    w.root->SetActive(false);
    return w;
}

// Shows a reward that has already been granted; it changes no balance. Currency flies from the
// centre of `from`, but only if the shell has a balance for it. Cards open the card popup, for
// which Type() is read as the hero. Any other kind of reward shows nothing here.
void ShowClaimedReward(UIMetaController& shell, const qb::IResource& reward, const ui::Rect& from) {
    const ui::Vec2 centre{from.x + from.w * 0.5f, from.y + from.h * 0.5f};
    if (reward.ResourceType() == qb::ResourceType::currency) {
        const auto type = qb::CurrencyType(reward.Type());
        if (shell.BalanceOf(type)) shell.SpawnCurrencyAnimation(type, centre, true, kFlyingCoins);
    } else if (reward.ResourceType() == qb::ResourceType::cards) {
        shell.InstantiateCardPopup(qb::HeroCard(qb::Heroes(reward.Type()), reward.Amount()));
    }
}

// ---------------------------------------------------------------------------------------------
// Daily tasks

DailyTasksPanel::DailyTasksPanel(UIMetaController& shell, qb::Session& session, ui::Element* layer)
    : shell_(shell), session_(session) {
    // The list below starts at 84, under the title and the countdown. The "all done" text lies
    // over the same panel and is switched on by Refresh once no task is left to claim.
    window = BuildDailyWindow(layer, "DailyTasksPanel", "Daily tasks", 520, 860);
    timer = AddText(window.panel, "DailyTasksTimer", 16, kGold, true);
    timer->Place(0.5f, 0, 360, 24, 0, 58);
    list_ = window.panel->Add<ui::Element>("DailyTasksList");
    list_->Stretch();
    list_->offsetMin = {14, 84};
    list_->offsetMax = {-14, -14};
    waitingForTasks = AddText(window.panel, "WaitingForTasks", 20, kMuted, true);
    waitingForTasks->Place(0.5f, 0.5f, 480, 60);
    waitingForTasks->text = "All done for today. New tasks come with the next day.";
    waitingForTasks->SetActive(false);
    subs_.push_back(window.close->onClick.Subscribe([this] { Close(); }));
}

// Finds the row of a task, or builds it the first time its uid is seen. Rows are never removed,
// only hidden, so a uid that comes back gets its old row and claim subscription again. Use the
// returned reference before the next call, because that call may add to rows_.
DailyTasksPanel::Row& DailyTasksPanel::RowFor(int uid) {
    for (auto& r : rows_)
        if (r.uid == uid) return r;
    Row r;
    r.uid = uid;
    r.row = list_->Add<ui::Element>("DailyTask" + std::to_string(uid));
    r.row->anchorMin = {0, 0};
    r.row->anchorMax = {1, 0};
    r.row->color = kPanelLight;
    r.row->cornerRadius = 12;
    // A gold strip 6 wide down the left edge. Refresh shows it only for a task marked as a main
    // one.
    auto* outline = r.row->Add<ui::Element>("MainTask");
    outline->anchorMin = {0, 0};
    outline->anchorMax = {0, 1};
    outline->offsetMax = {6, 0};
    outline->color = kGold;
    outline->cornerRadius = 3;
    outline->SetActive(false);
    r.description = AddText(r.row, "Description", 17, kWhite, true);
    r.description->anchorMin = {0, 0};
    r.description->anchorMax = {1, 0.4f};
    r.description->offsetMin = {16, 4};
    r.description->offsetMax = {-130, 0};
    r.description->align = ui::TextAlign::Left;
    r.progress = r.row->Add<ui::Slider>("Progress");
    r.progress->raycastTarget = false;
    r.progress->anchorMin = {0, 0.45f};
    r.progress->anchorMax = {1, 0.62f};
    r.progress->offsetMin = {16, 0};
    r.progress->offsetMax = {-200, 0};
    r.progress->color = kBackground;
    r.progress->cornerRadius = 6;
    auto* fill = r.progress->Add<ui::Element>("Fill");
    fill->color = kGreen;
    fill->cornerRadius = 6;
    r.progressText = AddText(r.row, "ProgressText", 14, kWhite, true);
    r.progressText->anchorMin = {1, 0.4f};
    r.progressText->anchorMax = {1, 0.67f};
    r.progressText->offsetMin = {-196, 0};
    r.progressText->offsetMax = {-134, 0};
    r.rewardText = AddText(r.row, "RewardText", 14, kGold);
    r.rewardText->anchorMin = {0, 0.66f};
    r.rewardText->anchorMax = {1, 1};
    r.rewardText->offsetMin = {16, 0};
    r.rewardText->offsetMax = {-130, -4};
    r.rewardText->align = ui::TextAlign::Left;
    r.claim = AddButton(r.row, "ClaimTask" + std::to_string(uid), "CLAIM", kGreen, 18);
    r.claim->anchorMin = {1, 0.5f};
    r.claim->anchorMax = {1, 0.5f};
    r.claim->offsetMin = {-120, -24};
    r.claim->offsetMax = {-10, 24};
    // Captures the uid and not the row, since `r` is a local that is copied into rows_ on the next
    // line.
    subs_.push_back(r.claim->onClick.Subscribe([this, uid] { TapClaim(uid); }));
    rows_.push_back(r);
    return rows_.back();
}

void DailyTasksPanel::Open() {
    // The window has to be active first, because Refresh returns early while IsOpen() is false.
    // The layout pass at the end is needed too: Refresh runs one only when a row has moved, and
    // the texts may have changed without that.
    window.root->SetActive(true);
    Refresh();
    Relayout(window.root);
}

void DailyTasksPanel::Close() {
    window.root->SetActive(false);
}

void DailyTasksPanel::TapClaim(int uid) {
    auto& tasks = session_.daily.tasks;
    const auto* t = tasks.Find(uid);
    // Filters out taps on tasks that are gone, unfinished or already claimed. Claim has the last
    // word below, and nothing is shown or saved unless it reports Claimed.
    if (!t || !t->isCompleted || t->isClaimed) return;
    // The reward and the button's rectangle are taken before Claim, so nothing is read through `t`
    // after the task has changed. The rectangle must also come before Refresh, which hides the
    // claimed row. If no row matches, it stays all zeros.
    auto reward = t->resource;
    ui::Rect from{};
    for (const auto& r : rows_)
        if (r.uid == uid) from = r.claim->rect();
    if (tasks.Claim(uid) != qb::ClaimResult::Claimed) return;
    if (reward) ShowClaimedReward(shell_, *reward, from);
    // Saved after the claim, so the profile on disk includes it. The badges come next, and the
    // final Refresh closes the gap the claimed row leaves.
    session_.meta.SaveData();
    session_.badges.Refresh();
    Refresh();
}

// Goes through the day's tasks from the top and gives each unclaimed one the next free place.
// `moved` records whether any row changed place or visibility, and the layout runs only then, not
// on every frame.
void DailyTasksPanel::Refresh() {
    if (!IsOpen()) return;
    const std::string countdown = session_.daily.DayCountdown();
    timer->text = countdown.empty() ? "" : "New tasks in " + countdown;
    const auto& tasks = session_.daily.tasks;
    bool moved = false;
    float y = 0;
    std::vector<int> shown;
    for (const auto& t : tasks.taskList) {
        Row& r = RowFor(t.task.uid);
        const bool live = !t.isClaimed;
        if (r.row->activeSelf() != live) {
            r.row->SetActive(live);
            moved = true;
        }
        if (!live) continue;
        shown.push_back(t.task.uid);
        // With three open tasks the rows start at 0, 84 and 168. Once the first is claimed, the
        // second is given 0 in place of 84 and the third 84, which sets `moved`.
        if (r.row->offsetMin.y != y || r.row->offsetMax.y != y + kTaskRowHeight - 8) {
            r.row->offsetMin = {0, y};
            r.row->offsetMax = {0, y + kTaskRowHeight - 8};
            moved = true;
        }
        y += kTaskRowHeight;
        r.description->text = t.task.taskText;
        SetShown(r.row->FindChild("MainTask"), t.task.mainTask);
        r.progress->minValue = 0;
        // The upper end is kept at 1 or more, so a task with a count of 0 does not give the slider
        // an empty range. The limits are set before the value.
        r.progress->maxValue = float(std::max(1, t.task.count));
        r.progress->SetValue(float(std::min(t.progress, t.task.count)));
        // The bar fills at the goal, but the counter keeps counting past it: 7 of 5 reads 7/5.
        r.progressText->text = std::to_string(t.progress) + "/" + std::to_string(t.task.count);
        r.rewardText->text = t.resource ? "Reward: " + RewardText(*t.resource) : "";
        r.claim->interactable = t.isCompleted;
        r.claim->color = t.isCompleted ? kGreen : kGrey;
    }
    // Rows of tasks the day no longer has (a new day's list) go away too.
    for (auto& r : rows_)
        if (std::find(shown.begin(), shown.end(), r.uid) == shown.end() && r.row->activeSelf()) {
            r.row->SetActive(false);
            moved = true;
        }
    // Having everything claimed is not enough: the day must be running too. Otherwise the message
    // could promise new tasks before the days have begun.
    const bool waiting = session_.daily.DayRunning() && tasks.CheckIfAllClaimed();
    SetShown(waitingForTasks, waiting);
    if (moved) Relayout(window.root);
}

// ---------------------------------------------------------------------------------------------
// The login track

DailyLoginPopup::DailyLoginPopup(UIMetaController& shell, qb::Session& session, ui::Element* layer)
    : shell_(shell), session_(session) {
    window = BuildDailyWindow(layer, "DailyLoginPopup", "Daily login", 520, 700);
    timer = AddText(window.panel, "DailyLoginTimer", 16, kGold, true);
    timer->Place(0.5f, 0, 360, 24, 0, 58);
    auto* hint = AddText(window.panel, "DailyLoginHint", 14, kMuted);
    hint->Place(0.5f, 0, 480, 22, 0, 84);
    hint->text = "Play on seven days: each day unlocks the next reward.";
    // Builds the cells once, with all their marks. The reward's words and picture are left empty
    // here and filled in by Refresh; the marks share the bottom of the cell, and Refresh chooses
    // which to show.
    for (int i = 0; i < kDays; ++i) {
        const int day = i + 1;
        // Three rows of cells; the seventh day takes the last row alone, twice as wide.
        const int rowIndex = i / 3, col = i % 3;
        auto* b = window.panel->Add<ui::Button>("LoginDay" + std::to_string(day));
        // Day 5 has i = 4, so it is in row 1, column 1, at left 20 + 162 = 182 and top 116 + 190 =
        // 306. The last day starts at 20 and runs to 500, which leaves the same margin of 20 in
        // the 520 wide panel.
        const float left = 20 + float(col) * 162, top = 116 + float(rowIndex) * 190;
        b->anchorMin = b->anchorMax = {0, 0};
        b->offsetMin = {left, top};
        b->offsetMax = {day == kDays ? 500 : left + 152, top + 176};
        b->color = kPanelLight;
        b->cornerRadius = 14;
        auto* label = AddText(b, "Day", 18, kWhite, true);
        label->Place(0.5f, 0, 140, 26, 0, 20);
        label->text = "Day " + std::to_string(day);
        auto* picture = b->Add<ui::Image>("Picture");
        picture->raycastTarget = false;
        picture->Place(0.5f, 0, 64, 64, 0, 72);
        auto* text = AddText(b, "RewardText", 15, kWhite, true);
        text->Place(0.5f, 0, 146, 22, 0, 120);
        auto* avail = AddText(b, "AvailableMark", 15, ui::Color::Hex(0x19202e), true);
        avail->Place(0.5f, 1, 110, 26, 0, -20);
        avail->color = ui::Color::Hex(0x6ee07a);
        avail->cornerRadius = 10;
        avail->text = "CLAIM";
        auto* claimed = AddText(b, "ClaimMark", 15, ui::Color::Hex(0x6ee07a), true);
        claimed->Place(0.5f, 1, 110, 26, 0, -20);
        claimed->text = "Claimed";
        auto* next = AddText(b, "NextDay", 13, kGold, true);
        next->Place(0.5f, 1, 130, 26, 0, -20);
        next->text = "Tomorrow";
        // Added last, so that it covers the rest of the cell when the day is neither claimed nor
        // available.
        auto* tint = b->Add<ui::Element>("Tint");
        tint->Stretch();
        tint->color = ui::Color::Hex(0x000000, 0.45f);
        tint->cornerRadius = 14;
        days[size_t(i)] = b;
        subs_.push_back(b->onClick.Subscribe([this, day] { TapDay(day); }));
    }
    subs_.push_back(window.close->onClick.Subscribe([this] { Close(); }));
}

void DailyLoginPopup::Open() {
    window.root->SetActive(true);
    Refresh();
    Relayout(window.root);
}

void DailyLoginPopup::Close() {
    window.root->SetActive(false);
}

// Days count from 1 while the arrays count from 0, hence the check at both ends. Every cell passes
// its tap on, and a day that cannot be claimed is turned away by Claim.
void DailyLoginPopup::TapDay(int day) {
    auto& login = session_.daily.login;
    if (day < 1 || day > int(login.rewards.size())) return;
    const auto& r = login.rewards[size_t(day - 1)];
    // The reward to show is made from the collection as it stands before the claim. After Claim
    // the same call might see a changed collection and give something else.
    auto reward = qb::MakeDailyReward(r.resourceType, r.id, r.amount, &session_.collection);
    if (login.Claim(day) != qb::ClaimResult::Claimed) return;
    if (reward) ShowClaimedReward(shell_, *reward, days[size_t(day - 1)]->rect());
    session_.meta.SaveData();
    session_.badges.Refresh();
    Refresh();
}

void DailyLoginPopup::Refresh() {
    if (!IsOpen()) return;
    const std::string countdown = session_.daily.DayCountdown();
    timer->text = countdown.empty() ? "" : "Next reward in " + countdown;
    const auto& login = session_.daily.login;
    for (int day = 1; day <= kDays; ++day) {
        ui::Element* b = days[size_t(day - 1)];
        const bool claimed = login.IsClaimed(day);
        const bool available = login.IsAvailable(day);
        SetShown(b->FindChild("ClaimMark"), claimed);
        SetShown(b->FindChild("AvailableMark"), available);
        // Marks the day after the latest login day. With daysLogin at 3, day 4 says "Tomorrow" as
        // long as it is neither claimed nor available, and days 5 to 7 are only tinted.
        SetShown(b->FindChild("NextDay"), !claimed && !available && day == login.daysLogin + 1);
        SetShown(b->FindChild("Tint"), !claimed && !available);
        // The rewards are the authored ones; their words and pictures are set once known.
        auto* text = static_cast<ui::Text*>(b->FindChild("RewardText"));
        // An empty text means the cell is not filled in yet. If no reward can be made, the text
        // stays empty and the next refresh tries again; once set, it is not worked out again. The
        // child is used without a null check, so the constructor has to keep creating it under
        // this name.
        if (text->text.empty() && size_t(day) <= login.rewards.size()) {
            const auto& r = login.rewards[size_t(day - 1)];
            if (auto reward = qb::MakeDailyReward(r.resourceType, r.id, r.amount, &session_.collection)) {
                text->text = RewardText(*reward);
                static_cast<ui::Image*>(b->FindChild("Picture"))->sprite = RewardSprite(*reward);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Daily deals

DailyDealsPanel::DailyDealsPanel(UIMetaController& shell, qb::Session& session, ui::Element* layer)
    : shell_(shell), session_(session) {
    window = BuildDailyWindow(layer, "DailyDealsPanel", "Daily deals", 520, 860);
    countdown = AddText(window.panel, "DealsCountdown", 16, kGold, true);
    countdown->Place(0.5f, 0, 360, 24, 0, 58);
    offers_ = window.panel->Add<ui::Element>("DailyDealsOffers");
    offers_->Stretch();
    offers_->offsetMin = {14, 90};
    offers_->offsetMax = {-14, -14};
    // This must stay the first entry in subs_. Rebuild cuts the list down to one, and any
    // subscription placed before this one would survive in its place, leaving the close button
    // dead.
    subs_.push_back(window.close->onClick.Subscribe([this] { Close(); }));
}

void DailyDealsPanel::Open() {
    window.root->SetActive(true);
    Refresh();
    Relayout(window.root);
}

void DailyDealsPanel::Close() {
    window.root->SetActive(false);
}

// Throws away the offer boxes and builds them from the current deals. The visible state, such as
// taken, bought or too expensive, is left to Refresh, which calls this and then goes on to set it.
void DailyDealsPanel::Rebuild() {
    const auto& deals = session_.daily.deals;
    for (const auto& c : offers_->children()) c->Destroy();
    // The old buttons are gone, so their subscriptions are dropped as well. Without this the list
    // would grow with every rebuild.
    subs_.resize(1);  // the close button's
    // These three values identify the deals the boxes were built for. Refresh compares them each
    // frame and rebuilds on any difference.
    builtFor_ = deals.StartTime;
    builtFree_ = deals.FreeOffers.size();
    builtOffers_ = deals.Offers.size();
    // `y` runs down the list as boxes are added. With one free offer the heading is at 110, the
    // first card offer at 146 and the second at 274: steps of 110, 36 and 128.
    float y = 0;
    for (size_t i = 0; i < deals.FreeOffers.size(); ++i) {
        const auto& f = deals.FreeOffers[i];
        // The index is part of the name, and Refresh and TapFree use it to find the box. Box
        // number i must therefore stand for offer number i.
        auto* box = offers_->Add<ui::Element>("FreeDailyOffer" + std::to_string(i));
        box->anchorMin = {0, 0};
        box->anchorMax = {1, 0};
        box->offsetMin = {0, y};
        box->offsetMax = {0, y + 100};
        box->color = kPanelLight;
        box->cornerRadius = 14;
        auto* title = AddText(box, "Title", 20, kWhite, true);
        title->anchorMin = {0, 0};
        title->anchorMax = {0.6f, 0.55f};
        title->offsetMin = {16, 6};
        title->align = ui::TextAlign::Left;
        title->text = "Free " + qb::DailyDeals::FreeOfferTitle(f.Config.Reward);
        auto* qty = AddText(box, "Quantity", 18, kGold, true);
        qty->anchorMin = {0, 0.55f};
        qty->anchorMax = {0.6f, 1};
        qty->offsetMin = {16, 0};
        qty->offsetMax = {0, -8};
        qty->align = ui::TextAlign::Left;
        // A chest is shown without its quantity; the other rewards give theirs as "x" and the
        // number.
        qty->text = f.Config.Reward == qb::FreeDailyOfferRewardType::LootBox
                        ? "A chest"
                        : "x" + std::to_string(f.Config.Quantity);
        auto* take = AddButton(box, "TakeFreeDeal" + std::to_string(i), "TAKE", kGreen, 20);
        take->anchorMin = take->anchorMax = {1, 0.5f};
        take->offsetMin = {-150, -26};
        take->offsetMax = {-14, 26};
        auto* badge = AddText(take, "FreeBadge", 13, kWhite, true);
        badge->anchorMin = badge->anchorMax = {1, 0};
        badge->offsetMin = {-46, -12};
        badge->offsetMax = {6, 10};
        badge->color = kRed;
        badge->cornerRadius = 8;
        badge->text = qb::DailyDeals::kNotificationMessage;
        auto* taken = AddText(box, "Taken", 18, ui::Color::Hex(0x6ee07a), true);
        taken->anchorMin = taken->anchorMax = {1, 0.5f};
        taken->offsetMin = {-150, -26};
        taken->offsetMax = {-14, 26};
        taken->text = "Taken";
        // The lambda keeps the index, not a reference to the offer, so it does not depend on where
        // the list is stored. TapFree checks the index again when the tap comes.
        subs_.push_back(take->onClick.Subscribe([this, i] { TapFree(i); }));
        y += 110;
    }
    auto* heading = AddText(offers_, "CardOffersTitle", 18, kMuted, true);
    heading->anchorMin = {0, 0};
    heading->anchorMax = {1, 0};
    heading->offsetMin = {0, y};
    heading->offsetMax = {0, y + 30};
    heading->text =
        deals.Offers.empty() ? "No hero cards on offer today" : "Hero cards: one buy of each a day";
    y += 36;
    for (size_t i = 0; i < deals.Offers.size(); ++i) {
        const auto& o = deals.Offers[i];
        auto* box = offers_->Add<ui::Element>("DailyOffer" + std::to_string(i));
        box->anchorMin = {0, 0};
        box->anchorMax = {1, 0};
        box->offsetMin = {0, y};
        box->offsetMax = {0, y + 118};
        box->color = kPanelLight;
        box->cornerRadius = 14;
        auto* portrait = box->Add<ui::Image>("Portrait");
        portrait->raycastTarget = false;
        portrait->anchorMin = portrait->anchorMax = {0, 0.5f};
        portrait->offsetMin = {10, -44};
        portrait->offsetMax = {80, 44};
        portrait->sprite = PortraitSprite(o.Reward);
        auto* title = AddText(box, "Title", 19, kWhite, true);
        title->anchorMin = {0, 0};
        title->anchorMax = {1, 0.34f};
        title->offsetMin = {92, 6};
        title->offsetMax = {-160, 0};
        title->align = ui::TextAlign::Left;
        title->text = HeroDisplayName(o.Reward);
        auto* qty = AddText(box, "Quantity", 17, kGold, true);
        qty->anchorMin = {0, 0.34f};
        qty->anchorMax = {1, 0.6f};
        qty->offsetMin = {92, 0};
        qty->offsetMax = {-160, 0};
        qty->align = ui::TextAlign::Left;
        qty->text = "x" + std::to_string(o.RewardQuantity);
        auto* bar = box->Add<ui::Slider>("CardProgress");
        bar->raycastTarget = false;
        bar->anchorMin = {0, 0.66f};
        bar->anchorMax = {1, 0.84f};
        bar->offsetMin = {92, 0};
        bar->offsetMax = {-230, 0};
        bar->color = kBackground;
        bar->cornerRadius = 6;
        auto* fill = bar->Add<ui::Element>("Fill");
        fill->color = ui::Color::Hex(0x5b8def);
        fill->cornerRadius = 6;
        auto* counter = AddText(box, "CardCounter", 13, kWhite, true);
        counter->anchorMin = {1, 0.62f};
        counter->anchorMax = {1, 0.88f};
        counter->offsetMin = {-226, 0};
        counter->offsetMax = {-164, 0};
        auto* up = AddText(box, "Upgradeable", 12, ui::Color::Hex(0x6ee07a), true);
        up->anchorMin = {0, 0.84f};
        up->anchorMax = {1, 1};
        up->offsetMin = {92, 0};
        up->offsetMax = {-160, 0};
        up->align = ui::TextAlign::Left;
        up->text = "\xe2\x86\x91 ready to upgrade";
        // The button has no caption of its own. The price and the currency are separate texts on
        // it, which lets Refresh recolour the price alone.
        auto* buy = AddButton(box, "BuyDeal" + std::to_string(i), "", kGreen, 18);
        buy->anchorMin = buy->anchorMax = {1, 0.5f};
        buy->offsetMin = {-150, -30};
        buy->offsetMax = {-14, 30};
        auto* cost = AddText(buy, "Cost", 20, kWhite, true);
        cost->anchorMin = {0, 0};
        cost->anchorMax = {1, 0.6f};
        cost->text = std::to_string(o.Cost);
        auto* currency = AddText(buy, "CostCurrency", 13, kWhite);
        currency->anchorMin = {0, 0.55f};
        currency->anchorMax = {1, 1};
        currency->offsetMax = {0, -4};
        currency->text = CurrencyWord(o.Currency);
        auto* purchased = AddText(box, "Purchased", 18, ui::Color::Hex(0x6ee07a), true);
        purchased->anchorMin = purchased->anchorMax = {1, 0.5f};
        purchased->offsetMin = {-150, -30};
        purchased->offsetMax = {-14, 30};
        purchased->text = "Bought";
        subs_.push_back(buy->onClick.Subscribe([this, i] { TapBuy(i); }));
        y += 128;
    }
    Relayout(window.root);
}

void DailyDealsPanel::TapFree(size_t index) {
    auto& deals = session_.daily.deals;
    if (index >= deals.FreeOffers.size()) return;
    // Copied before the offer is taken, because the choice of coins below still needs the reward
    // type afterwards.
    const auto config = deals.FreeOffers[index].Config;
    if (session_.daily.TakeFreeOffer(index) != qb::DealResult::Done) return;
    // Silver is the starting value, so its case has nothing to do. Gold and gems replace the type,
    // and a chest turns the coins off.
    qb::CurrencyType type = qb::CurrencyType::currency_soft_buildings;
    bool coins = true;
    switch (config.Reward) {
        case qb::FreeDailyOfferRewardType::Silver:
            break;
        case qb::FreeDailyOfferRewardType::Gold:
            type = qb::CurrencyType::currency_soft_core;
            break;
        case qb::FreeDailyOfferRewardType::Gems:
            type = qb::CurrencyType::currency_hard;
            break;
        case qb::FreeDailyOfferRewardType::LootBox:
            coins = false;
            break;
    }
    if (coins)
        if (auto* box = offers_->FindChild("FreeDailyOffer" + std::to_string(index))) {
            const ui::Rect r = box->rect();
            // The coins start 80 in from the box's right edge, close to the middle of the TAKE
            // button, which spans 150 to 14 from that edge.
            shell_.SpawnCurrencyAnimation(type, {r.x + r.w - 80, r.y + r.h * 0.5f}, false, kFlyingCoins);
        }
    session_.badges.Refresh();
    Refresh();
}

void DailyDealsPanel::TapBuy(size_t index) {
    auto& deals = session_.daily.deals;
    if (index >= deals.Offers.size()) return;
    // A copy, so the card popup shows what was bought even if the purchase changes the list. A
    // refused purchase ends on the next line with nothing shown or saved.
    const auto offer = deals.Offers[index];
    if (session_.daily.BuyOffer(index) != qb::DealResult::Done) return;
    shell_.InstantiateCardPopup(qb::HeroCard(offer.Reward, offer.RewardQuantity));
    session_.meta.SaveData();
    session_.badges.Refresh();
    Refresh();
}

void DailyDealsPanel::Refresh() {
    if (!IsOpen()) return;
    const auto& deals = session_.daily.deals;
    // Must come before the loops below, which look up boxes by index. After a change of deals the
    // old boxes would not match the new offers.
    if (builtFor_ != deals.StartTime || builtFree_ != deals.FreeOffers.size() ||
        builtOffers_ != deals.Offers.size())
        Rebuild();
    const int64_t now = session_.daily.ServerNow();
    // A server time of zero or less is treated as not known, and the countdown is then left empty.
    countdown->text = deals.Ready() && now > 0 ? "New deals in " + deals.CountdownText(now) : "";
    for (size_t i = 0; i < deals.FreeOffers.size(); ++i) {
        auto* box = offers_->FindChild("FreeDailyOffer" + std::to_string(i));
        if (!box) continue;
        const bool waiting = deals.FreeOffers[i].State == qb::DailyOfferState::Waiting;
        SetShown(box->FindChild("TakeFreeDeal" + std::to_string(i)), waiting);
        SetShown(box->FindChild("Taken"), !waiting);
    }
    for (size_t i = 0; i < deals.Offers.size(); ++i) {
        auto* box = offers_->FindChild("DailyOffer" + std::to_string(i));
        if (!box) continue;
        const auto& o = deals.Offers[i];
        const bool waiting = o.State == qb::DailyOfferState::Waiting;
        auto* buy = static_cast<ui::Button*>(box->FindChild("BuyDeal" + std::to_string(i)));
        SetShown(buy, waiting);
        SetShown(box->FindChild("Purchased"), !waiting);
        // The price is red while the balance cannot pay it.
        const int64_t balance = session_.resources.Get(qb::BalanceOf(o.Currency));
        if (auto* cost = static_cast<ui::Text*>(buy->FindChild("Cost")))
            cost->textColor = balance >= o.Cost ? kWhite : ui::Color::Hex(0xff7070);
        // The hero's cards towards the next level, as they would be after buying while it waits.
        const auto* entry = session_.collection.Find(o.Reward);
        const int have = entry ? entry->cardsAmount : 0;
        const qb::CardsLevel next = session_.collection.GetNextUpgradeCost(o.Reward);
        // The goal is 0 if the hero is not in the collection, or if the cost returned is not for
        // the level right after the current one. The bar then stays empty and the upgrade mark
        // hidden, whatever the number of cards.
        const int need = entry && next.level == entry->level + 1 ? next.cardsRequired : 0;
        // With 12 cards, 5 on offer and 20 needed, the waiting offer already shows 17/20. After
        // buying, the 5 are part of `have` and are not added again, so it still shows 17/20.
        const int shown = waiting ? have + o.RewardQuantity : have;
        auto* bar = static_cast<ui::Slider*>(box->FindChild("CardProgress"));
        bar->minValue = 0;
        // Kept at 1 or more for the case without a goal, so the slider keeps a real range. The
        // value is capped at the goal, while the counter below shows the full number.
        bar->maxValue = float(std::max(need, 1));
        bar->SetValue(float(need > 0 ? std::min(shown, need) : 0));
        const bool full = need > 0 && shown >= need;
        if (auto* fill = bar->FindChild("Fill")) fill->color = full ? kGreen : ui::Color::Hex(0x5b8def);
        SetShown(box->FindChild("Upgradeable"), full);
        if (auto* counter = static_cast<ui::Text*>(box->FindChild("CardCounter")))
            counter->text = std::to_string(shown) + "/" + std::to_string(need);
    }
}

// ---------------------------------------------------------------------------------------------
// The buttons on the fight screen

DailyViews::DailyViews(UIMetaController& shell, qb::Session& session, ui::Element& fightPage,
                       ui::Element* layer)
    : shell_(shell), session_(session) {
    buttons = fightPage.Add<ui::Element>("DailyButtons");
    buttons->anchorMin = {0, 0};
    buttons->anchorMax = {1, 0};
    buttons->offsetMin = {12, 378};
    buttons->offsetMax = {-12, 448};
    // Sets only the vertical anchors that matter and adds the hidden dot. The share of the width
    // each button gets comes from PlaceButtons at the end of the constructor.
    auto make = [&](const std::string& name, const std::string& caption) {
        auto* b = AddButton(buttons, name, caption, kPanelLight, 17);
        b->anchorMin = {0, 0};
        b->anchorMax = {0, 1};
        AddDot(b);
        return b;
    };
    tasksButton = make("DailyTasksButton", "Tasks");
    loginButton = make("DailyLoginButton", "Login");
    seasonButton = make("SeasonRoadButton", "Season");
    dealsButton = make("DailyDealsButton", "Deals");
    // Sits on the left corner, opposite the red dot, so the two can show on the deals button
    // together.
    auto* badge = AddText(dealsButton, "FreeBadge", 12, kWhite, true);
    badge->anchorMin = badge->anchorMax = {0, 0};
    badge->offsetMin = {-4, -8};
    badge->offsetMax = {44, 12};
    badge->color = kRed;
    badge->cornerRadius = 8;
    badge->text = qb::DailyDeals::kNotificationMessage;
    badge->SetActive(false);
    freeBadge = badge;
    dayCountdown = AddText(&fightPage, "DayCountdown", 15, kMuted);
    dayCountdown->Place(0.5f, 0, 400, 24, 0, 466);

    // The windows go on `layer`, not on the fight page that holds the buttons. They are created
    // before the subscriptions below, whose lambdas use them.
    tasks = std::make_unique<DailyTasksPanel>(shell, session, layer);
    login = std::make_unique<DailyLoginPopup>(shell, session, layer);
    season = std::make_unique<SeasonRoadScreen>(shell, session, layer);
    deals = std::make_unique<DailyDealsPanel>(shell, session, layer);
    subs_.push_back(tasksButton->onClick.Subscribe([this] { tasks->Open(); }));
    subs_.push_back(loginButton->onClick.Subscribe([this] { login->Open(); }));
    subs_.push_back(seasonButton->onClick.Subscribe([this] { season->Open(); }));
    subs_.push_back(dealsButton->onClick.Subscribe([this] { deals->Open(); }));
    PlaceButtons();
}

// Defined here because destroying a unique_ptr needs the complete type, and the season road's
// header is included in this file.
DailyViews::~DailyViews() = default;

// Divides the row evenly among the visible buttons: with four each gets a quarter, and with three
// the second runs from 1/3 to 2/3. The offsets take 4 off each side, which leaves 8 between
// neighbours. It only sets anchors and offsets, so a later change needs a layout pass, as in
// Refresh.
void DailyViews::PlaceButtons() {
    std::vector<ui::Button*> shown;
    for (auto* b : {tasksButton, loginButton, seasonButton, dealsButton})
        if (b->activeSelf()) shown.push_back(b);
    const float n = float(std::max<size_t>(1, shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i]->anchorMin = {float(i) / n, 0};
        shown[i]->anchorMax = {float(i + 1) / n, 1};
        shown[i]->offsetMin = {4, 0};
        shown[i]->offsetMax = {-4, 0};
    }
}

void DailyViews::OnMetaLoaded() {
    session_.badges.Refresh();
}

// Runs once a frame, and the order matters: the badges are updated before the dots read them, and
// the windows are refreshed last, after any opening or closing done here.
void DailyViews::Refresh(float) {
    auto& daily = session_.daily;
    // The dots follow the state every frame: a task can complete from anywhere in the meta game.
    session_.badges.Refresh();
    // The login track's button goes for good after the seventh claim; the row closes up.
    const bool loginShown = daily.login.ButtonVisible();
    if (loginButton->activeSelf() != loginShown) {
        loginButton->SetActive(loginShown);
        // The window is closed along with its button, so claiming the last day also ends the
        // popup, on the next pass through here.
        if (!loginShown) login->Close();
        PlaceButtons();
        Relayout(buttons);
    }
    // The days start with the end of the tutorial.
    const bool started = daily.login.Started();
    // Before the start the buttons stay visible but take no taps.
    for (auto* b : {tasksButton, loginButton, seasonButton, dealsButton}) b->interactable = started;
    auto dot = [&](ui::Button* b, qb::MetaButton which) {
        SetShown(b->FindChild("NotificationRed"), session_.badges.HasBadge(which));
    };
    dot(tasksButton, qb::MetaButton::DailyTasks);
    dot(loginButton, qb::MetaButton::DailyLogin);
    dot(seasonButton, qb::MetaButton::SeasonRoad);
    dot(dealsButton, qb::MetaButton::FreeOffer);
    // Has its own source, FreeOfferWaiting(), and is separate from the deals button's red dot,
    // which follows the badge state.
    SetShown(freeBadge, daily.FreeOfferWaiting());
    // A start on a new login day opens the track by itself, once the meta scene is there. Not
    // the first day's: the end of the tutorial leads the player to FIGHT, and the track's
    // button already carries its dot.
    if (daily.login.popupRequested && session_.meta.loadFinished) {
        daily.login.popupRequested = false;
        if (daily.login.ButtonVisible() && daily.login.daysLogin > 1) login->Open();
    }
    const std::string countdown = daily.DayCountdown();
    dayCountdown->text = countdown.empty() ? "" : "Next day in " + countdown;
    // Called whether or not a window is open; the tasks, login and deals windows return at once
    // when closed. One opened above has already refreshed itself, and doing it again only sets the
    // same values.
    tasks->Refresh();
    login->Refresh();
    season->Refresh();
    deals->Refresh();
}

}  // namespace frontend
