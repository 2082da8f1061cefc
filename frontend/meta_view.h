// The screen between battles, kept small: who the player is (name, rating, league), the four
// balances, the fights so far, the deck with its card levels and the FIGHT button. It reads the
// session and presses nothing but the fight button, whose meaning belongs to whoever runs the
// scenes; the village, the shop and the collection screens are not here.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/event.h"
#include "engine/ui/ui.h"
#include "frontend/painter.h"
#include "frontend/tutorial_view.h"

namespace qb {
class Session;
struct BattleData;
}  // namespace qb

namespace frontend {

class MetaView {
public:
    static constexpr int kDeckSlots = 5;

    MetaView(qb::Session& session, const qb::BattleData& battleData, int width, int height);
    MetaView(const MetaView&) = delete;
    MetaView& operator=(const MetaView&) = delete;

    // Once a frame: copies the profile's figures into the tree.
    void Refresh();
    void Draw(Painter& painter);

    // The fight button; it only reacts once the meta scene has loaded the profile and no load
    // is running, since the figures shown before that are not the player's yet.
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

    // The tree, for the window and for tests.
    engine::ui::Text* playerName = nullptr;
    engine::ui::Text* ratingText = nullptr;  // "Rating 120  ·  Straw League"
    engine::ui::Text *gold = nullptr, *silver = nullptr, *gems = nullptr, *seasonPoints = nullptr;
    engine::ui::Text* fightCount = nullptr;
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
    void BuildConnectionPopup();
    engine::ui::Text* AddBalance(engine::ui::Element* row, int index, const std::string& caption,
                                 engine::ui::Color tint);

    qb::Session& session_;
    const qb::BattleData& battleData_;
    engine::ui::Canvas canvas_;
    engine::Subscription fightSub_, retrySub_, offlineSub_, noticeSub_;
    size_t noticesSeen_ = 0;  // popup requests the player tapped away
    std::unique_ptr<TutorialView> tutorial_;
};

// The loading screen: a plain background, the game's name and the bar with its figure.
class LoadingView {
public:
    LoadingView(int width, int height);
    void Refresh(float progress);
    void Draw(Painter& painter);
    engine::ui::Canvas& canvas() { return canvas_; }

    // The no-connection popup over the whole screen: shown while the connection watchdog says
    // so, with its retry only while `retryVisible` (a network is there to retry on) and taking
    // taps only while `retryInteractable`. "PLAY OFFLINE" dismisses it.
    void ShowConnectionPopup(bool shown, bool retryVisible, bool retryInteractable);
    std::function<void()> onRetry, onPlayOffline;
    engine::ui::Element* noConnection = nullptr;
    engine::ui::Button* retryButton = nullptr;
    engine::ui::Button* playOfflineButton = nullptr;
    engine::ui::Slider* bar = nullptr;
    engine::ui::Text* figure = nullptr;  // "Loading 45%"

private:
    engine::ui::Canvas canvas_;
};

}  // namespace frontend
