/*
 * Builds and runs the views that lie over the meta screens: the message popup, the floating
 * notice, the flying coins, the card reward and the rate prompt. Build comes first for each view,
 * as the other methods use what it sets up. The message popup, the notice and the rate prompt poll
 * the session in Refresh and open when its request, list or counter has changed, while the coins
 * and the card are started by direct calls to Spawn and Show. Button presses go back to the
 * session or the shell.
 */
#include "frontend/meta/meta_popups.h"

#include <algorithm>
#include <cmath>

#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {

// Ordered by button code. Codes start at 1, so code c has its caption at c - 1.
constexpr const char* kButtonCaptions[qb::kPopupButtonCodes] = {"GEMS", "GOLD",    "SILVER",   "CHESTS",
                                                                "OK",   "WEBSITE", "SUBSCRIBE"};

// A full-screen dimmer that takes every press, with a centred panel.
ui::Element* AddModal(ui::Element& layer, const std::string& name, const std::string& panelName, float w,
                      float h) {
    // The dimmer is returned, not the panel, because switching it on or off takes the whole popup
    // with it. Callers find the panel by its name. It starts hidden.
    auto* dim = layer.Add<ui::Element>(name);
    dim->Stretch();
    dim->color = ui::Color::Hex(0x000000, 0.55f);
    dim->raycastTarget = true;
    dim->SetActive(false);
    auto* panel = dim->Add<ui::Element>(panelName);
    panel->Place(0.5f, 0.5f, w, h);
    panel->color = kPanel;
    panel->cornerRadius = 18;
    panel->raycastTarget = true;
    return dim;
}

}  // namespace

// ---- the message popup ----

MessagePopupView::MessagePopupView(UIMetaController& shell, qb::Session& session,
                                   const qb::MetaUiOptions& options)
    : webSite(options, session.openLink),
      social(options, session.openLink),
      reward(session.resources, options),
      shell_(shell),
      session_(session) {}

void MessagePopupView::Build(ui::Element& layer) {
    window = AddModal(layer, "MessagePopup", "MessagePanel", 480, 470);
    ui::Element* panel = window->FindChild("MessagePanel");
    title = AddText(panel, "PopupTitle", 28, kGold, true);
    title->Place(0.5f, 0, 440, 40, 0, 42);
    for (int i = 0; i < kLines; ++i) {
        lines[size_t(i)] = AddText(panel, "PopupLine" + std::to_string(i), 18, kWhite);
        lines[size_t(i)]->Place(0.5f, 0, 440, 26, 0, 90 + 28.0f * float(i));
    }
    // All the buttons share one place at the bottom of the panel. Show leaves active only the one
    // whose code the request names.
    for (int code = 1; code <= qb::kPopupButtonCodes; ++code) {
        auto* b = AddButton(panel, "PopupButton" + std::to_string(code), kButtonCaptions[code - 1],
                            code == 5 ? kGreen : ui::Color::Hex(0x4c6bb3), 22);
        b->Place(0.5f, 1, 280, 60, 0, -50);
        b->SetActive(false);
        buttons[size_t(code - 1)] = b;
        // The code is captured by value, since the loop variable is gone by the time of a press.
        // The subscription is kept in subs_ beside its button.
        subs_[size_t(code - 1)] = b->onClick.Subscribe([this, code] { Press(qb::PopupButton(code)); });
    }
    // A child of the subscribe button, so it is hidden along with it. The offsets make a 36 by 36
    // badge that sticks out 6 to the right and 14 above the button's corner.
    gift = Button(qb::PopupButton::Subscribe)->Add<ui::Element>("Gift");
    gift->anchorMin = gift->anchorMax = {1, 0};
    gift->offsetMin = {-30, -14};
    gift->offsetMax = {6, 22};
    gift->color = kRed;
    gift->cornerRadius = 8;
    auto* giftMark = AddText(gift, "GiftMark", 16, kWhite, true, "+");
    giftMark->Stretch();
    close = AddButton(panel, "PopupClose", "X", kGrey, 20);
    close->anchorMin = close->anchorMax = {1, 0};
    close->offsetMin = {-52, 10};
    close->offsetMax = {-10, 52};
    // Only the session is told. The window itself is hidden by Refresh once the session has no
    // request to show, so a waiting request can take its place without the window closing.
    closeSub_ = close->onClick.Subscribe([this] { session_.popups.PopUpClose(false); });
}

void MessagePopupView::Show(const qb::PopupRequest& r) {
    title->text = r.title;
    // Text that wraps to more than kLines lines is cut. Lines without text are emptied, or the
    // previous request's words would remain.
    const auto wrapped = WrapLines(r.text, 40);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i]->text = i < wrapped.size() ? wrapped[i] : std::string();
    for (int code = 1; code <= qb::kPopupButtonCodes; ++code)
        buttons[size_t(code - 1)]->SetActive(int(r.button) == code);
    // The link buttons point at their pages; the subscribe button is also a reward button.
    webSite.GetLink(qb::Site::vwk_home);
    social.GetLink(qb::Site::facebook);
    // The reward button is set up only for a subscribe request that names a reward type.
    if (r.button == qb::PopupButton::Subscribe && r.rewardButtonType) reward.Init(*r.rewardButtonType);
    // The button and the type are checked first, because reward.gift may still hold the answer for
    // an earlier request.
    gift->SetActive(r.button == qb::PopupButton::Subscribe && r.rewardButtonType && reward.gift);
}

void MessagePopupView::Refresh() {
    const qb::PopupRequest* r = session_.popups.shown();
    // The number of requests is compared as well as the pointer, since a new request may sit at
    // the same address as the last one and would otherwise go unnoticed.
    const size_t index = session_.popups.requests.size();
    // The window check reopens the popup if it was hidden while its request is still the one
    // shown.
    if (r && (r != shown_ || index != shownIndex_ || !window->activeSelf())) {
        Show(*r);
        window->SetActive(true);
    } else if (!r && window->activeSelf()) {
        window->SetActive(false);
    }
    // Kept only for the comparison in the next frame; the old pointer is not read through here, as
    // its request may be gone by then.
    shown_ = r;
    shownIndex_ = index;
}

void MessagePopupView::Press(qb::PopupButton code) {
    switch (code) {
        case qb::PopupButton::GemsShop:
        case qb::PopupButton::GoldShop:
        case qb::PopupButton::SilverShop:
        case qb::PopupButton::ChestShop:
            // Everything these buttons point at is sold in the shop.
            session_.popups.PopUpClose(true);
            // The request is closed before the switch to the shop. These buttons close with true,
            // while OK and the X close with false.
            shell_.mainButtons().SwitchOnShop();
            return;
        case qb::PopupButton::Ok:
            session_.popups.PopUpClose(false);
            return;
        case qb::PopupButton::WebSite:
            (void)webSite.GoToTheSite();
            // There is no close call here, nor for the subscribe button, so the request stays
            // until the player closes it.
            return;
        case qb::PopupButton::Subscribe: {
            // The coins fly only if this click paid and the reward is a currency. They start at
            // the middle of the button just pressed.
            const bool paid = reward.GetRewardByClick();
            if (paid && reward.resource && reward.resource->ResourceType() == qb::ResourceType::currency)
                shell_.SpawnCurrencyAnimation(qb::CurrencyType(reward.resource->Type()),
                                              Button(code)->rect().Center(), true, 50);
            // Read again after the click, because taking the reward may have changed whether a
            // gift is still offered.
            gift->SetActive(reward.gift);
            (void)social.GoToTheSite();
            return;
        }
        case qb::PopupButton::None:
            return;
    }
}

// ---- the floating notice ----

void NotificationView::Build(ui::Element& layer) {
    // A canvas group lets one alpha fade the panel and both texts together. With raycasts off,
    // taps go through to the screen below.
    notice = layer.Add<ui::CanvasGroup>("Notification");
    notice->blocksRaycasts = false;
    notice->Place(0, 0, 340, 70);
    notice->color = ui::Color::Hex(0x8a2f2f, 0.92f);
    notice->cornerRadius = 14;
    text = AddText(notice, "NotificationText", 22, kWhite, true);
    text->Place(0.5f, 0.3f, 330, 28);
    text2 = AddText(notice, "NotificationText2", 22, kWhite, true);
    text2->Place(0.5f, 0.72f, 330, 28);
    notice->SetActive(false);
}

void NotificationView::Refresh(float dt) {
    const auto& list = session_.popups.notifications;
    // Only the list's growth is watched. If several notices arrive between two frames, just the
    // last is shown, and a new one replaces a notice still in flight and restarts its time.
    if (list.size() > seen_) {
        seen_ = list.size();
        // There is room for two lines of the wrapped text; the rest is dropped.
        const auto lines = WrapLines(qb::NotificationText(list.back()), 40);
        text->text = lines.empty() ? "" : lines[0];
        text2->text = lines.size() > 1 ? lines[1] : "";
        // Rises from where it was raised, else from its home over the middle of the screen.
        const auto& pos = session_.popups.notificationPositions.back();
        ui::Canvas* c = notice->canvas();
        // The size used when the notice has no canvas.
        const float w = c ? c->width() : 720, h = c ? c->height() : 1280;
        from_ = pos ? ui::Vec2{pos->first, pos->second} : ui::Vec2{w * 0.5f, h * 0.42f};
        // 170 is half the notice's width of 340, so it stays inside the sides: on a canvas 720
        // wide x lies between 170 and 550. The inner max keeps the upper bound from falling below
        // the lower one on a canvas narrower than 340, which std::clamp does not allow.
        from_.x = std::clamp(from_.x, 170.0f, std::max(170.0f, w - 170));
        age_ = 0;
        notice->SetActive(true);
    }
    if (!notice->activeSelf()) return;
    age_ += dt;
    if (age_ >= kSeconds) {
        notice->SetActive(false);
        return;
    }
    // t goes from 0 to 1 over kSeconds. The notice rises 80 in that time and stays opaque until
    // 0.7, then fades evenly: at 0.85 its alpha is 0.5.
    const float t = age_ / kSeconds;
    notice->SetScreenCenter({from_.x, from_.y - 80 * t});
    notice->alpha = t < 0.7f ? 1 : 1 - (t - 0.7f) / 0.3f;
}

// ---- the flying coins ----

void FlyingCoins::Build(ui::Element& layer) {
    layer_ = &layer;
}

void FlyingCoins::Spawn(qb::CurrencyType type, ui::Vec2 from, bool shouldShowResPanel, int count) {
    ui::Element* balance = shell_.BalanceOf(type);
    if (!balance || count <= 0) return;  // only the bar's currencies fly
    // While a copy exists, further spawns share it and its figures aren't taken again.
    if (shouldShowResPanel && !barCopy) {
        // A copy of the bar over every popup, with the figures it shows now.
        barCopy = layer_->Add<ui::Element>("ResourceBarCopy");
        ui::Element* bar = shell_.canvas().root().FindChild("ResourceBar");
        const ui::Rect r = bar->rect();
        barCopy->anchorMin = barCopy->anchorMax = {0, 0};
        // The bar's rectangle is used as offsets from the layer's top left corner, so the copy
        // covers the bar only if the layer starts where the canvas does.
        barCopy->offsetMin = {r.x, r.y};
        barCopy->offsetMax = {r.x + r.w, r.y + r.h};
        barCopy->color = ui::Color::Hex(0x161c28, 0.9f);
        barCopy->cornerRadius = 10;
        for (qb::CurrencyType c :
             {qb::CurrencyType::currency_soft_core, qb::CurrencyType::currency_soft_buildings,
              qb::CurrencyType::currency_hard, qb::CurrencyType::seasonPoints}) {
            ui::Element* b = shell_.BalanceOf(c);
            auto* t = AddText(barCopy, b->name, 20, kWhite, true);
            const ui::Rect br = b->rect();
            t->anchorMin = t->anchorMax = {0, 0};
            // Balances are placed relative to the bar: one at x 200 in a bar at x 20 gets the
            // offset 180.
            t->offsetMin = {br.x - r.x, br.y - r.y};
            t->offsetMax = {br.x - r.x + br.w, br.y - r.y + br.h};
            // The cast gives null if there is no such child or it isn't a text, and the copied
            // figure then stays blank.
            if (auto* amount = dynamic_cast<ui::Text*>(b->FindChild("Amount"))) t->text = amount->text;
        }
        // A negative value means that no removal is under way. Refresh counts down only from 0 or
        // above.
        barCopyFade_ = -1;
        shell_.canvas().Layout();
    }
    // The count is only for show and is capped by the options.
    const int n = std::min(count, options_.maxFlyingResCount);
    const ui::Vec2 target = balance->rect().Center();
    for (int i = 1; i <= n; ++i) {
        Coin c{};
        // Coins start scattered up to 100 to either side of the point and up to 100 below it.
        c.start = {from.x + random_.Range(-100.0f, 100.0f), from.y + random_.Range(0.0f, 100.0f)};
        c.target = target;
        c.sway = random_.Range(-50.0f, 50.0f);
        c.gem = type == qb::CurrencyType::currency_hard;
        c.number = i;
        // Marks the coin whose arrival sends the bar's copy away. Without the copy asked for, no
        // coin is marked.
        c.last = shouldShowResPanel && i == n;
        // Starts are 0.01 seconds apart: coin 1 leaves at once and coin 11 after 0.1 seconds. The
        // element is made only when the delay has run out.
        pending_.push_back({0.01f * float(i - 1), c});
    }
}

void FlyingCoins::Refresh(float dt) {
    for (auto& p : pending_) p.delay -= dt;
    // Erasing returns the next entry, so the iterator moves on by itself only when the coin is
    // still waiting.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->delay > 0) {
            ++it;
            continue;
        }
        Coin c = it->coin;
        c.e = layer_->Add<ui::Element>("FlyingCoin");
        c.e->Place(0, 0, 26, 26);
        c.e->color = c.gem ? ui::Color::Hex(0x5ee0c8) : ui::Color::Hex(0xf4c542);
        c.e->cornerRadius = 13;
        c.e->SetScreenCenter(c.start);
        c.t = 0;
        coins_.push_back(c);
        it = pending_.erase(it);
    }
    bool lastArrived = false;
    for (auto it = coins_.begin(); it != coins_.end();) {
        Coin& c = *it;
        c.t += dt;
        // The flight takes one second. Beyond that k stays at 1, so a long frame can't carry a
        // coin past its target.
        const float k = std::clamp(c.t, 0.0f, 1.0f);
        // The sideways swing is zero at both ends and largest halfway: a sway of 50 adds 50 to x
        // at k = 0.5 and nothing on arrival.
        const float curve = std::sin(3.14159265f * k);
        const ui::Vec2 p{c.start.x + (c.target.x - c.start.x) * k + c.sway * curve,
                         c.start.y + (c.target.y - c.start.y) * k};
        const float dx = p.x - c.target.x, dy = p.y - c.target.y;
        // Compares the squared distance, so a coin is home within 1 unit. At k = 1 the path ends
        // on the target, so a coin that hasn't arrived sooner does so then.
        if (dx * dx + dy * dy <= 1.0f) {
            ++arrived;
            if (onCoinSound) onCoinSound(c.gem);
            // Read before the erase below, which ends the life of the coin that c refers to.
            lastArrived = lastArrived || c.last;
            c.e->Destroy();
            it = coins_.erase(it);
            continue;
        }
        c.e->SetScreenCenter(p);
        ++it;
    }
    // The copy of the bar goes once the last coin of its animation is home.
    if (lastArrived && barCopy) barCopyFade_ = 0.3f;
    // Counts down 0.3 seconds after the marked coin is home, then removes the copy. Clearing the
    // pointer lets the next Spawn build a new one with current figures.
    if (barCopyFade_ >= 0 && barCopy) {
        barCopyFade_ -= dt;
        if (barCopyFade_ < 0) {
            barCopy->Destroy();
            barCopy = nullptr;
        }
    }
}

// ---- the single-card reward ----

void CardPopupView::Build(ui::Element& layer) {
    // The window itself is a button over the whole layer, so a tap anywhere can dismiss the card.
    window = layer.Add<ui::Button>("CardPopup");
    window->Stretch();
    window->color = ui::Color::Hex(0x000000, 0.6f);
    window->SetActive(false);
    auto* card = window->Add<ui::Element>("CardPopupCard");
    card->Place(0.5f, 0.45f, 240, 320);
    card->color = ui::Color::Hex(0x4c6bb3);
    card->cornerRadius = 18;
    hero = AddText(card, "CardPopupHero", 30, kWhite, true);
    hero->Place(0.5f, 0.4f, 220, 40);
    amount = AddText(card, "CardPopupAmount", 24, kGold, true);
    amount->Place(0.5f, 0.62f, 220, 34);
    hint = AddText(window, "CardPopupHint", 18, kMuted);
    hint->Place(0.5f, 0.75f, 400, 30);
    tapSub_ = window->onClick.Subscribe([this] {
        // Taps before the pause has passed are ignored, so a tap meant for the previous screen
        // doesn't close the card unseen.
        if (shownFor_ >= options_.pauseBeforeNewItem) window->SetActive(false);
    });
}

void CardPopupView::Show(const qb::HeroCard& card) {
    hero->text = std::string(qb::EnumName(card.hero));
    // Five cards read "x5", or "New hero!  x5" when the card type is newHero.
    amount->text = (card.cardType == qb::CardType::newHero ? "New hero!  x" : "x") + Amount(card.amount);
    hint->text.clear();
    // Restarts the pause for each card, even if the popup is still open from the last one.
    shownFor_ = 0;
    window->SetActive(true);
    window->SetAsLastSibling();
}

void CardPopupView::Refresh(float dt) {
    if (!window->activeSelf()) return;
    shownFor_ += dt;
    // Uses the same condition as the tap handler, so the hint appears just when a tap starts to
    // work. Change both together.
    hint->text = shownFor_ >= options_.pauseBeforeNewItem ? "Tap to continue" : "";
}

// ---- the rate prompt ----

RateUsPopupView::RateUsPopupView(qb::Session& session, const qb::MetaUiOptions& options)
    : store(options, session.openLink), session_(session) {}

void RateUsPopupView::Build(ui::Element& layer) {
    window = AddModal(layer, "RateUsPopup", "RateUsPanel", 460, 300);
    ui::Element* panel = window->FindChild("RateUsPanel");
    auto* t = AddText(panel, "RateUsTitle", 28, kGold, true);
    t->Place(0.5f, 0, 420, 40, 0, 46);
    t->text = "Enjoying Quillbarrow?";
    auto* line = AddText(panel, "RateUsText", 18, kWhite);
    line->Place(0.5f, 0, 420, 28, 0, 100);
    line->text = "Rate us in the store: it helps a lot!";
    rateButton = AddButton(panel, "RateButton", "RATE", kGreen, 24);
    rateButton->Place(0.3f, 1, 170, 64, 0, -60);
    laterButton = AddButton(panel, "LaterButton", "LATER", kGrey, 24);
    laterButton->Place(0.7f, 1, 170, 64, 0, -60);
    rateSub_ = rateButton->onClick.Subscribe([this] { Rate(); });
    laterSub_ = laterButton->onClick.Subscribe([this] { Later(); });
}

// Opens the prompt when the session's counter has passed the last value seen. Several steps
// between two frames open it once, and closing it doesn't bring it back until the counter rises
// again.
void RateUsPopupView::Refresh() {
    const int shown = session_.meta.rateUsPromptShown;
    if (shown > seen_) {
        seen_ = shown;
        window->SetActive(true);
    }
}

void RateUsPopupView::Rate() {
    // The answer is recorded before the store link is opened, so it doesn't depend on how the link
    // turns out.
    session_.meta.RateUsResult(true);
    store.GetLink(qb::Site::google_play);
    (void)store.GoToTheSite();
    window->SetActive(false);
}

// Reports a refusal and hides the window. seen_ is left as it is, so a later rise of the counter
// can ask again.
void RateUsPopupView::Later() {
    session_.meta.RateUsResult(false);
    window->SetActive(false);
}

}  // namespace frontend
