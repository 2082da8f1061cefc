/*
 * Draws a vertical road of rating rewards with a progress bar and a leagues popup, and claims a
 * reward when its slot is tapped. The constructor builds the elements hidden; Open shows the road
 * and starts a scroll, and Update must then run each frame to move that scroll, obey the guide's
 * step and offer the jump buttons. Vertical positions come from HeightOf, which ScrollFor and
 * ShownRating turn into scroll offsets and back. A tap goes through PressThrough to the claim, the
 * rating's claim event reports the reward with the tapped slot's rectangle, and RefreshSlots then
 * reads the new state.
 */
#include "frontend/meta/trophy_road_screen.h"

#include <algorithm>
#include <cmath>

#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;

namespace {

const ui::Color kBackground = ui::Color::Hex(0x19202e);
const ui::Color kPanel = ui::Color::Hex(0x2b3448);
const ui::Color kMuted = ui::Color::Hex(0xa8b3c7);
// The margin is part of every conversion between rating and content y, so ScrollFor, ShownRating,
// Build and RefreshSlots must all count it the same way.
constexpr float kMargin = 80;  // content above the road's top and below its bottom
// Slots are centred on their rating's height, so two rewards whose heights on the road differ by
// less than this overlap.
constexpr float kSlotHeight = 64;

using widgets::AddText;

// Puts a plus before gains only: 15 gives "+15", 0 gives "0" and -8 gives "-8".
std::string SignedDelta(int n) {
    // Built by insert: GCC 12 warns falsely (-Wrestrict) on "+" + std::to_string(n).
    std::string s = std::to_string(n);
    if (n > 0) s.insert(0, 1, '+');
    return s;
}

// The road's buttons: a smaller caption and rounder corners than the shell's.
ui::Button* AddButton(ui::Element* parent, const std::string& name, const std::string& caption,
                      ui::Color colour) {
    auto* b = widgets::AddButton(parent, name, caption, colour, 18);
    b->cornerRadius = 14;
    return b;
}

}  // namespace

// The options are completed before Build, because the layout reads them once and is not redone. A
// maxRating of zero or less becomes the last reward's rating plus 100, so a road ending at 900
// gets a bar up to 1000, and an empty road one up to 100. The interval is raised to at least 1
// because HeightOf divides by it.
TrophyRoadScreenManager::TrophyRoadScreenManager(ui::Element* layer, qb::Session& session, BarOptions options)
    : layer_(layer), session_(session), options_(options) {
    const auto& road = session_.rating.ratingOptions.trophyRoad;
    if (options_.maxRating <= 0) options_.maxRating = (road.empty() ? 0 : road.back().rating) + 100;
    options_.ratingInterval = std::max(1, options_.ratingInterval);
    Build();
    BuildLeaguesPopup();
    // The event carries the reward but not its place on screen. claimedFrom_ supplies that, and it
    // is set only while a tap on this road is being handled, so a claim made elsewhere is not
    // reported from here.
    claimed_ = session_.rating.OnRoadRewardClaimed.Subscribe([this](const qb::IResource& r) {
        if (onRewardClaimed && claimedFrom_) onRewardClaimed(r, claimedFrom_->rect());
    });
}

TrophyRoadScreenManager::~TrophyRoadScreenManager() = default;

// Pixels from the road's bottom up to a rating. With 100 pixels per interval of 50 points and an
// offset of 0, rating 125 lies 250 pixels up. The offset lifts the scale, so that rating
// -offsetPosition_ is at height 0.
float TrophyRoadScreenManager::HeightOf(int rating) const {
    return options_.lengthOfInterval / float(options_.ratingInterval) * float(rating + offsetPosition_);
}

// With the scale above and a maxRating of 1000 the content is 2160 high; rating 500 has y 2160 -
// 80 - 1000 = 1080, and a view of 600 gives scroll 780. Near the road's top the result would be
// negative and stops at 0, so those ratings sit above the middle.
float TrophyRoadScreenManager::ScrollFor(int rating) const {
    // Content y of the rating (the road runs up), with the rating in the middle of the view.
    const float y = contentHeight_ - kMargin - HeightOf(rating);
    // A view that has not been laid out has no height yet, so 600 is used in its place.
    // ShownRating makes the same choice, which keeps the two conversions consistent.
    const float view = scrollRect->rect().h > 0 ? scrollRect->rect().h : 600;
    return std::max(0.0f, y - view * 0.5f);
}

// The road's item that was claimed last. If the last claimed rating matches no item, the first
// item is the target, and an empty road gives 0.
int TrophyRoadScreenManager::ScrollTargetRating() const {
    const auto& road = session_.rating.ratingOptions.trophyRoad;
    for (const auto& item : road)
        if (item.rating == session_.rating.lastClaimedRaiting) return item.rating;
    return road.empty() ? 0 : road.front().rating;
}

// ScrollFor run backwards for the middle of the view: scroll 780 with a view of 600 gives y 1080,
// height 2160 - 80 - 1080 = 1000, and so rating 500 at 100 pixels per 50 points. Rounding to the
// nearest point absorbs the float error of the round trip.
int TrophyRoadScreenManager::ShownRating() const {
    const float view = scrollRect->rect().h > 0 ? scrollRect->rect().h : 600;
    const float y = scrollRect->scroll().y + view * 0.5f;
    const float h = contentHeight_ - kMargin - y;
    return int(std::lround(h * float(options_.ratingInterval) / options_.lengthOfInterval)) - offsetPosition_;
}

// Runs once from the constructor. The content's height is settled first, since yOf, and through it
// the bar, the marks and the slots, is measured from it.
void TrophyRoadScreenManager::Build() {
    screen = layer_->Add<ui::Element>("TrophyRoad");
    screen->Stretch();
    screen->color = kBackground;
    screen->raycastTarget = true;
    screen->tag = "Unswipeable";
    auto* title = AddText(screen, "TrophyRoadTitle", 26, ui::Color::Hex(0xffd166), true);
    title->Place(0.5f, 0, 300, 40, 0, 34);
    title->text = "Trophy road";
    auto* trophy = screen->Add<ui::Image>("TrophyRoadIcon");
    trophy->raycastTarget = false;
    trophy->sprite = "icon:trophy";
    trophy->Place(0.5f, 0, 36, 36, -120, 34);
    auto* close = AddButton(screen, "TrophyRoadClose", "X", ui::Color::Hex(0x4a5570));
    close->Place(1, 0, 48, 48, -36, 34);
    subs_.push_back(close->onClick.Subscribe([this] { Close(); }));
    auto* leagues = AddButton(screen, "LeaguesButton", "LEAGUES", ui::Color::Hex(0x5a4a8a));
    leagues->Place(0, 0, 110, 44, 70, 34);
    subs_.push_back(leagues->onClick.Subscribe([this] { OpenLeaguesPopup(); }));

    scrollRect = screen->Add<ui::ScrollView>("TrophyRoadScroll");
    scrollRect->Stretch();
    // Keeps the scrolling area below the title and the buttons, whose lowest edge is at 58.
    scrollRect->offsetMin = {0, 70};
    scrollRect->tag = "Unswipeable";
    auto* content = scrollRect->content();
    const auto& rating = session_.rating;
    const auto& road = rating.ratingOptions.trophyRoad;
    contentHeight_ = HeightOf(options_.maxRating) + 2 * kMargin;
    content->offsetMax = {0, contentHeight_};
    // Content y grows downwards while ratings grow upwards, hence the subtraction. The highest
    // rating lands at kMargin and rating -offsetPosition_ at contentHeight_ - kMargin, which are
    // the bar's two ends.
    auto yOf = [&](int r) { return contentHeight_ - kMargin - HeightOf(r); };

    // The bar up the left side: its fill reaches the player's rating.
    progressBar = content->Add<ui::Element>("TrophyRoadBar");
    progressBar->anchorMin = progressBar->anchorMax = {0, 0};
    progressBar->offsetMin = {60, yOf(options_.maxRating)};
    progressBar->offsetMax = {76, yOf(-offsetPosition_)};
    progressBar->color = ui::Color::Hex(0x10141d);
    progressBar->cornerRadius = 8;
    barFill_ = progressBar->Add<ui::Element>("Fill");
    barFill_->color = ui::Color::Hex(0xffd166);
    barFill_->cornerRadius = 8;
    // The label belongs to the content, not to the bar, so it scrolls with the road; RefreshSlots
    // places it in the free column left of the bar.
    ratingOnSlider = AddText(content, "TrophyRoadRating", 16, ui::Color::Hex(0x19202e), true);
    ratingOnSlider->color = ui::Color::Hex(0xffd166);
    ratingOnSlider->cornerRadius = 10;

    // League marks at their lowest ratings, with the first league that starts there.
    std::vector<int> marked;
    for (const auto& l : rating.ratingOptions.leagues) {
        // Leagues may share a lowest rating, and their marks would then lie exactly on top of each
        // other.
        if (std::find(marked.begin(), marked.end(), l.rating_min) != marked.end()) continue;
        marked.push_back(l.rating_min);
        auto* mark = content->Add<ui::Element>("TrophyRoadLeague" + std::to_string(l.leagueId));
        // In the column between the bar and the rewards, so it never hides a reward.
        mark->anchorMin = mark->anchorMax = {0, 0};
        mark->offsetMin = {80, yOf(l.rating_min) - 30};
        mark->offsetMax = {146, yOf(l.rating_min) + 30};
        mark->color = ui::Color::Hex(0x3a2f5c, 0.9f);
        mark->cornerRadius = 10;
        auto* icon = mark->Add<ui::Image>("LeagueIcon");
        icon->raycastTarget = false;
        icon->sprite = LeagueSprite(l.leagueIcon);
        icon->anchorMin = icon->anchorMax = {0.5f, 0};
        icon->offsetMin = {-17, 4};
        icon->offsetMax = {17, 38};
        auto* name = AddText(mark, "LeagueName", 11, ui::Color::Hex(0xffffff), true);
        name->anchorMin = {0, 1};
        name->anchorMax = {1, 1};
        name->offsetMin = {2, -22};
        name->offsetMax = {-2, -4};
        name->text = l.name;
    }

    // Makes one slot centred on its rating, for the road's rewards and for the repeating one
    // alike. From the left it holds the rating (8 to 62), the picture (64 to 116) and the reward's
    // text, which ends 90 short of the right edge to leave room for the CLAIM or Claimed mark. The
    // picture and the text stay empty until the caller knows the reward.
    auto makeSlot = [&](const std::string& name, int r) {
        TrophyRoadPanel p;
        p.button = content->Add<ui::Button>(name);
        p.button->anchorMin = {0, 0};
        p.button->anchorMax = {1, 0};
        p.button->offsetMin = {150, yOf(r) - kSlotHeight * 0.5f};
        p.button->offsetMax = {-30, yOf(r) + kSlotHeight * 0.5f};
        p.button->color = kPanel;
        p.button->cornerRadius = 14;
        p.ratingText = AddText(p.button, "Rating", 18, ui::Color::Hex(0xffd166), true);
        p.ratingText->anchorMin = {0, 0};
        p.ratingText->anchorMax = {0, 1};
        p.ratingText->offsetMin = {8, 0};
        p.ratingText->offsetMax = {62, 0};
        p.ratingText->text = std::to_string(r);
        auto* picture = p.button->Add<ui::Image>("Picture");
        picture->raycastTarget = false;
        picture->anchorMin = picture->anchorMax = {0, 0.5f};
        picture->offsetMin = {64, -26};
        picture->offsetMax = {116, 26};
        auto* text = AddText(p.button, "RewardText", 16, ui::Color::Hex(0xffffff), true);
        text->Stretch();
        text->offsetMin = {124, 0};
        text->offsetMax = {-90, 0};
        text->align = ui::TextAlign::Left;
        p.isAvailableToClaimMark = AddText(p.button, "AvailableMark", 16, ui::Color::Hex(0x19202e), true);
        p.isAvailableToClaimMark->anchorMin = {1, 0.25f};
        p.isAvailableToClaimMark->anchorMax = {1, 0.75f};
        p.isAvailableToClaimMark->offsetMin = {-84, 0};
        p.isAvailableToClaimMark->offsetMax = {-8, 0};
        p.isAvailableToClaimMark->color = ui::Color::Hex(0x6ee07a);
        p.isAvailableToClaimMark->cornerRadius = 10;
        static_cast<ui::Text*>(p.isAvailableToClaimMark)->text = "CLAIM";
        p.claimMark = AddText(p.button, "ClaimMark", 16, ui::Color::Hex(0x6ee07a), true);
        p.claimMark->anchorMin = {1, 0};
        p.claimMark->anchorMax = {1, 1};
        p.claimMark->offsetMin = {-90, 0};
        p.claimMark->offsetMax = {-8, 0};
        static_cast<ui::Text*>(p.claimMark)->text = "Claimed";
        p.tint = p.button->Add<ui::Element>("Tint");
        p.tint->Stretch();
        p.tint->color = ui::Color::Hex(0x000000, 0.45f);
        p.tint->cornerRadius = 14;
        p.rewardItem = std::make_unique<qb::DropItem>();
        // The item works on the session's own rating through this pointer, so the session must
        // outlive the slots.
        p.rewardItem->rating = &session_.rating;
        return p;
    };
    for (size_t i = 0; i < road.size(); ++i) {
        rewardsSlotsList.push_back(makeSlot("TrophyRoadReward" + std::to_string(i), road[i].rating));
        // This reference holds only within the current pass: the next push_back may move the
        // panels to new memory.
        auto& p = rewardsSlotsList.back();
        p.rewardItem->Init(rating.GetRewardByRating(road[i].rating), road[i].rating, true);
        if (auto* pic = dynamic_cast<ui::Image*>(p.button->FindChild("Picture"));
            pic && p.rewardItem->Resource)
            pic->sprite = RewardSprite(*p.rewardItem->Resource);
        if (auto* t = dynamic_cast<ui::Text*>(p.button->FindChild("RewardText")); t && p.rewardItem->Resource)
            t->text = RewardText(*p.rewardItem->Resource);
        // The handler keeps the index rather than the panel, because the panel's address can
        // change while the list is still growing.
        const size_t index = i;
        subs_.push_back(p.button->onClick.Subscribe([this, index] { TapReward(index); }));
    }
    // Past the road's end: its first reward, every 50 points.
    const int repeatAt = road.empty() ? 0 : road.back().rating + qb::RatingManager::kRepeatEvery;
    repeatSlot = makeSlot("TrophyRoadRepeat", repeatAt);
    subs_.push_back(repeatSlot.button->onClick.Subscribe([this] { TapRepeat(); }));

    buttonUp = AddButton(screen, "TrophyRoadUp", "\xe2\x96\xb2", ui::Color::Hex(0x3f7fd9));
    buttonUp->Place(1, 0, 56, 56, -44, 110);
    buttonDown = AddButton(screen, "TrophyRoadDown", "\xe2\x96\xbc", ui::Color::Hex(0x3f7fd9));
    buttonDown->Place(1, 1, 56, 56, -44, -40);
    // Both buttons share this action: the direction follows from where the view is now and where
    // the target lies. The scroll is read at the press, so the motion starts from what the player
    // sees.
    auto jump = [this] { AnimateTo(ScrollFor(ScrollTargetRating()), 1, scrollRect->scroll().y); };
    subs_.push_back(buttonUp->onClick.Subscribe(jump));
    subs_.push_back(buttonDown->onClick.Subscribe(jump));
    buttonUp->SetActive(false);
    buttonDown->SetActive(false);
    screen->SetActive(false);
}

void TrophyRoadScreenManager::BuildLeaguesPopup() {
    leaguesPopup = layer_->Add<ui::Element>("LeaguesPopup");
    leaguesPopup->Stretch();
    leaguesPopup->color = ui::Color::Hex(0x000000, 0.6f);
    leaguesPopup->raycastTarget = true;
    leaguesPopup->tag = "Unswipeable";
    const auto& leagues = session_.rating.ratingOptions.leagues;
    auto* panel = leaguesPopup->Add<ui::Element>("LeaguesPanel");
    // Rows start at 76 and take 70 each, 62 of it filled. Three leagues make a panel of 340 whose
    // last row ends at 278, and the 62 left below it is the same for any number of leagues.
    panel->Place(0.5f, 0.5f, 480, 130 + 70 * float(leagues.size()));
    panel->color = kPanel;
    panel->cornerRadius = 18;
    panel->raycastTarget = true;
    auto* title = AddText(panel, "LeaguesTitle", 26, ui::Color::Hex(0xffd166), true);
    title->Place(0.5f, 0, 300, 40, 0, 36);
    title->text = "Leagues";
    auto* close = AddButton(panel, "LeaguesClose", "X", ui::Color::Hex(0x4a5570));
    close->Place(1, 0, 44, 44, -32, 32);
    subs_.push_back(close->onClick.Subscribe([this] { CloseLeaguesPopup(); }));
    float y = 76;
    for (const auto& l : leagues) {
        auto* row = panel->Add<ui::Element>("LeagueRow" + std::to_string(l.leagueId));
        row->anchorMin = {0, 0};
        row->anchorMax = {1, 0};
        row->offsetMin = {18, y};
        row->offsetMax = {-18, y + 62};
        row->color = ui::Color::Hex(0x222a3b);
        row->cornerRadius = 12;
        auto* icon = row->Add<ui::Image>("LeagueIcon");
        icon->raycastTarget = false;
        icon->sprite = LeagueSprite(l.leagueIcon);
        icon->anchorMin = icon->anchorMax = {0, 0.5f};
        icon->offsetMin = {8, -24};
        icon->offsetMax = {56, 24};
        auto* name = AddText(row, "LeagueName", 18, ui::Color::Hex(0xffffff), true);
        name->anchorMin = {0, 0};
        name->anchorMax = {0.6f, 0.55f};
        name->offsetMin = {66, 4};
        name->align = ui::TextAlign::Left;
        name->text = l.name;
        auto* range = AddText(row, "LeagueRange", 14, kMuted);
        range->anchorMin = {0, 0.5f};
        range->anchorMax = {0.6f, 1};
        range->offsetMin = {66, 0};
        range->offsetMax = {0, -4};
        range->align = ui::TextAlign::Left;
        range->text = "Rating " + std::to_string(l.rating_min) + " - " + std::to_string(l.rating_max);
        // A win's change reads in the gain colour, a loss's in the loss colour.
        auto* win = AddText(row, "LeagueWin", 16, ui::Color::Hex(0x6ee07a), true);
        win->anchorMin = {0.6f, 0.5f};
        win->anchorMax = {1, 1};
        win->offsetMax = {-10, -2};
        win->align = ui::TextAlign::Right;
        win->text = "Win " + SignedDelta(l.winRatingDelta);
        auto* loss = AddText(row, "LeagueLoss", 16, l.loseRatingDelta < 0 ? widgets::kRed : kMuted, true);
        loss->anchorMin = {0.6f, 0};
        loss->anchorMax = {1, 0.5f};
        loss->offsetMin = {0, 2};
        loss->offsetMax = {-10, 0};
        loss->align = ui::TextAlign::Right;
        loss->text = "Loss " + SignedDelta(l.loseRatingDelta);
        y += 70;
    }
    leaguesPopup->SetActive(false);
}

// The item is updated first, as the flags read after it decide the look. A reward that is neither
// claimed nor available is darkened by the tint.
void TrophyRoadScreenManager::RefreshSlot(TrophyRoadPanel& p) {
    p.rewardItem->UpdateReward();
    p.claimMark->SetActive(p.rewardItem->isClaimed);
    p.isAvailableToClaimMark->SetActive(p.rewardItem->isAvailable);
    p.tint->SetActive(!p.rewardItem->isClaimed && !p.rewardItem->isAvailable);
}

// Brings the slots, the bar and the rating label in line with the session. It runs on opening and
// around taps, not each frame, so a rating that changes while the road stays open shows only after
// the next of these calls.
void TrophyRoadScreenManager::RefreshSlots() {
    auto& rating = session_.rating;
    for (auto& p : rewardsSlotsList) RefreshSlot(p);
    // Once the road is done the repeating slot is the main screen's slot: the first reward at the
    // next multiple of 50, kept there until it is claimed.
    auto& repeat = *repeatSlot.rewardItem;
    // An empty road never counts as done here, so its repeating slot is not filled from the main
    // slot.
    const bool done = rating.RoadDone() && !rating.ratingOptions.trophyRoad.empty();
    if (done) {
        // The main slot is updated before it is read, so the repeating slot shows the reward that
        // TapRepeat would claim.
        rating.UpdateReward();
        repeat.Init(rating.mainSlot.Resource, rating.mainSlot.rewardRating, true);
    } else if (!repeat.Resource && !rating.ratingOptions.trophyRoad.empty()) {
        repeat.Init(rating.GetRewardByRating(rating.ratingOptions.trophyRoad.front().rating),
                    rating.ratingOptions.trophyRoad.back().rating + qb::RatingManager::kRepeatEvery, true);
    }
    RefreshSlot(repeatSlot);
    // This must follow RefreshSlot, which sets the mark from the item alone. The preview may not
    // invite a claim, because TapRepeat refuses one until the road is done.
    if (!done) repeatSlot.isAvailableToClaimMark->SetActive(false);
    repeatSlot.ratingText->text = done ? std::to_string(repeat.rewardRating) : "+50";
    if (auto* t = dynamic_cast<ui::Text*>(repeatSlot.button->FindChild("RewardText")); t && repeat.Resource)
        t->text = RewardText(*repeat.Resource) + (done ? "" : ", every 50");
    if (auto* pic = dynamic_cast<ui::Image*>(repeatSlot.button->FindChild("Picture")); pic && repeat.Resource)
        pic->sprite = RewardSprite(*repeat.Resource);

    // Progress: the bar's fill and the rating beside it.
    const float barBottom = contentHeight_ - kMargin - HeightOf(-offsetPosition_);
    // The clamp keeps the fill inside the bar when the rating lies beyond either end; the label
    // still shows the true number.
    const float fillTop =
        contentHeight_ - kMargin - HeightOf(std::clamp(rating.Rating, -offsetPosition_, options_.maxRating));
    barFill_->anchorMin = barFill_->anchorMax = {0, 0};
    const ui::Rect bar = progressBar->rect();
    (void)bar;
    const float barTop = contentHeight_ - kMargin - HeightOf(options_.maxRating);
    // The fill's offsets count from the bar's top, so the bar's content y is taken off. With 100
    // pixels per 50 points, a maxRating of 1000 and no offset, rating 250 has y 1580; less the
    // bar's top at 80, the fill runs from 1500 to 2000.
    barFill_->offsetMin = {0, fillTop - barTop};
    barFill_->offsetMax = {16, barBottom - barTop};
    ratingOnSlider->text = std::to_string(rating.Rating);
    ratingOnSlider->anchorMin = ratingOnSlider->anchorMax = {0, 0};
    ratingOnSlider->offsetMin = {8, fillTop - 14};
    ratingOnSlider->offsetMax = {56, fillTop + 14};
}

void TrophyRoadScreenManager::Open() {
    screen->SetActive(true);
    screen->SetAsLastSibling();
    // The scroll positions below depend on the view's height, so the layout is brought up to date
    // before ScrollFor reads it.
    if (auto* c = layer_->canvas()) c->Layout();
    RefreshSlots();
    // The start animation: from 100 points below the target up to it, in half a second.
    const int target = ScrollTargetRating();
    AnimateTo(ScrollFor(target), 0.5f, ScrollFor(std::max(0, target - 100)));
    if (onSwipeAllowed) onSwipeAllowed(false);
}

void TrophyRoadScreenManager::Close() {
    // A second call does nothing, so swiping is not handed back by a road that was not showing.
    if (!screen->activeSelf()) return;
    screen->SetActive(false);
    // The popup is a child of the layer, not of the screen, and would stay up if only the screen
    // were hidden.
    CloseLeaguesPopup();
    if (onSwipeAllowed) onSwipeAllowed(true);
}

// The current league is looked up at each opening, and every row is coloured again so that the
// highlight leaves the league the player was in before.
void TrophyRoadScreenManager::OpenLeaguesPopup() {
    const int current = session_.rating.GetCurrentLeague(session_.rating.Rating);
    for (const auto& l : session_.rating.ratingOptions.leagues)
        if (auto* row = leaguesPopup->FindChild("LeagueRow" + std::to_string(l.leagueId)))
            row->color = l.leagueId == current ? ui::Color::Hex(0x4a3f7a) : ui::Color::Hex(0x222a3b);
    leaguesPopup->SetActive(true);
    leaguesPopup->SetAsLastSibling();
    if (onSwipeAllowed) onSwipeAllowed(false);
}

void TrophyRoadScreenManager::CloseLeaguesPopup() {
    if (!leaguesPopup->activeSelf()) return;
    leaguesPopup->SetActive(false);
    // Swiping comes back only if the road is not open beneath the popup; otherwise the road still
    // holds it.
    if (onSwipeAllowed) onSwipeAllowed(!IsOpen());
}

// If the tutorial knows a button by this name, the press is handed to it and its answer returned,
// and the action is not run from here. Otherwise the action runs directly and the result is true.
bool TrophyRoadScreenManager::PressThrough(const std::string& name, const std::function<void()>& action) {
    if (auto* b = session_.tutorial.FindButton(name)) return b->Press();
    action();
    return true;
}

// Claims one road reward. The last claimed rating is compared before and after, so a tap that
// claims nothing leaves the view where it is, while a successful one scrolls to the claimed reward
// over a second.
void TrophyRoadScreenManager::TapReward(size_t index) {
    if (index >= rewardsSlotsList.size()) return;
    auto& p = rewardsSlotsList[index];
    p.rewardItem->UpdateReward();
    const int before = session_.rating.lastClaimedRaiting;
    claimedFrom_ = p.button;
    PressThrough(p.button->name, [&] { p.rewardItem->Claim(); });
    // Cleared at once, so that a later claim from another place is not reported with this slot's
    // rectangle.
    claimedFrom_ = nullptr;
    RefreshSlots();
    if (session_.rating.lastClaimedRaiting != before)
        AnimateTo(ScrollFor(session_.rating.lastClaimedRaiting), 1, scrollRect->scroll().y);
}

void TrophyRoadScreenManager::TapRepeat() {
    // Refreshing first updates the main slot, which is what gets claimed below; the repeating
    // slot's own item only displays it. The second refresh shows the reward that follows.
    RefreshSlots();
    if (!session_.rating.RoadDone()) return;
    claimedFrom_ = repeatSlot.button;
    PressThrough(repeatSlot.button->name, [&] { session_.rating.mainSlot.Claim(); });
    claimedFrom_ = nullptr;
    RefreshSlots();
}

// Starts a scroll and replaces one still running. The start position is applied immediately, so no
// frame shows the old one, and the minimum duration keeps Update from dividing by zero.
void TrophyRoadScreenManager::AnimateTo(float target, float seconds, float from) {
    animFrom_ = from;
    animTo_ = target;
    animT_ = 0;
    animSeconds_ = std::max(0.01f, seconds);
    scrollRect->SetScroll({0, from});
}

void TrophyRoadScreenManager::Update(float dt) {
    // The guide's road step opens the road and holds it still; the steps after it close it.
    const auto& t = session_.tutorial;
    // A finished tutorial gives no step, and an empty optional equals none of the steps below, so
    // the road is then neither opened, closed nor locked by the guide.
    const auto step = t.isTutorialFinished ? std::nullopt : t.activeStep();
    if (step == qb::StepId::getRewardOnRoad && !IsOpen()) Open();
    if ((step == qb::StepId::lootboxClaimed || step == qb::StepId::goToBattle) && IsOpen()) Close();
    scrollLocked = step == qb::StepId::getRewardOnRoad;
    // The check comes after the guide's part, which has to run while the road is closed in order
    // to open it.
    if (!IsOpen()) return;
    scrollRect->interactable = !scrollLocked;
    // Taps are open again each frame; the tutorial's view then locks those its step holds.
    for (auto& p : rewardsSlotsList) p.button->interactable = true;
    repeatSlot.button->interactable = true;
    // Moves evenly and stops exactly on the target: with half a second in all, a frame of 0.1 s
    // covers a fifth of the way. Once animT_ reaches 1 the scroll is no longer written, which
    // leaves it to the player.
    if (animT_ < 1) {
        animT_ = std::min(1.0f, animT_ + dt / animSeconds_);
        scrollRect->SetScroll({0, animFrom_ + (animTo_ - animFrom_) * animT_});
    }
    // The jump buttons: up while the last claim is 50 points or more above the view, down below.
    const int gap = session_.rating.lastClaimedRaiting - ShownRating();
    buttonUp->SetActive(gap >= qb::RatingManager::kRepeatEvery);
    buttonDown->SetActive(gap <= -qb::RatingManager::kRepeatEvery);
}

}  // namespace frontend
