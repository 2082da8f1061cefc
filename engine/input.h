// Keyboard state for the current frame. The window (or a script) presses keys; game code asks
// whether a key went down this frame. Development keys only act when a keyboard is present.
#pragma once

#include <set>

namespace engine {

enum class Key { Space, M, T, L, W, U, P, S, Num1, G, A, Z, B, J, Escape };

class Input {
public:
    bool keyboardPresent = false;
    void Press(Key k) { pending_.insert(k); }
    // Called once at the start of each frame: keys pressed since the last frame become "down".
    void BeginFrame() {
        down_.swap(pending_);
        pending_.clear();
    }
    bool GetKeyDown(Key k) const { return keyboardPresent && down_.contains(k); }

private:
    std::set<Key> pending_, down_;
};

}  // namespace engine
