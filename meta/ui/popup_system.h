// The meta scene's message popup and floating notices as the rules ask for them. The screens
// that draw them come later; until then each request is recorded (the window or a test reads
// them) and logged.
#pragma once

#include <string>
#include <vector>

namespace qb {

enum class PopupButton { None, GemsShop, GoldShop, SilverShop, ChestShop };
enum class NotificationsType { GetPreviousRewardFirst };

struct PopupRequest {
    std::string text;
    std::string title;
    PopupButton button = PopupButton::None;
};

class PopupSystem {
public:
    static thread_local PopupSystem* Instance;

    void PopUp(const std::string& text, const std::string& title, PopupButton button);
    void RaiseNotificaton(NotificationsType type);

    std::vector<PopupRequest> requests;
    std::vector<NotificationsType> notifications;
};

// Shows a popup through the current popup system, if there is one.
void ShowPopup(const std::string& text, const std::string& title, PopupButton button);

}  // namespace qb
