// A button of a scene that every press goes through (the window's, a bot's, a test's), so a lock
// on it (interactable) holds for all of them and its listeners see each press.
#pragma once

#include <string>

#include "engine/event.h"

namespace engine {

class SceneButton {
public:
    explicit SceneButton(std::string name) : name(std::move(name)) {}
    SceneButton(const SceneButton&) = delete;
    SceneButton& operator=(const SceneButton&) = delete;

    std::string name;  // the UI element's name
    bool interactable = true;
    Event<> onClick;
    // Reaches the listeners only while the button is interactable; true when it did.
    bool Press() {
        if (!interactable) return false;
        onClick.Invoke();
        return true;
    }
};

}  // namespace engine
