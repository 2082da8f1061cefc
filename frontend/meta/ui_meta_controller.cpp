/*
 * Builds and runs the shell around the meta game's screens: the pages side by side, the bars, the
 * tabs, the popups and the effects above them. A tab tap or a swipe only asks nav_ for a screen;
 * the clip it plays comes back through OnClip, which starts a slide or jumps, and Refresh moves
 * slidePos_ to the place given by nav_.state. slidePos_ is the shared measure: PlaceScreens
 * positions the pages from it and UpdateCulling derives from it which screen is in view. Refresh
 * has to run every frame, since the balances, badges, notices and tutorial locks are read anew
 * from the session there.
 */
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/village_screen.h"

#include <algorithm>
#include <cmath>

#include "frontend/meta/cards_screen.h"
#include "frontend/meta/leaderboard_screen.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/shop_screen.h"
#include "frontend/meta/widgets.h"
#include "frontend/ui_painter.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;
using qb::CurrentScreen;

namespace {

// Used as the bar's lower edge, not its height: with the upper edge at 6 the bar is 58 high.
constexpr float kResourceBarHeight = 64;
// The rating bar ends at 68 + 58 = 126, which leaves 6 above kScreensTop (132). Changing either
// number means moving kScreensTop too, or the pages slide under the bar.
constexpr float kRatingBarTop = 68, kRatingBarHeight = 58;
constexpr float kScreensTop = 132;
constexpr float kTabsHeight = 104;
const ui::Color kTabOff = ui::Color::Hex(0x2b3448);
const ui::Color kTabOn = ui::Color::Hex(0x4c6bb3);

// The view of each meta screen (qb::kMetaScreens), by its id. The screens' entries live in the meta
// game, below the views, so their views are made here.
using ServicesSource = std::function<qb::online::GameServices*()>;
// The services parameter is ignored here. It is taken so that every screen's maker has the same
// signature and fits the plain function pointer in ScreenView.
template <class View>
std::unique_ptr<MetaScreen> Make(MetaScreenContext ctx, ServicesSource) {
    return std::make_unique<View>(ctx);
}
struct ScreenView {
    CurrentScreen id;
    std::unique_ptr<MetaScreen> (*make)(MetaScreenContext ctx, ServicesSource services);
};
// MakeScreen looks rows up by id, so their order is free, but each id must appear once.
// BuildScreens also casts the Fight entry to FightScreen without a check, so that row has to keep
// making one.
const ScreenView kScreenViews[] = {
    {CurrentScreen::Shop, Make<ShopScreen>},
    {CurrentScreen::Cards, Make<CardsScreen>},
    {CurrentScreen::Fight, Make<FightScreen>},
    {CurrentScreen::Village, Make<VillageScreen>},
    {CurrentScreen::Leaderboard,
     [](MetaScreenContext ctx, ServicesSource services) -> std::unique_ptr<MetaScreen> {
         // The source function is passed on instead of a services pointer, so the services are
         // asked for when they are needed and not fixed while the screens are being built.
         return std::make_unique<LeaderboardScreen>(ctx, MakeServicesLeaderboardSource(std::move(services)));
     }},
};
// Compares only the number of rows. A repeated id would still pass and leave another screen
// without a view.
static_assert(std::size(kScreenViews) == size_t(qb::kMetaScreenCount), "every meta screen has a view");

std::unique_ptr<MetaScreen> MakeScreen(CurrentScreen s, MetaScreenContext ctx, ServicesSource services) {
    for (const ScreenView& v : kScreenViews)
        if (v.id == s) return v.make(ctx, std::move(services));
    // Reached only for an id with no row; BuildScreens uses the result without a null check.
    return nullptr;
}

// A function static, so the address stays valid after the constructor has stored it.
const qb::MetaUiOptions& DefaultUiOptions() {
    static const qb::MetaUiOptions options;
    return options;
}

}  // namespace

// The pointer to the options is kept and handed on to the popup views, so options passed in by the
// caller must outlive the controller; null selects the defaults.
UIMetaController::UIMetaController(qb::Session& session, const qb::BattleData& battleData, int width,
                                   int height, const qb::MetaUiOptions* uiOptions)
    : session_(session),
      battleData_(battleData),
      uiOptions_(uiOptions ? uiOptions : &DefaultUiOptions()),
      canvas_(float(width), float(height)),
      nav_(session.mainButtons) {
    // The order matters: Refresh touches every view and tutorial_, so it comes last, and the clip
    // subscription stands before it because Refresh may already jump to the guide's screen.
    Build();
    tutorial_ = std::make_unique<TutorialView>(canvas_, session.tutorial, qb::StepScene::Meta);
    clipSub_ = nav_.onPlay.Subscribe(
        [this](const std::string& target, const std::string& clip) { OnClip(target, clip); });
    Refresh(0);
}

UIMetaController::~UIMetaController() = default;

// Each box takes a quarter of the row: index 1 spans 0.25 to 0.5 of its width, less 4 pixels on
// each side. The returned text must stay a direct child of its box, because BalanceOf finds the
// box as the text's parent.
ui::Text* UIMetaController::AddBalance(ui::Element* row, int index, const std::string& caption,
                                       ui::Color tint) {
    auto* box = row->Add<ui::Element>("Balance" + caption);
    box->anchorMin = {float(index) / 4.0f, 0};
    box->anchorMax = {float(index + 1) / 4.0f, 1};
    box->offsetMin = {4, 0};
    box->offsetMax = {-4, 0};
    box->color = kPanel;
    box->cornerRadius = 10;
    auto* label = AddText(box, "Caption", 13, tint, true);
    label->Place(0.5f, 0.28f, 120, 18);
    label->text = caption;
    auto* value = AddText(box, "Amount", 20, kWhite, true);
    value->Place(0.5f, 0.68f, 120, 26);
    return value;
}

void UIMetaController::BuildResourceBar(ui::Element& root) {
    auto* bar = root.Add<ui::Element>("ResourceBar");
    bar->anchorMin = {0, 0};
    bar->anchorMax = {1, 0};
    bar->offsetMin = {8, 6};
    bar->offsetMax = {-8, kResourceBarHeight};
    // The old name of the row, kept for tools that look for it.
    auto* balances = bar->Add<ui::Element>("Balances");
    balances->Stretch();
    gold = AddBalance(balances, 0, "Gold", ui::Color::Hex(0xf4c542));
    silver = AddBalance(balances, 1, "Silver", ui::Color::Hex(0xc9d1dc));
    gems = AddBalance(balances, 2, "Gems", ui::Color::Hex(0x5ee0c8));
    seasonPoints = AddBalance(balances, 3, "Season", ui::Color::Hex(0xe58cff));
}

// The icon, the slider and the dot give up raycasts so that a tap on them goes to the bar, where
// Build attaches the opening of the trophy road. Build finds the bar by the name "RatingBar".
void UIMetaController::BuildRatingBar(ui::Element& root) {
    auto* bar = root.Add<ui::Element>("RatingBar");
    bar->anchorMin = {0, 0};
    bar->anchorMax = {1, 0};
    bar->offsetMin = {12, kRatingBarTop};
    bar->offsetMax = {-12, kRatingBarTop + kRatingBarHeight};
    bar->color = kPanel;
    bar->cornerRadius = 12;
    leagueIcon = bar->Add<ui::Image>("LeagueIcon");
    leagueIcon->raycastTarget = false;
    leagueIcon->anchorMin = leagueIcon->anchorMax = {0, 0.5f};
    leagueIcon->offsetMin = {8, -22};
    leagueIcon->offsetMax = {52, 22};
    leagueIcon->color = kGold;
    leagueIcon->cornerRadius = 22;
    ratingValue = AddText(bar, "RatingValue", 20, kGold, true);
    ratingValue->anchorMin = ratingValue->anchorMax = {0, 0.5f};
    ratingValue->offsetMin = {58, -14};
    ratingValue->offsetMax = {128, 14};
    ratingSlider = bar->Add<ui::Slider>("RatingSlider");
    ratingSlider->raycastTarget = false;
    ratingSlider->anchorMin = {0, 0.5f};
    ratingSlider->anchorMax = {1, 0.5f};
    ratingSlider->offsetMin = {134, -9};
    ratingSlider->offsetMax = {-120, 9};
    ratingSlider->color = kBackground;
    auto* fill = ratingSlider->Add<ui::Element>("Fill");
    fill->color = kGold;
    nextReward = AddText(bar, "NextReward", 16, kWhite, true);
    nextReward->anchorMin = nextReward->anchorMax = {1, 0.5f};
    nextReward->offsetMin = {-114, -14};
    nextReward->offsetMax = {-6, 14};
    ratingDot = bar->Add<ui::Element>("NotificationRed");
    ratingDot->raycastTarget = false;
    ratingDot->anchorMin = ratingDot->anchorMax = {1, 0};
    ratingDot->offsetMin = {-20, 2};
    ratingDot->offsetMax = {-2, 20};
    ratingDot->color = kRed;
    ratingDot->cornerRadius = 9;
    ratingDot->SetActive(false);
}

// Makes the pages and their screens, indexed by the screen's numeric id throughout. The screens
// receive this controller while it is still being built: bars, tabs and popups do not exist yet,
// so a screen's Build must not reach for them.
void UIMetaController::BuildScreens(ui::Element& root) {
    screensArea_ = root.Add<ui::Element>("Screens");
    screensArea_->anchorMin = {0, 0};
    screensArea_->anchorMax = {1, 1};
    screensArea_->offsetMin = {0, kScreensTop};
    screensArea_->offsetMax = {0, -kTabsHeight};
    MetaScreenContext ctx{session_, battleData_, *this};
    for (int i = 0; i < qb::kMetaScreenCount; ++i) {
        const auto s = CurrentScreen(i);
        auto* p = screensArea_->Add<ui::Element>(std::string("Screen") + qb::ScreenName(s));
        pages_[size_t(i)] = p;
        screens_[size_t(i)] = MakeScreen(s, ctx, [this] { return OnlineServices(); });
        screens_[size_t(i)]->Build(*p);
        // The callbacks hold a plain pointer into screens_, so a screen must not be replaced while
        // its culling entry can still fire.
        MetaScreen* screen = screens_[size_t(i)].get();
        culling_[size_t(i)].onVisible = [screen] { screen->OnShown(); };
        culling_[size_t(i)].onHide = [screen] { screen->OnHidden(); };
    }
    auto* fight = static_cast<FightScreen*>(screens_[size_t(CurrentScreen::Fight)].get());
    // onFight is looked up at the tap, so the owner can set it after construction.
    fight->onFight = [this] {
        if (onFight) onFight();
    };
    // These fields are shortcuts to elements that belong to the fight screen's page.
    playerName = fight->playerName;
    ratingText = fight->ratingText;
    fightCount = fight->fightCount;
    fightNotice = fight->notice;
    deckCards = fight->deckCards;
    deckNames = fight->deckNames;
    deckLevels = fight->deckLevels;
    fightButton = fight->fightButton;
    PlaceScreens();
}

void UIMetaController::BuildTabs(ui::Element& root) {
    auto* bar = root.Add<ui::Element>("MainButtons");
    bar->anchorMin = {0, 1};
    bar->anchorMax = {1, 1};
    bar->offsetMin = {0, -kTabsHeight};
    bar->offsetMax = {0, 0};
    bar->color = ui::Color::Hex(0x161c28);
    bar->raycastTarget = true;
    for (int i = 0; i < qb::kMetaScreenCount; ++i) {
        const auto s = CurrentScreen(i);
        // The name is a key: OnClip matches clips to tabs by "Tab" plus the screen's name, and the
        // tutorial looks up its button by the same name.
        auto* t = AddButton(bar, std::string("Tab") + qb::ScreenName(s), qb::ScreenName(s), kTabOff, 17);
        t->anchorMin = {float(i) / qb::kMetaScreenCount, 0};
        t->anchorMax = {float(i + 1) / qb::kMetaScreenCount, 1};
        t->offsetMin = {3, 8};
        t->offsetMax = {-3, -8};
        auto* dot = t->Add<ui::Element>("NotificationRed");
        dot->anchorMin = dot->anchorMax = {1, 0};
        dot->offsetMin = {-24, 6};
        dot->offsetMax = {-6, 24};
        dot->color = kRed;
        dot->cornerRadius = 9;
        dot->SetActive(false);
        tabs_[size_t(i)] = t;
        // With no tutorial button of that name the tap switches straight away; if there is one and
        // Press returns false, the tap ends here and the screen stays.
        tabSubs_[size_t(i)] = t->onClick.Subscribe([this, s, t] {
            // A tab the tutorial waits for is pressed through its scene button.
            if (auto* b = session_.tutorial.FindButton(t->name); b && !b->Press()) return;
            nav_.SwitchTo(s);
        });
    }
    // OnClip is subscribed only after Build, so no clip has coloured the tabs yet and the starting
    // one is lit by hand.
    tabs_[size_t(CurrentScreen::Fight)]->color = kTabOn;
}

// The order of creation is the stacking order: later children of the root lie over earlier ones,
// from the background through pages, bars, tabs, popups and effects to the connection popup. A new
// layer has to be added at its proper place in this sequence.
void UIMetaController::Build() {
    ui::Element& root = canvas_.root();
    auto* bg = root.Add<ui::Element>("MetaBackground");
    bg->Stretch();
    bg->color = kBackground;
    BuildScreens(root);
    BuildResourceBar(root);
    BuildRatingBar(root);
    BuildTabs(root);

    popupLayer = root.Add<ui::Element>("Popups");
    popupLayer->Stretch();
    // The trophy road opens from the rating bar.
    trophyRoad = std::make_unique<TrophyRoadScreenManager>(popupLayer, session_);
    trophyRoad->onSwipeAllowed = [this](bool allowed) { SwipeHandler(allowed); };
    // A road reward shows itself: coins fly from its slot, a hero card pops up.
    trophyRoad->onRewardClaimed = [this](const qb::IResource& reward, const ui::Rect& at) {
        // The reward's type number is read as a currency or as a hero depending on its resource
        // type, so that type must be tested first. Rewards of other kinds show nothing here.
        if (reward.ResourceType() == qb::ResourceType::currency)
            SpawnCurrencyAnimation(qb::CurrencyType(reward.Type()), at.Center(), true, 50);
        else if (reward.ResourceType() == qb::ResourceType::cards)
            InstantiateCardPopup(qb::HeroCard(qb::Heroes(reward.Type()), reward.Amount()));
    };
    if (auto* bar = root.FindChild("RatingBar")) {
        bar->raycastTarget = true;
        bar->onPointerClick = [this](ui::PointerEventData&) { trophyRoad->Open(); };
    }
    // Below the message popup and the card popup, which a claim or a purchase in them may open.
    daily = std::make_unique<DailyViews>(*this, session_, *pages_[size_t(CurrentScreen::Fight)], popupLayer);
    message_ = std::make_unique<MessagePopupView>(*this, session_, *uiOptions_);
    message_->Build(*popupLayer);
    cardPopup_ = std::make_unique<CardPopupView>(*uiOptions_);
    cardPopup_->Build(*popupLayer);
    rateUs_ = std::make_unique<RateUsPopupView>(session_, *uiOptions_);
    rateUs_->Build(*popupLayer);
    settings_ = std::make_unique<SettingsPopupView>(session_);
    settings_->account.services = [this] { return OnlineServices(); };
    settings_->Build(*popupLayer);
    settings_->onSoundVolume = [this](float v) {
        if (onSoundVolume) onSoundVolume(v);
    };
    fightScreen()->onSettings = [this] { OpenSettingsPopup(); };

    auto* effects = root.Add<ui::CanvasGroup>("Effects");
    effects->Stretch();
    // Effects lie above the popups, so without this a flying coin or a notification could take a
    // tap meant for a button below.
    effects->blocksRaycasts = false;
    effectsLayer = effects;
    notification_ = std::make_unique<NotificationView>(session_);
    notification_->Build(*effectsLayer);
    coins_ = std::make_unique<FlyingCoins>(*this, *uiOptions_, 0x5eed);
    coins_->Build(*effectsLayer);

    progressNotice = root.Add<ui::Button>("ProgressNotice");
    progressNotice->Place(0.5f, 0, 700, 56, 0, 36);
    progressNotice->color = ui::Color::Hex(0x8a2f2f);
    progressNotice->cornerRadius = 10;
    progressNoticeText = AddText(progressNotice, "Text", 14, kWhite, true);
    progressNoticeText->Stretch();
    progressNotice->SetActive(false);
    // A tap does not hide the notice itself; it marks the requests so far as seen, and the next
    // RefreshNotice drops it. With 3 requests the mark becomes 3, so a progress request added at
    // index 3 shows again.
    noticeSub_ =
        progressNotice->onClick.Subscribe([this] { noticesSeen_ = session_.popups.requests.size(); });
    BuildConnectionPopup();
    canvas_.Layout();
}

void UIMetaController::BuildConnectionPopup() {
    ui::Element& root = canvas_.root();
    // Last child, so it covers the screen and takes every tap while it shows.
    noConnection = root.Add<ui::Element>("NoConnection");
    noConnection->Stretch();
    noConnection->color = ui::Color::Hex(0x000000, 0.6f);
    noConnection->raycastTarget = true;
    noConnection->SetActive(false);

    auto* panel = noConnection->Add<ui::Element>("NoConnectionPanel");
    panel->Place(0.5f, 0.5f, 440, 330);
    panel->color = kPanel;
    panel->cornerRadius = 18;
    panel->raycastTarget = true;
    auto* title = AddText(panel, "NoConnectionTitle", 28, kWhite, true);
    title->Place(0.5f, 0, 400, 40, 0, 44);
    title->text = "No connection";
    auto* line1 = AddText(panel, "NoConnectionText", 18, kMuted);
    line1->Place(0.5f, 0, 400, 26, 0, 96);
    line1->text = "The game cannot reach its services.";
    auto* line2 = AddText(panel, "NoConnectionText2", 18, kMuted);
    line2->Place(0.5f, 0, 400, 26, 0, 124);
    line2->text = "Your progress stays on this device.";

    retryButton = AddButton(panel, "Retry", "RETRY", kGreen, 24);
    retryButton->Place(0.5f, 0, 300, 60, 0, 190);
    retryButton->cornerRadius = 14;
    playOfflineButton = AddButton(panel, "PlayOffline", "PLAY OFFLINE", kGrey, 24);
    playOfflineButton->Place(0.5f, 0, 300, 60, 0, 270);
    playOfflineButton->cornerRadius = 14;
    // Both buttons only report to the owner. The popup stays up until ShowConnectionPopup is
    // called with `shown` false.
    retrySub_ = retryButton->onClick.Subscribe([this] {
        if (onRetry) onRetry();
    });
    offlineSub_ = playOfflineButton->onClick.Subscribe([this] {
        if (onPlayOffline) onPlayOffline();
    });
}

// Returns early when nothing differs, so it can be called repeatedly without a new layout each
// time.
void UIMetaController::ShowConnectionPopup(bool shown, bool retryVisible, bool retryInteractable) {
    if (noConnection->activeSelf() == shown && retryButton->activeSelf() == retryVisible &&
        retryButton->interactable == retryInteractable)
        return;
    noConnection->SetActive(shown);
    retryButton->SetActive(retryVisible);
    retryButton->interactable = retryInteractable;
    canvas_.Layout();
}

// Turns the navigation's clips into movement and tab colours. Only the destination of a screens
// clip is read; where a slide starts comes from slidePos_, so the <from> part has no effect.
void UIMetaController::OnClip(const std::string& target, const std::string& clip) {
    if (target == "ScreensGroup") {
        // "Screens_group_<from>_to_<to>" slides, "..._instant" jumps.
        const bool instant = clip.size() > 8 && clip.compare(clip.size() - 8, 8, "_instant") == 0;
        // "_instant" is 8 characters long; once it is cut off, the word after the last underscore
        // is the destination. Without any underscore, npos + 1 wraps to 0 and the whole text is
        // tried as a name.
        std::string body = instant ? clip.substr(0, clip.size() - 8) : clip;
        const size_t at = body.rfind('_');
        auto word = qb::ScreenFromName(body.substr(at + 1));
        if (!word) return;
        if (instant) {
            // The time is set to its end as well, so if nav_.state asks for another place the next
            // Refresh snaps there instead of easing.
            slidePos_ = slideFrom_ = float(int(*word));
            slideTime_ = kSlideSeconds;
        } else {
            // Starts from the current position, even in mid-slide, so the pages don't leap. The
            // target isn't stored, as Refresh takes it from nav_.state.
            slideFrom_ = slidePos_;
            slideTime_ = 0;
        }
        PlaceScreens();
        return;
    }
    // Any clip other than kOn turns the matching tab off; a target that names no tab is ignored.
    for (int i = 0; i < qb::kMetaScreenCount; ++i)
        if (target == std::string("Tab") + qb::ScreenName(CurrentScreen(i)))
            tabs_[size_t(i)]->color = clip == qb::MainButtons::kOn ? kTabOn : kTabOff;
}

// Sets the pages' anchors in units of the area's width, and the caller runs the layout afterwards.
// At slidePos_ 2.25, page 2 spans -0.25 to 0.75 and page 3 spans 0.75 to 1.75, so both are on,
// while page 1, at distance 1.25, is off.
void UIMetaController::PlaceScreens() {
    for (int i = 0; i < qb::kMetaScreenCount; ++i) {
        ui::Element* p = pages_[size_t(i)];
        p->anchorMin = {float(i) - slidePos_, 0};
        p->anchorMax = {float(i) + 1 - slidePos_, 1};
        // A page wholly out of view is switched off, so it neither draws nor takes the pointer.
        p->SetActive(std::fabs(float(i) - slidePos_) < 1.0f);
    }
}

// nav_.state counts from 1 and slidePos_ from 0. The exact comparison of floats works because
// Refresh assigns the target itself at the end of a slide, and small whole numbers are exact in a
// float.
bool UIMetaController::Settled() const {
    return slidePos_ == float(nav_.state - 1);
}

// The view changes hands halfway: between pages 2 and 3 it happens around slidePos_ 2.5. Pages are
// tested in index order, so on a move to a lower index the new screen's OnShown can run before the
// old one's OnHidden.
void UIMetaController::UpdateCulling() {
    // A screen is in view while its page holds the centre of the screens' area. The pages' rects
    // come from the slide, also for pages switched off out of view.
    const ui::Rect area = screensArea_->rect();
    const ui::Vec2 centre = area.Center();
    for (int i = 0; i < qb::kMetaScreenCount; ++i) {
        const ui::Rect r{area.x + (float(i) - slidePos_) * area.w, area.y, area.w, area.h};
        culling_[size_t(i)].Update(r, centre);
    }
}

// The flag set here is joined with the session's own badge, so passing false does not hide a dot
// the session still wants. Refresh applies the same rule every frame.
void UIMetaController::SetBadge(CurrentScreen s, bool shown) {
    badges_[size_t(s)] = shown;
    if (auto* dot = tabs_[size_t(s)]->FindChild("NotificationRed"))
        dot->SetActive(shown || session_.badges.HasBadge(s));
}

// Reads the dot as last drawn up, so a badge that changed in the session since then counts only
// after the next Refresh.
bool UIMetaController::Badge(CurrentScreen s) const {
    auto* dot = tabs_[size_t(s)]->FindChild("NotificationRed");
    return dot && dot->activeSelf();
}

// Gives the whole box of a balance, not its number. Currencies without a box yield null, which
// callers have to handle.
ui::Element* UIMetaController::BalanceOf(qb::CurrencyType type) {
    switch (type) {
        case qb::CurrencyType::currency_soft_core:
            return gold->parent();
        case qb::CurrencyType::currency_soft_buildings:
            return silver->parent();
        case qb::CurrencyType::currency_hard:
            return gems->parent();
        case qb::CurrencyType::seasonPoints:
            return seasonPoints->parent();
        default:
            return nullptr;
    }
}

void UIMetaController::SpawnCurrencyAnimation(qb::CurrencyType type, ui::Vec2 from, bool shouldShowResPanel,
                                              int count) {
    coins_->Spawn(type, from, shouldShowResPanel, count);
}

// The layout runs at once so the newly shown popup has its place without waiting for a later one.
void UIMetaController::InstantiateCardPopup(const qb::HeroCard& card) {
    cardPopup_->Show(card);
    canvas_.Layout();
}

void UIMetaController::OpenSettingsPopup() {
    settings_->Open();
    canvas_.Layout();
}

void UIMetaController::CloseSettingsPopup() {
    settings_->Close();
}

// ScreenFromName alone is not enough: the target must also equal the ScreenWord of the screen it
// found, so another spelling that the lookup might accept is refused.
bool IsMetaOpenTarget(const std::string& target) {
    return target == "settings" || target == "trophy-road" ||
           (qb::ScreenFromName(target) && target == qb::ScreenWord(*qb::ScreenFromName(target)));
}

// Only stores the request; OnMetaLoaded carries it out. An unknown target returns false and leaves
// an earlier request as it was, while a valid one replaces it, including its popup.
bool UIMetaController::OpenOn(const std::string& target) {
    if (!IsMetaOpenTarget(target)) return false;
    if (auto s = qb::ScreenFromName(target)) {
        openOn_ = *s;
        openPopup_.clear();
    } else {
        // Popups open over the fight screen.
        openOn_ = CurrentScreen::Fight;
        openPopup_ = target;
    }
    return true;
}

// Carries out the stored request once and resets it, so the next load without a request starts on
// the fight screen. The position is set directly, so there is no slide.
void UIMetaController::OnMetaLoaded() {
    settings_->OnMetaLoaded();
    session_.badges.Refresh();
    daily->OnMetaLoaded();
    nav_.JumpTo(openOn_);
    openOn_ = CurrentScreen::Fight;
    // Lets the guide choose its screen again after this load. That happens in a later Refresh, so
    // an unfinished guide can still move the player off the screen opened here.
    guideScreenOpened_ = false;
    if (openPopup_ == "settings") settings_->Open();
    if (openPopup_ == "trophy-road") trophyRoad->Open();
    openPopup_.clear();
    slidePos_ = slideFrom_ = float(nav_.state - 1);
    slideTime_ = kSlideSeconds;
    PlaceScreens();
    canvas_.Layout();
}

// A swipe needs a finished tutorial, an active swipe handler, no connection popup and no open
// popup. Children already marked destroyed don't count, as they may still be in the list.
bool UIMetaController::SwipesAllowed() const {
    if (!session_.tutorial.isTutorialFinished || !swipe_.active()) return false;
    if (noConnection->activeSelf()) return false;
    for (const auto& c : popupLayer->children())
        if (c->activeSelf() && !c->destroyed()) return false;
    return true;
}

// The canvas gets every pointer, but only pointer 0 can swipe, so a second finger doesn't disturb
// the gesture.
void UIMetaController::PointerDown(float x, float y, int pointerId) {
    canvas_.PointerDown({x, y}, pointerId);
    if (pointerId != 0) return;
    // An element tagged "Unswipeable" keeps its press to itself (a card being dragged, a slider).
    for (ui::Element* e = canvas_.Raycast({x, y}); e; e = e->parent())
        if (e->tag == "Unswipeable") return;
    if (SwipesAllowed()) swipe_.Press(x, y);
}

// The permission is asked again when a direction comes out, so a popup that opened after the press
// stops the swipe.
void UIMetaController::PointerMove(float x, float y, int pointerId) {
    canvas_.PointerMove({x, y}, pointerId);
    if (pointerId != 0) return;
    const qb::SwipeDirection d = swipe_.Move(x, y);
    if (d != qb::SwipeDirection::None && SwipesAllowed()) nav_.OnSwipe(d);
}

// The swipe is settled before the canvas hears of the release, so a popup opened by that release
// can't cancel a swipe already made.
void UIMetaController::PointerUp(float x, float y, int pointerId) {
    if (pointerId == 0) {
        const qb::SwipeDirection d = swipe_.Move(x, y);
        if (d != qb::SwipeDirection::None && SwipesAllowed()) nav_.OnSwipe(d);
        swipe_.Release();
    }
    canvas_.PointerUp({x, y}, pointerId);
}

void UIMetaController::RefreshBars() {
    qb::Session& s = session_;
    gold->text = Amount(s.resources.Get(qb::CurrencyType::currency_soft_core));
    silver->text = Amount(s.resources.Get(qb::CurrencyType::currency_soft_buildings));
    gems->text = Amount(s.resources.Get(qb::CurrencyType::currency_hard));
    seasonPoints->text = Amount(s.resources.Get(qb::CurrencyType::seasonPoints));

    const int rating = s.rating.Rating;
    ratingValue->text = std::to_string(rating);
    const int from = s.rating.lastClaimedRaiting;
    // Keeps the range at least one point wide, which also keeps clamp's bounds in order. With 100
    // claimed and the reward at 150, a rating of 130 fills 30 of 50 points, and 170 stops at the
    // end.
    const int to = std::max(s.rating.currentRewardRating, from + 1);
    ratingSlider->minValue = float(from);
    ratingSlider->maxValue = float(to);
    ratingSlider->SetValue(float(std::clamp(rating, from, to)));
    nextReward->text = "Next " + std::to_string(s.rating.NextRewardRatingAbove());
    const qb::League* league = s.rating.FindLeague(s.rating.GetCurrentLeague(rating));
    // A rating with no league found clears the icon's sprite.
    leagueIcon->sprite = league ? LeagueSprite(league->leagueIcon) : std::string();
}

// Picks the newest request that fits. While the last save has failed only save-failure requests
// count and noticesSeen_ is ignored, so a tap can't dismiss them; otherwise only progress requests
// from noticesSeen_ on are considered.
void UIMetaController::RefreshNotice() {
    qb::Session& s = session_;
    std::string notice;
    const auto& requests = s.popups.requests;
    for (size_t i = requests.size(); i-- > 0;) {
        const auto& r = requests[i];
        if (s.saveManager.lastSaveFailed()
                ? r.title == qb::MetaGameManager::kSaveFailedTitle
                : i >= noticesSeen_ && r.title == qb::MetaGameManager::kProgressTitle) {
            notice = r.text;
            break;
        }
    }
    // The second test is true when the visibility is wrong: shown with no text, or hidden with
    // some. Layout runs only on such a change.
    if (progressNoticeText->text != notice || progressNotice->activeSelf() == notice.empty()) {
        progressNoticeText->text = notice;
        progressNotice->SetActive(!notice.empty());
        canvas_.Layout();
    }
}

void UIMetaController::OpenTheGuidesScreen() {
    // Once the profile is in: a guide that resumes on a screen of its own (the village's steps
    // after a restart) opens there, as its steps point at that screen's elements.
    if (guideScreenOpened_ || !session_.meta.loadFinished) return;
    // Set before the other checks, so there is one attempt per load and a player who later leaves
    // the guide's screen isn't pulled back.
    guideScreenOpened_ = true;
    const auto& t = session_.tutorial;
    if (t.isTutorialFinished) return;
    const auto* step = t.FindStep(t.currentStepId);
    if (!step || step->stepSceneId != qb::StepScene::Meta) return;
    const auto screen = qb::ScreenFromName(step->metaScreenTab);  // the tutorial data's reader checked it
    if (!screen || *screen == nav_.current()) return;
    nav_.JumpTo(*screen);
    slidePos_ = slideFrom_ = float(nav_.state - 1);
    slideTime_ = kSlideSeconds;
    PlaceScreens();
    canvas_.Layout();
}

// Advances one frame. The guide's jump comes first so that currentScreen_ and the slide already
// follow it, and culling comes after the pages have moved, so OnShown and OnHidden run before the
// screens refresh.
void UIMetaController::Refresh(float dt) {
    OpenTheGuidesScreen();
    currentScreen_ = nav_.current();
    const float target = float(nav_.state - 1);
    if (slidePos_ != target) {
        // Eased from where the slide started, so a swipe during a slide carries on smoothly.
        slideTime_ = std::min(slideTime_ + std::max(dt, 0.0f), kSlideSeconds);
        const float t = slideTime_ / kSlideSeconds;
        // Fast at first, slow at the end: halfway through the time, 1 - 0.5 * 0.5 = 0.75 of the
        // way is done, so a slide from 2 to 3 stands at 2.75.
        const float eased = 1 - (1 - t) * (1 - t);
        slidePos_ = t >= 1 ? target : slideFrom_ + (target - slideFrom_) * eased;
        PlaceScreens();
        canvas_.Layout();
    }
    UpdateCulling();
    RefreshBars();
    for (auto& screen : screens_) screen->Refresh(dt);
    trophyRoad->Update(dt);
    daily->Refresh(dt);
    message_->Refresh();
    rateUs_->Refresh();
    settings_->Refresh();
    cardPopup_->Refresh(dt);
    notification_->Refresh(dt);
    coins_->Refresh(dt);
    for (int i = 0; i < qb::kMetaScreenCount; ++i) {
        auto* dot = tabs_[size_t(i)]->FindChild("NotificationRed");
        // The flag from SetBadge and the session's badge each suffice to show the dot.
        const bool shown = badges_[size_t(i)] || session_.badges.HasBadge(CurrentScreen(i));
        if (dot->activeSelf() != shown) dot->SetActive(shown);
    }
    const bool roadDot = session_.badges.HasBadge(qb::MetaButton::TrophyRoad);
    if (ratingDot->activeSelf() != roadDot) ratingDot->SetActive(roadDot);
    RefreshNotice();
    // The tabs take taps again each frame; the tutorial's view then locks those its step holds.
    for (auto* t : tabs_) t->interactable = true;
    // Has to come before Sync, which then already knows whether the connection popup covers the
    // screen.
    tutorial_->SetHeldBack(noConnection->activeSelf());
    tutorial_->Sync();
}

void UIMetaController::Draw(Painter& painter) {
    DrawUiTree(painter, canvas_, PaintMetaPicture);
}

}  // namespace frontend
