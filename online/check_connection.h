// The connection watchdog of a screen: from one second after the screen opens it shows the
// no-connection popup whenever the account is not authorised or a backend ping fails, pings the
// backend about once a second, and on retry signs in again and restarts the game from its first
// scene.
#pragma once

#include <functional>
#include <memory>

#include "engine/game_object.h"
#include "online/task.h"

namespace qb::online {

class GameServices;

class CheckConnection : public engine::Component {
public:
    engine::GameObject* _retryButton = nullptr;
    engine::GameObject* popUp = nullptr;
    float delay = 1;
    float cld = 0;
    // False while a retry runs: the button takes no taps.
    bool retryInteractable = true;

    // The services watched (set before the first frame).
    GameServices* services = nullptr;
    // Hooks into the parts of the game this screen restarts.
    std::function<void()> destroyTutorialInstance;
    std::function<Task<void>()> loadFirstLoadingScene;

    void Update() override;
    void OnDestroy() override { *alive_ = false; }
    // Bound to the retry button.
    Task<void> OnRelogin();
    // The player chose to play on without the services: the popup stays away for as long as this
    // screen is open, unless the connection comes back and is lost again.
    void Dismiss();
    bool Dismissed() const { return dismissed_; }
    bool Shown() const;
    bool RetryVisible() const;

private:
    GameServices& Services();
    void ShowPopup(bool shown);
    bool dismissed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qb::online
