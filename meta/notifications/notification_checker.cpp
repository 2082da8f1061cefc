/*
 * Keeps a dot in step with a claimable reward by asking again on each subscribed event; Init does
 * the asking and needs a first call after construction, which only subscribes.
 */
#include "meta/notifications/notification_checker.h"

#include <algorithm>

#include "meta/resources/resources_manager.h"

namespace qb {

SimpleNotificationChecker::SimpleNotificationChecker(NotificationDot& d, Notificator& n)
    : dot(d), notificator(n), trigger_(n.IsNotificationTrigger.Subscribe([this] { Init(); })) {}

void SimpleNotificationChecker::Init() {
    dot.SetActive(notificator.CheckForNotification());
}

// The claimed type is ignored: any claim leads to a fresh look at the list.
NotificationChecker::NotificationChecker(NotificationDot& d, ButtonWithRewardType type,
                                         ResourcesManager& resources,
                                         engine::Event<ButtonWithRewardType>& onButtonRewardClaimed)
    : dot(d),
      _type(type),
      resources_(resources),
      initiated_(resources.OnInitiated.Subscribe([this] { Init(); })),
      claimed_(onButtonRewardClaimed.Subscribe([this](ButtonWithRewardType) { Init(); })) {}

void NotificationChecker::Init() {
    const auto& claimed = resources_.claimedButtonsRewards;
    bool unclaimed =
        std::find(claimed.begin(), claimed.end(), ButtonWithRewardType::facebook) == claimed.end();
    // A button of a different type never shows its dot, whatever the list holds.
    dot.SetActive(_type == ButtonWithRewardType::facebook && unclaimed);
}

}  // namespace qb
