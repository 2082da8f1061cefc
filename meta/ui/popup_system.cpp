/*
 * Keeps the history of popups and notices asked for, and the one popup that is up. PopUp records
 * each request and then shows it unless its title is a banner's. A later popup replaces the one
 * shown, and PopUpClose leaves nothing shown rather than going back to an earlier request. Notices
 * go into two parallel lists and never touch the window.
 */
#include "meta/ui/popup_system.h"

#include <algorithm>

#include "engine/log.h"
#include "meta/core/meta_game_manager.h"

namespace qb {

// PopUp matches these titles exactly, so a notice whose title differs by one letter would take the
// window.
PopupSystem::PopupSystem()
    : bannerTitles{MetaGameManager::kProgressTitle, MetaGameManager::kSaveFailedTitle, "Progress saved"} {}

const char* NotificationText(NotificationsType type) {
    switch (type) {
        case NotificationsType::NotEnoughBuildingSoft:
            return "Not Enough Silver";
        case NotificationsType::NotEnoughCoreSoft:
            return "Not Enough Gold";
        case NotificationsType::NotEnoughHard:
            return "Not Enough Diamonds";
        case NotificationsType::NotEmptyRooms:
            return "No Empty Room";
        case NotificationsType::NotEnoughCards:
            return "Not Enough Cards";
        case NotificationsType::GetPreviousRewardFirst:
            return "Get The Previous \n Reward";
    }
    return "";
}

void PopupSystem::PopUp(const std::string& text, const std::string& title, PopupButton button,
                        std::optional<ButtonWithRewardType> rewardButtonType) {
    requests.push_back({text, title, button, rewardButtonType});
    engine::log::Info("Popup: " + title + " | " + text);
    // Banner notices go by without taking the window.
    if (std::find(bannerTitles.begin(), bannerTitles.end(), title) != bannerTitles.end()) return;
    // A banner has returned by now, so a popup already up stays up under it. Storing a copy keeps
    // the pointer from shown() valid when `requests` grows and moves its entries.
    shown_ = requests.back();
}

void PopupSystem::PopUpClose(bool exit) {
    shown_.reset();
    if (exit) ++exitCloses;
}

void PopupSystem::RaiseNotificaton(NotificationsType type, std::optional<std::pair<float, float>> position) {
    notifications.push_back(type);
    // Pushed even when there is no position, so that index i means the same notice in both lists.
    notificationPositions.push_back(position);
    engine::log::Info(std::string("Notice: ") + NotificationText(type));
}

void ShowPopup(PopupSystem* popups, const std::string& text, const std::string& title, PopupButton button) {
    if (popups) popups->PopUp(text, title, button);
}

void InfoShopBoxes(PopupSystem& popups) {
    popups.PopUp(
        "These chests contain various rewards with different chances of drops. \n\n For more details, "
        "visit "
        "our website by clicking the button below",
        "Chest Info", PopupButton::WebSite);
}

void FacebookPopup(PopupSystem& popups) {
    popups.PopUp("Leave your comment on our Facebook page!\n\nJoin our community and get reward!",
                 "Have a feedback?", PopupButton::Subscribe, ButtonWithRewardType::facebook);
}

}  // namespace qb
