// Which meta buttons show a red dot. Each source of something to claim (the daily login, the
// daily tasks, the season road, the trophy road, the free offer, the cards that can be upgraded)
// registers its notificator with the button that leads to it; a tab shows a dot while any button
// on its screen does. The meta screens read `HasBadge` and may listen to OnChanged.
//
//     badges.Register(MetaButton::DailyLogin, "dailyLogin", dailyLoginManager);
//
// A source that is not a notificator of its own registers a query instead:
//
//     badges.Register(MetaButton::TrophyRoad, "trophyRoad", [&] { return rating.CanClaim(); });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "meta/notifications/notification_checker.h"
#include "meta/notifications/notificator.h"
#include "meta/ui/meta_screens.h"

namespace qb {

// The buttons that can carry a dot, and the screen each sits on, are the meta screens' entries
// (meta/ui/meta_screens.h).
const char* MetaButtonName(MetaButton button);
// The tab of the screen a button sits on (a tab is its own).
CurrentScreen TabOf(MetaButton button);
MetaButton TabButton(CurrentScreen screen);

class MetaBadges {
public:
    MetaBadges() = default;
    ~MetaBadges();
    MetaBadges(const MetaBadges&) = delete;
    MetaBadges& operator=(const MetaBadges&) = delete;

    // A source of dots on `button`; `source` names it in logs and tests. The notificator must
    // outlive the registration (Unregister, or the registry going away, ends it). Registering a
    // source name again replaces the old registration.
    void Register(MetaButton button, const std::string& source, Notificator& notificator);
    void Register(MetaButton button, const std::string& source, std::function<bool()> query);
    void Unregister(const std::string& source);
    bool IsRegistered(const std::string& source) const;
    std::vector<std::string> Sources() const;

    // Whether the button (a tab: any button of its screen) shows a dot now.
    bool HasBadge(MetaButton button) const;
    bool HasBadge(CurrentScreen tab) const { return HasBadge(TabButton(tab)); }
    // Asks every source again (the meta screens call it after any change they make, and on
    // entering the meta scene); the dots then raise OnChanged where they moved.
    void Refresh();
    // A button's dot was shown or hidden: (button, shown). Tabs are reported too.
    engine::Event<MetaButton, bool> OnChanged;

    // The dot of a button, for a screen that draws it.
    const NotificationDot& Dot(MetaButton button) const { return dots_[int(button)]; }

private:
    struct Entry {
        MetaButton button;
        std::string source;
        std::unique_ptr<QueryNotificator> owned;  // for query sources
        NotificationDot dot;                      // this source's own dot
        std::unique_ptr<SimpleNotificationChecker> checker;
        engine::Subscription changed;
    };
    void Add(MetaButton button, const std::string& source, Notificator& notificator,
             std::unique_ptr<QueryNotificator> owned);
    void Recompute();

    std::vector<std::unique_ptr<Entry>> entries_;
    NotificationDot dots_[kMetaButtonCount];
};

}  // namespace qb
