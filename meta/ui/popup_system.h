// The meta scene's message popup and floating notices as the rules ask for them. Every request
// is recorded and logged; the one shown now is `shown()` until `PopUpClose`. The screens draw
// what is shown here and press its buttons; the rules only ask.
//
//   ShowPopup(popups, "You're out of gold. ...", "Not enough gold!", PopupButton::GoldShop);
//   popups.RaiseNotificaton(NotificationsType::NotEnoughCoreSoft);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "meta/core/save.h"

namespace qb {

// The one action button a popup shows, by its code: 1 gems, 2 gold, 3 silver, 4 chest, 5 OK,
// 6 the chest information page, 7 the social page with its one-time gift.
enum class PopupButton {
    None = 0,
    GemsShop = 1,
    GoldShop = 2,
    SilverShop = 3,
    ChestShop = 4,
    Ok = 5,
    WebSite = 6,
    Subscribe = 7
};
inline constexpr int kPopupButtonCodes = 7;

enum class NotificationsType {
    NotEnoughBuildingSoft = 0,
    NotEnoughCoreSoft = 1,
    NotEnoughHard = 2,
    NotEmptyRooms = 3,
    NotEnoughCards = 4,
    GetPreviousRewardFirst = 5,
};
// "Not Enough Silver", ..., "Get The Previous \n Reward".
const char* NotificationText(NotificationsType type);

struct PopupRequest {
    std::string text;
    std::string title;
    PopupButton button = PopupButton::None;
    // The reward the button grants once, when it is a reward button (code 7).
    std::optional<ButtonWithRewardType> rewardButtonType;
};

class PopupSystem {
public:
    PopupSystem();

    void PopUp(const std::string& text, const std::string& title, PopupButton button,
               std::optional<ButtonWithRewardType> rewardButtonType = std::nullopt);
    void PopUp(const std::string& text, const std::string& title) { PopUp(text, title, PopupButton::None); }
    // Hides the window (and with `exit` the popup it was opened over).
    void PopUpClose(bool exit = false);
    void RaiseNotificaton(NotificationsType type,
                          std::optional<std::pair<float, float>> position = std::nullopt);

    // The popup shown now, or none.
    const PopupRequest* shown() const { return shown_ ? &*shown_ : nullptr; }
    // Counts the closes asked with `exit`, for the popup under the message to follow.
    int exitCloses = 0;

    // Titles of notices that are not popups (the progress notices): the meta screen shows them
    // as its banner.
    std::vector<std::string> bannerTitles;

    std::vector<PopupRequest> requests;
    std::vector<NotificationsType> notifications;
    // Where each notice rises, in the order of `notifications`.
    std::vector<std::optional<std::pair<float, float>>> notificationPositions;

private:
    std::optional<PopupRequest> shown_;
};

// Shows a popup through `popups`, if there is one (a manager on its own has none).
void ShowPopup(PopupSystem* popups, const std::string& text, const std::string& title, PopupButton button);

// The two information popups of the message table.
void InfoShopBoxes(PopupSystem& popups);
void FacebookPopup(PopupSystem& popups);

}  // namespace qb
