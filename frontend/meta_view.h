// The screens of the meta scene (the shell of `frontend/meta/ui_meta_controller.h`) and the
// loading screen.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/event.h"
#include "engine/ui/ui.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/painter.h"

namespace frontend {

// The meta screen is the meta scene's shell; the name stays for the game view and its tests.
using MetaView = UIMetaController;

// The loading screen: a plain background, the game's name and the bar with its figure.
class LoadingView {
public:
    LoadingView(int width, int height);
    void Refresh(float progress);
    void Draw(Painter& painter);
    engine::ui::Canvas& canvas() { return canvas_; }

    // The no-connection popup over the whole screen: shown while the connection watchdog says
    // so, with its retry only while `retryVisible` (a network is there to retry on) and taking
    // taps only while `retryInteractable`. "PLAY OFFLINE" dismisses it.
    void ShowConnectionPopup(bool shown, bool retryVisible, bool retryInteractable);
    std::function<void()> onRetry, onPlayOffline;
    engine::ui::Element* noConnection = nullptr;
    engine::ui::Button* retryButton = nullptr;
    engine::ui::Button* playOfflineButton = nullptr;
    engine::ui::Slider* bar = nullptr;
    engine::ui::Text* figure = nullptr;  // "Loading 45%"

private:
    engine::ui::Canvas canvas_;
};

}  // namespace frontend
