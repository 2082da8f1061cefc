// The tap of a button, on any screen: a press and a release on the same element that answers
// clicks, without a drag between them, as the canvas itself decides a click.
#pragma once

#include <map>

#include "engine/ref.h"
#include "engine/ui/ui.h"

namespace frontend {

class TapSounds {
public:
    // Before the canvas hears the press.
    void Down(engine::ui::Canvas& canvas, engine::ui::Vec2 p, int pointerId) {
        canvas.Layout();
        pressed_[pointerId] = {ClickTarget(canvas.Raycast(p)), p};
    }
    // Before the canvas hears the release: true when it is a tap on something that answers it.
    bool Up(engine::ui::Canvas& canvas, engine::ui::Vec2 p, int pointerId) {
        auto it = pressed_.find(pointerId);
        if (it == pressed_.end()) return false;
        const Press press = it->second;
        pressed_.erase(it);
        engine::ui::Element* target = press.target.get();
        if (!target) return false;
        const float dx = p.x - press.at.x, dy = p.y - press.at.y;
        if (dx * dx + dy * dy >= canvas.dragThreshold * canvas.dragThreshold) return false;
        canvas.Layout();
        return ClickTarget(canvas.Raycast(p)) == target && target->IsInteractable() &&
               target->ActiveInHierarchy();
    }

private:
    static engine::ui::Element* ClickTarget(engine::ui::Element* e) {
        for (; e; e = e->parent())
            if (e->Handles(engine::ui::Element::EventKind::Click)) return e;
        return nullptr;
    }
    struct Press {
        engine::Ref<engine::ui::Element> target;
        engine::ui::Vec2 at;
    };
    std::map<int, Press> pressed_;
};

}  // namespace frontend
