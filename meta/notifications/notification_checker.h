// The red dot of one button and the two ways it is driven: by a notificator, or by a one-time
// reward button's claim.
#pragma once

#include <functional>

#include "engine/event.h"
#include "meta/core/save.h"
#include "meta/notifications/notificator.h"

namespace qb {

class ResourcesManager;

// A badge: shown or not. The screen that draws it may listen for changes.
class NotificationDot {
public:
    bool shown() const { return shown_; }
    void SetActive(bool shown) {
        if (shown == shown_) return;
        shown_ = shown;
        OnChanged.Invoke(shown);
    }
    engine::Event<bool> OnChanged;

private:
    bool shown_ = false;
};

// Shows its dot exactly while its notificator has something to claim: on Init and on every
// trigger of the notificator.
class SimpleNotificationChecker {
public:
    SimpleNotificationChecker(NotificationDot& dot, Notificator& notificator);
    void Init();

    NotificationDot& dot;
    Notificator& notificator;

private:
    engine::Subscription trigger_;
};

// The dot of a one-time reward button: shown while the button's reward of type `facebook` has
// not been claimed. It looks again on Init, when the balances are initialised and on every claim
// of a reward button.
class NotificationChecker {
public:
    NotificationChecker(NotificationDot& dot, ButtonWithRewardType type, ResourcesManager& resources,
                        engine::Event<ButtonWithRewardType>& onButtonRewardClaimed);
    void Init();

    NotificationDot& dot;

private:
    ButtonWithRewardType _type;
    ResourcesManager& resources_;
    engine::Subscription initiated_;
    engine::Subscription claimed_;
};

}  // namespace qb
