/*
 * Connects or disconnects the games account, one operation at a time. Start refuses or marks the
 * shared state busy, then Run awaits the services and leaves its outcome in that state, where
 * Busy, message and finished read it.
 */
#include "online/platform_account_link.h"

#include <exception>

#include "online/game_services.h"
#include "online/platform_account.h"

namespace qb::online {

bool AccountLink::Online() const {
    auto* s = Services();
    return s && s->IsSignedIn();
}

bool AccountLink::PlatformConfigured() const {
    return DevicePlatformAccount().settings().Configured();
}

bool AccountLink::IsLinked() const {
    auto* s = Services();
    return s && s->IsLinked();
}

namespace {

// The operation runs to its end even when the popup that started it is gone; only the shared
// state hears about it.
template <typename State>
Task<void> Run(std::shared_ptr<State> state, GameServices* services, bool link) {
    try {
        if (link)
            co_await services->LinkAsync();
        else
            co_await services->UnlinkAsync();
        // A call that returns without throwing may still have changed nothing, so the link state
        // itself decides whether there is a message.
        if (link && !services->IsLinked())
            state->message = "The games account could not be connected.";
        else if (!link && services->IsLinked())
            state->message = "The games account could not be disconnected.";
    } catch (const std::exception& e) {
        state->message = std::string("The account operation failed: ") + e.what();
    }
    state->busy = false;
    ++state->finished;
}

}  // namespace

bool AccountLink::Start(bool link) {
    auto* s = Services();
    if (state_->busy || !s || !s->IsSignedIn()) return false;
    // Set before Run: if Run finished without suspending, setting it afterwards would leave the
    // link busy for good.
    state_->busy = true;
    state_->message.clear();
    (void)Run(state_, s, link);
    return true;
}

bool AccountLink::Connect() {
    return Start(true);
}

bool AccountLink::Disconnect() {
    return Start(false);
}

}  // namespace qb::online
