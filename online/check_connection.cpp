#include "online/check_connection.h"

#include "engine/world.h"
#include "online/game_services.h"
#include "online/services_log.h"

namespace qb::online {

GameServices& CheckConnection::Services() {
    return *services;
}

void CheckConnection::ShowPopup(bool shown) {
    if (!shown) dismissed_ = false;  // the connection is back; a later loss is news again
    if (shown && dismissed_) return;
    if (popUp) popUp->SetActive(shown);
}

void CheckConnection::Dismiss() {
    dismissed_ = true;
    if (popUp) popUp->SetActive(false);
}

bool CheckConnection::Shown() const {
    return popUp && popUp->activeSelf();
}

bool CheckConnection::RetryVisible() const {
    return Shown() && _retryButton && _retryButton->activeSelf();
}

void CheckConnection::Update() {
    if (delay > 0) {
        delay -= time().deltaTime;
        return;
    }
    GameServices& s = Services();
    if (!s.IsAuthorized()) {
        ShowPopup(true);
    } else if (s.Leaderboards().IsLoggedIn()) {
        // Time is counted only while the backend is logged in. The count restarts when a ping is
        // sent, not when it is answered, so a slow reply does not hold up the next ping.
        if (cld >= 1) {
            cld = 0;
            // A coroutine lambda's captures live in the closure, which is gone at the end of this
            // block; parameters are kept in the coroutine's own frame, so what the ping needs goes
            // in that way.
            auto ping = [](CheckConnection* self, std::shared_ptr<bool> alive,
                           BackendClient& backend) -> Task<void> {
                std::string failure;
                try {
                    co_await backend.GetTime();
                } catch (const BackendError& e) {
                    failure = e.GenerateErrorReport();
                }
                if (!*alive) co_return;  // the screen closed while the ping was out
                if (failure.empty()) {
                    self->ShowPopup(false);
                } else {
                    Error("Failed getting server time. Error: {0}", failure);
                    self->ShowPopup(true);
                }
            };
            (void)ping(this, alive_, s.Leaderboards().Backend());
        }
        cld += time().deltaTime;
    }
    if (popUp && popUp->activeSelf() && _retryButton) _retryButton->SetActive(s.Reachability().IsReachable());
}

Task<void> CheckConnection::OnRelogin() {
    retryInteractable = false;
    // Copied before the wait, because the member itself goes with the component.
    auto alive = alive_;
    GameServices& s = Services();
    co_await s.ReloginAsync();
    // The screen may have closed while the sign-in ran (the player started a fight): then there
    // is nothing of it left to restart from.
    if (!*alive) co_return;
    if (destroyTutorialInstance) destroyTutorialInstance();
    if (loadFirstLoadingScene) co_await loadFirstLoadingScene();
}

}  // namespace qb::online
