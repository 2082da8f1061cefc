// Tells a screen when it comes into view and when it leaves: every frame the watcher tests
// whether the screen's rectangle holds a reference point (the centre of the screens' area) and
// calls `onVisible` when it starts to and `onHide` when it stops.
#pragma once

#include <functional>

#include "engine/ui/ui.h"

namespace frontend {

class UICulling {
public:
    std::function<void()> onVisible, onHide;

    void Update(const engine::ui::Rect& rect, engine::ui::Vec2 reference) {
        const bool in = rect.Contains(reference);
        if (in == visible_) return;
        visible_ = in;
        if (in && onVisible) onVisible();
        if (!in && onHide) onHide();
    }
    bool visible() const { return visible_; }

private:
    bool visible_ = false;
};

}  // namespace frontend
