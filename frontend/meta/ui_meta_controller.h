// The meta scene on screen: the five screens side by side (shop, cards, fight, village,
// leaderboard) under the resource bar and the rating bar, the tab buttons below, and on top the
// popup layer, the progress banner, the no-connection popup and the tutorial's layer. Which
// screen shows is `MainButtons`' state; the tabs and sideways swipes change it and the screens
// slide at the frame rate. Screens refresh once a frame and hear when they come into view.
//
// Element names a test or the tutorial may look for: ResourceBar (BalanceGold, BalanceSilver,
// BalanceGems, BalanceSeason, each with its Amount), RatingBar (RatingValue, RatingSlider,
// NextReward, LeagueIcon), Screens (ScreenShop, ScreenCards, ScreenFight, ScreenVillage,
// ScreenLeaderboard), MainButtons (TabShop, TabCards, TabFight, TabVillage, TabLeaderboard, each
// with a red dot NotificationRed), Popups, ProgressNotice, NoConnection (Retry, PlayOffline).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "config/meta_ui_options.h"
#include "engine/event.h"
#include "engine/ui/ui.h"
#include "frontend/meta/daily_panels.h"
#include "frontend/meta/fight_screen.h"
#include "frontend/meta/meta_popups.h"
#include "frontend/meta/meta_screen.h"
#include "frontend/meta/settings_popup.h"
#include "frontend/meta/trophy_road_screen.h"
#include "frontend/meta/ui_culling.h"
#include "frontend/painter.h"
#include "frontend/tutorial_view.h"
#include "meta/ui/main_buttons.h"

namespace qb {
class Session;
struct BattleData;
namespace online {
class GameServices;
}
}  // namespace qb

namespace frontend {

// The names `OpenOn` takes.
bool IsMetaOpenTarget(const std::string& target);

class UIMetaController {
public:
    static constexpr int kDeckSlots = FightScreen::kDeckSlots;
    // Seconds a slide between neighbouring screens takes.
    static constexpr float kSlideSeconds = 0.3f;

    // `uiOptions` must outlive the shell (the game's meta data does); the defaults link nowhere.
    UIMetaController(qb::Session& session, const qb::BattleData& battleData, int width, int height,
                     const qb::MetaUiOptions* uiOptions = nullptr);
    ~UIMetaController();
    UIMetaController(const UIMetaController&) = delete;
    UIMetaController& operator=(const UIMetaController&) = delete;

    // The game's online services, asked whenever the leaderboard or the account settings talk
    // to the backend (none, or no answer: offline).
    std::function<qb::online::GameServices*()> onlineServices;
    qb::online::GameServices* OnlineServices() const { return onlineServices ? onlineServices() : nullptr; }

    // Once a frame: the slide moves on, every screen and both bars copy the profile's figures.
    void Refresh(float dt = 1.0f / 60.0f);
    void Draw(Painter& painter);

    // Pointer input as the window sends it: to the tree, and to the swipe detector.
    void PointerDown(float x, float y, int pointerId = 0);
    void PointerMove(float x, float y, int pointerId = 0);
    void PointerUp(float x, float y, int pointerId = 0);

    // The meta scene (re)loaded: the fight screen shows, or the screen asked for with `OpenOn`.
    void OnMetaLoaded();
    // The screen the next meta load opens on (for `play --open`); later loads open on fight.
    void OpenOn(qb::CurrentScreen screen) { openOn_ = screen; }
    // The same by name: a screen's (shop, cards, fight, village, leaderboard) or a popup's
    // (settings, trophy-road, over the fight screen). False for any other name.
    bool OpenOn(const std::string& target);

    qb::MainButtons& mainButtons() { return nav_; }
    qb::SwipeController& swipes() { return swipe_; }
    qb::CurrentScreen currentScreen() const { return currentScreen_; }
    MetaScreen* screen(qb::CurrentScreen s) { return screens_[size_t(s)].get(); }
    engine::ui::Element* page(qb::CurrentScreen s) { return pages_[size_t(s)]; }
    engine::ui::Button* tab(qb::CurrentScreen s) { return tabs_[size_t(s)]; }
    // Whether the slide has come to rest on the shown screen.
    bool Settled() const;

    // Swipes on or off (every popup and drag turns them off while open).
    void SwipeHandler(bool isActive) { swipe_.SwipeHandler(isActive); }
    // The red dot of a tab button.
    void SetBadge(qb::CurrentScreen s, bool shown);
    bool Badge(qb::CurrentScreen s) const;

    // Where popups go: above the screens and the tabs, below the banner and the tutorial.
    engine::ui::Element* popupLayer = nullptr;
    // The trophy road screen and its leagues popup, opened from the rating bar.
    std::unique_ptr<TrophyRoadScreenManager> trophyRoad;
    // The days' buttons on the fight screen and their windows (daily tasks, login track, season
    // road, daily deals).
    std::unique_ptr<DailyViews> daily;
    // Above the popups, never taking the pointer: the notice and the flying coins.
    engine::ui::Element* effectsLayer = nullptr;

    // Coins of a currency fly from `from` (screen pixels) to its balance in the bar, at most
    // `maxFlyingResCount` of them; with `shouldShowResPanel` a copy of the bar shows on top
    // while they fly. Only gems, gold, silver and season points have a place to fly to.
    void SpawnCurrencyAnimation(qb::CurrencyType type, engine::ui::Vec2 from, bool shouldShowResPanel,
                                int count);
    // The single-card reward popup.
    void InstantiateCardPopup(const qb::HeroCard& card);
    // The balance box of a currency in the bar, or none.
    engine::ui::Element* BalanceOf(qb::CurrencyType type);
    const qb::MetaUiOptions& uiOptions() const { return *uiOptions_; }

    MessagePopupView& messagePopup() { return *message_; }
    NotificationView& notification() { return *notification_; }
    FlyingCoins& flyingCoins() { return *coins_; }
    CardPopupView& cardPopup() { return *cardPopup_; }
    RateUsPopupView& rateUs() { return *rateUs_; }
    SettingsPopupView& settings() { return *settings_; }
    FightScreen* fightScreen() {
        return static_cast<FightScreen*>(screens_[size_t(qb::CurrentScreen::Fight)].get());
    }
    // The settings popup (the fight screen's settings button); closing it saves the profile.
    void OpenSettingsPopup();
    void CloseSettingsPopup();
    // The sound effects' volume (0..1) changed in the settings.
    std::function<void(float)> onSoundVolume;

    // The fight button; see FightScreen.
    std::function<void()> onFight;

    engine::ui::Canvas& canvas() { return canvas_; }

    // The no-connection popup over the whole screen: shown while the connection watchdog says
    // so, with its retry only while `retryVisible` (a network is there to retry on) and taking
    // taps only while `retryInteractable`. "PLAY OFFLINE" dismisses it.
    void ShowConnectionPopup(bool shown, bool retryVisible, bool retryInteractable);
    std::function<void()> onRetry, onPlayOffline;
    engine::ui::Element* noConnection = nullptr;
    engine::ui::Button* retryButton = nullptr;
    engine::ui::Button* playOfflineButton = nullptr;

    // The bars.
    engine::ui::Text *gold = nullptr, *silver = nullptr, *gems = nullptr, *seasonPoints = nullptr;
    engine::ui::Text* ratingValue = nullptr;
    engine::ui::Slider* ratingSlider = nullptr;
    engine::ui::Text* nextReward = nullptr;
    // The rating bar's red dot: a trophy road reward waits.
    engine::ui::Element* ratingDot = nullptr;
    engine::ui::Image* leagueIcon = nullptr;
    // The fight screen's elements.
    engine::ui::Text* playerName = nullptr;
    engine::ui::Text* ratingText = nullptr;
    engine::ui::Text* fightCount = nullptr;
    engine::ui::Text* fightNotice = nullptr;  // "Checking the day…", or the last battle counted lost
    std::array<engine::ui::Element*, kDeckSlots> deckCards{};
    std::array<engine::ui::Text*, kDeckSlots> deckNames{}, deckLevels{};
    engine::ui::Button* fightButton = nullptr;
    // A banner over the top of the screen about the player's progress: while the last save
    // failed, that it could not be saved; else the latest word about a copy kept aside, until
    // tapped. It takes taps on itself only.
    engine::ui::Button* progressNotice = nullptr;
    engine::ui::Text* progressNoticeText = nullptr;
    // The tutorial's layer over the screen.
    TutorialView* tutorial() { return tutorial_.get(); }

private:
    void Build();
    void BuildResourceBar(engine::ui::Element& root);
    void BuildRatingBar(engine::ui::Element& root);
    void BuildScreens(engine::ui::Element& root);
    void BuildTabs(engine::ui::Element& root);
    void BuildConnectionPopup();
    void OnClip(const std::string& target, const std::string& clip);
    void PlaceScreens();
    void UpdateCulling();
    void RefreshBars();
    void RefreshNotice();
    bool SwipesAllowed() const;
    engine::ui::Text* AddBalance(engine::ui::Element* row, int index, const std::string& caption,
                                 engine::ui::Color tint);

    qb::Session& session_;
    const qb::BattleData& battleData_;
    const qb::MetaUiOptions* uiOptions_;
    engine::ui::Canvas canvas_;
    std::unique_ptr<MessagePopupView> message_;
    std::unique_ptr<NotificationView> notification_;
    std::unique_ptr<FlyingCoins> coins_;
    std::unique_ptr<CardPopupView> cardPopup_;
    std::unique_ptr<RateUsPopupView> rateUs_;
    std::unique_ptr<SettingsPopupView> settings_;
    qb::MainButtons& nav_;  // the session's: the autoplay moves the same screens
    qb::SwipeController swipe_;
    qb::CurrentScreen currentScreen_ = qb::CurrentScreen::Fight;
    qb::CurrentScreen openOn_ = qb::CurrentScreen::Fight;
    // Whether this visit has opened the screen of the step the guide resumed at.
    bool guideScreenOpened_ = false;
    void OpenTheGuidesScreen();
    std::string openPopup_;  // "settings" or "trophy-road" at the next meta load
    std::array<std::unique_ptr<MetaScreen>, qb::kMetaScreenCount> screens_;
    std::array<engine::ui::Element*, qb::kMetaScreenCount> pages_{};
    std::array<engine::ui::Button*, qb::kMetaScreenCount> tabs_{};
    std::array<UICulling, qb::kMetaScreenCount> culling_{};
    std::array<bool, qb::kMetaScreenCount> badges_{};  // dots set by hand
    engine::ui::Element* screensArea_ = nullptr;
    // The slide: the screen index at the left edge of the view, moving toward the shown one.
    float slidePos_ = 2, slideFrom_ = 2, slideTime_ = 0;
    engine::Subscription clipSub_, retrySub_, offlineSub_, noticeSub_;
    std::array<engine::Subscription, qb::kMetaScreenCount> tabSubs_;
    size_t noticesSeen_ = 0;  // popup requests the player tapped away
    std::unique_ptr<TutorialView> tutorial_;
};

}  // namespace frontend
