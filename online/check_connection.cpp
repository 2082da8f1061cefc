#include "online/check_connection.h"

#include "engine/world.h"
#include "online/game_services.h"
#include "online/services_log.h"

namespace qb::online {

GameServices& CheckConnection::Services() {
    return services ? *services : GameServices::Instance();
}

void CheckConnection::ShowPopup(bool shown) {
    if (popUp) popUp->SetActive(shown);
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
        if (cld >= 1) {
            cld = 0;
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
    auto alive = alive_;
    GameServices& s = Services();
    co_await s.ReloginAsync();
    if (destroyTutorialInstance) destroyTutorialInstance();
    if (loadFirstLoadingScene) co_await loadFirstLoadingScene();
    (void)alive;
}

}  // namespace qb::online
