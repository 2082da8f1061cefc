// Badge sources. A notificator answers whether something behind a meta button can be claimed
// now; it raises IsNotificationTrigger when that answer may have changed (after a claim, a new
// day, a rating change), so the red dots showing it look again at once.
#pragma once

#include <functional>
#include <utility>

#include "engine/event.h"

namespace qb {

class AbstractNotificator {
public:
    virtual ~AbstractNotificator() = default;
    virtual bool CheckForNotification() const { return false; }
};

class Notificator : public AbstractNotificator {
public:
    engine::Event<> IsNotificationTrigger;
    bool CheckForNotification() const override { return false; }
};

// A notificator whose answer is a query on someone else's state, for sources that are not
// notificators themselves (the trophy road, the cards that can be upgraded). Their owners, or
// the meta screens after any change, raise the trigger; the dots also look again on Refresh.
class QueryNotificator : public Notificator {
public:
    QueryNotificator() = default;
    explicit QueryNotificator(std::function<bool()> query) : query_(std::move(query)) {}
    bool CheckForNotification() const override { return query_ && query_(); }

private:
    std::function<bool()> query_;
};

}  // namespace qb
