#include "meta/ui/popup_system.h"

#include "engine/log.h"

namespace qb {

thread_local PopupSystem* PopupSystem::Instance = nullptr;

void PopupSystem::PopUp(const std::string& text, const std::string& title, PopupButton button) {
    requests.push_back({text, title, button});
    engine::log::Info("Popup: " + title + " | " + text);
}

void PopupSystem::RaiseNotificaton(NotificationsType type) {
    notifications.push_back(type);
    if (type == NotificationsType::GetPreviousRewardFirst)
        engine::log::Info("Notice: GetPreviousRewardFirst");
}

void ShowPopup(const std::string& text, const std::string& title, PopupButton button) {
    if (auto* p = PopupSystem::Instance) p->PopUp(text, title, button);
}

}  // namespace qb
