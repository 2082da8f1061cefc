// The days on screen: a row of buttons on the fight screen (daily tasks, the login track, the
// season road and the daily deals, each with its red dot, and the countdown to the next day
// under them), and the windows they open over the meta screens. Every window takes the whole
// screen while it shows, so the screens' swipe stays off, and closes with its Close button.
// A claim goes to the same operation the autoplay uses, then the profile is saved and the dots
// are asked again; coins fly from the tapped cell to their balance, won cards show their popup.
//
// Element names a test may look for: DailyButtons (DailyTasksButton, DailyLoginButton,
// SeasonRoadButton, DailyDealsButton, each with NotificationRed; DailyDealsButton also with
// FreeBadge), DayCountdown;
// DailyTasksPanel (DailyTasksTimer, DailyTask<uid> with Description, Progress, ProgressText,
// RewardText, MainTask and its button ClaimTask<uid>, WaitingForTasks, DailyTasksClose);
// DailyLoginPopup (DailyLoginTimer, LoginDay1..7 with Day, RewardText, AvailableMark, ClaimMark,
// NextDay, Tint; DailyLoginClose);
// DailyDealsPanel (DealsCountdown, FreeDailyOffer<i> with Title, Quantity, FreeBadge, Taken and
// its button TakeFreeDeal<i>; DailyOffer<i> with Title, Quantity, Cost, CostCurrency,
// CardProgress (its Fill), CardCounter, Upgradeable, Purchased and its button BuyDeal<i>;
// DailyDealsClose); the season road's names are in season_road_screen.h.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/ui/ui.h"

namespace qb {
class Session;
class IResource;
}  // namespace qb

namespace frontend {

class UIMetaController;
class SeasonRoadScreen;

// A window over the meta screens: a dimmer that takes every tap, a panel with its title, and a
// close button at the panel's top right.
struct DailyWindow {
    engine::ui::Element* root = nullptr;
    engine::ui::Element* panel = nullptr;
    engine::ui::Text* title = nullptr;
    engine::ui::Button* close = nullptr;
};
DailyWindow BuildDailyWindow(engine::ui::Element* layer, const std::string& name, const std::string& title,
                             float width, float height);

// What a claimed reward shows: coins flying from `from` to their balance, or the card popup.
void ShowClaimedReward(UIMetaController& shell, const qb::IResource& reward, const engine::ui::Rect& from);

class DailyTasksPanel {
public:
    DailyTasksPanel(UIMetaController& shell, qb::Session& session, engine::ui::Element* layer);
    void Open();
    void Close();
    bool IsOpen() const { return window.root->activeSelf(); }
    void Refresh();
    // The claim button of task `uid`.
    void TapClaim(int uid);

    DailyWindow window;
    engine::ui::Text* timer = nullptr;
    engine::ui::Text* waitingForTasks = nullptr;

private:
    struct Row {
        int uid = 0;
        engine::ui::Element* row = nullptr;
        engine::ui::Text *description = nullptr, *progressText = nullptr, *rewardText = nullptr;
        engine::ui::Slider* progress = nullptr;
        engine::ui::Button* claim = nullptr;
    };
    Row& RowFor(int uid);
    UIMetaController& shell_;
    qb::Session& session_;
    engine::ui::Element* list_ = nullptr;
    std::vector<Row> rows_;
    std::vector<engine::Subscription> subs_;
};

class DailyLoginPopup {
public:
    static constexpr int kDays = 7;
    DailyLoginPopup(UIMetaController& shell, qb::Session& session, engine::ui::Element* layer);
    void Open();
    void Close();
    bool IsOpen() const { return window.root->activeSelf(); }
    void Refresh();
    void TapDay(int day);

    DailyWindow window;
    engine::ui::Text* timer = nullptr;
    std::array<engine::ui::Button*, kDays> days{};

private:
    UIMetaController& shell_;
    qb::Session& session_;
    std::vector<engine::Subscription> subs_;
};

class DailyDealsPanel {
public:
    DailyDealsPanel(UIMetaController& shell, qb::Session& session, engine::ui::Element* layer);
    void Open();
    void Close();
    bool IsOpen() const { return window.root->activeSelf(); }
    void Refresh();
    void TapFree(size_t index);
    void TapBuy(size_t index);

    DailyWindow window;
    engine::ui::Text* countdown = nullptr;

private:
    // The offer views belong to one deals day: a new day builds them again.
    void Rebuild();
    UIMetaController& shell_;
    qb::Session& session_;
    engine::ui::Element* offers_ = nullptr;
    int64_t builtFor_ = -1;
    size_t builtFree_ = 0, builtOffers_ = 0;
    std::vector<engine::Subscription> subs_;
};

// The buttons on the fight screen and the windows behind them; the shell refreshes it once a
// frame and tells it when the meta scene has loaded.
class DailyViews {
public:
    DailyViews(UIMetaController& shell, qb::Session& session, engine::ui::Element& fightPage,
               engine::ui::Element* layer);
    ~DailyViews();
    void Refresh(float dt);
    // A new login day found at this start opens the login track by itself.
    void OnMetaLoaded();

    engine::ui::Element* buttons = nullptr;
    engine::ui::Button *tasksButton = nullptr, *loginButton = nullptr, *seasonButton = nullptr,
                       *dealsButton = nullptr;
    engine::ui::Element* freeBadge = nullptr;
    engine::ui::Text* dayCountdown = nullptr;

    std::unique_ptr<DailyTasksPanel> tasks;
    std::unique_ptr<DailyLoginPopup> login;
    std::unique_ptr<SeasonRoadScreen> season;
    std::unique_ptr<DailyDealsPanel> deals;

private:
    void PlaceButtons();
    UIMetaController& shell_;
    qb::Session& session_;
    std::vector<engine::Subscription> subs_;
};

}  // namespace frontend
