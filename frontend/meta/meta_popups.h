// The shell's own popups and effects: the message popup of `qb::PopupSystem` with its seven
// action buttons, the floating notice, the flying coins, the single-card reward popup and the
// rate prompt. Each builds its elements once and follows the game's state once a frame.
//
// Element names: MessagePopup (MessagePanel, PopupTitle, PopupLine0..7, PopupButton1..7 with
// Gift on button 7, PopupClose), Notification (NotificationText), FlyingCoin (each coin),
// ResourceBarCopy, CardPopup (CardPopupHero, CardPopupAmount, CardPopupHint), RateUsPopup
// (RateButton, LaterButton).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/meta_ui_options.h"
#include "engine/event.h"
#include "engine/random.h"
#include "engine/ui/ui.h"
#include "meta/resources/resources.h"
#include "meta/ui/button_with_reward.h"
#include "meta/ui/popup_system.h"
#include "meta/ui/to_web_site.h"

namespace qb {
class Session;
}

namespace frontend {

class UIMetaController;

class MessagePopupView {
public:
    static constexpr int kLines = 8;
    MessagePopupView(UIMetaController& shell, qb::Session& session, const qb::MetaUiOptions& options);
    void Build(engine::ui::Element& layer);
    // Shows the popup system's popup, or hides the window when none is shown.
    void Refresh();

    engine::ui::Element* window = nullptr;
    engine::ui::Text* title = nullptr;
    std::array<engine::ui::Text*, kLines> lines{};
    std::array<engine::ui::Button*, qb::kPopupButtonCodes> buttons{};  // code 1 at index 0
    engine::ui::Button* close = nullptr;
    engine::ui::Element* gift = nullptr;  // on the subscribe button
    engine::ui::Button* Button(qb::PopupButton code) { return buttons[size_t(int(code) - 1)]; }
    // Where the web-site (6) and subscribe (7) buttons lead.
    qb::ToWebSite webSite, social;
    qb::ButtonWithReward reward;

private:
    void Show(const qb::PopupRequest& request);
    void Press(qb::PopupButton code);
    UIMetaController& shell_;
    qb::Session& session_;
    const qb::PopupRequest* shown_ = nullptr;
    size_t shownIndex_ = 0;
    std::array<engine::Subscription, qb::kPopupButtonCodes> subs_;
    engine::Subscription closeSub_;
};

// The floating notice ("Not Enough Gold", ...): rises from its place and fades.
class NotificationView {
public:
    static constexpr float kSeconds = 1.6f;
    explicit NotificationView(qb::Session& session) : session_(session) {}
    void Build(engine::ui::Element& layer);
    void Refresh(float dt);
    engine::ui::CanvasGroup* notice = nullptr;
    engine::ui::Text* text = nullptr;
    engine::ui::Text* text2 = nullptr;

private:
    qb::Session& session_;
    size_t seen_ = 0;
    float age_ = kSeconds;
    engine::ui::Vec2 from_{};
};

// Coins flying from a point to their balance in the resource bar, at most `maxFlyingResCount`
// per animation, with a copy of the bar on top while they fly when asked for.
class FlyingCoins {
public:
    FlyingCoins(UIMetaController& shell, const qb::MetaUiOptions& options, uint64_t seed)
        : shell_(shell), options_(options), random_(seed) {}
    void Build(engine::ui::Element& layer);
    void Spawn(qb::CurrencyType type, engine::ui::Vec2 from, bool shouldShowResPanel, int count);
    void Refresh(float dt);

    size_t Flying() const { return coins_.size() + pending_.size(); }
    int arrived = 0;  // coins that reached the bar, over the animation's life
    engine::ui::Element* barCopy = nullptr;
    std::function<void(bool gem)> onCoinSound;

private:
    struct Coin {
        engine::ui::Element* e;
        engine::ui::Vec2 start, target;
        float sway, t;
        bool gem;
        int number;  // 1.. within its animation
        bool last;   // the last coin of an animation that shows the bar copy
    };
    struct Pending {
        float delay;
        Coin coin;
    };
    UIMetaController& shell_;
    const qb::MetaUiOptions& options_;
    engine::Random random_;
    engine::ui::Element* layer_ = nullptr;
    std::vector<Coin> coins_;
    std::vector<Pending> pending_;
    float barCopyFade_ = -1;  // seconds left of the bar copy's disappearing, or -1
};

// A hero card won: shown until tapped, and a tap counts only after `pauseBeforeNewItem` seconds.
class CardPopupView {
public:
    CardPopupView(const qb::MetaUiOptions& options) : options_(options) {}
    void Build(engine::ui::Element& layer);
    void Show(const qb::HeroCard& card);
    void Refresh(float dt);
    engine::ui::Button* window = nullptr;
    engine::ui::Text *hero = nullptr, *amount = nullptr, *hint = nullptr;

private:
    const qb::MetaUiOptions& options_;
    float shownFor_ = 0;
    engine::Subscription tapSub_;
};

// "Enjoying the game?": RATE opens the store page, LATER asks again after the cool-down.
class RateUsPopupView {
public:
    RateUsPopupView(qb::Session& session, const qb::MetaUiOptions& options);
    void Build(engine::ui::Element& layer);
    void Refresh();
    void Rate();
    void Later();
    engine::ui::Element* window = nullptr;
    engine::ui::Button *rateButton = nullptr, *laterButton = nullptr;
    qb::ToWebSite store;

private:
    qb::Session& session_;
    int seen_ = 0;
    engine::Subscription rateSub_, laterSub_;
};

}  // namespace frontend
