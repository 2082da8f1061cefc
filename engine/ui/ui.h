// The UI tree: panels, texts, images, buttons, sliders, scroll views and canvas groups laid out
// by anchors, and the pointer events (press, click, drag start, drag, drop) that reach them.
// Nothing here draws: the window walks the tree and paints it, and a test drives the same tree
// with the same pointer calls the window makes, so the HUD behaves identically with no display.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/ref.h"

namespace engine::ui {

struct Vec2 {
    float x = 0, y = 0;
    constexpr bool operator==(const Vec2&) const = default;
};

// Screen pixels, origin top-left, y down.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    Rect Intersect(const Rect& o) const;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static Color Hex(unsigned rgb, float a = 1);
};

class Element;
class Canvas;

// What a pointer handler is told. `current` is the topmost raycast target under the pointer at
// the moment of the event (null over nothing), which is how a drop learns what it landed on.
struct PointerEventData {
    int pointerId = 0;
    Vec2 position, pressPosition, delta;
    Element* current = nullptr;
    Element* pointerPress = nullptr;  // the element that took the press
    Element* pointerDrag = nullptr;   // the element being dragged, during a drag
    bool dragging = false;
    const std::string& CurrentTag() const;
};

enum class TextAlign { Left, Center, Right };

class Element : public engine::Object {
public:
    explicit Element(std::string name = {});
    ~Element() override;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    std::string name;
    std::string tag;

    // Layout. The rect is the parent's rect cut by the anchors (fractions, 0..1 from the top-left)
    // and then moved by the two corner offsets in pixels, as in most anchor-based UI toolkits.
    Vec2 anchorMin{0, 0}, anchorMax{1, 1};
    Vec2 offsetMin{0, 0}, offsetMax{0, 0};
    // Fills the parent, inset by `margin` pixels.
    void Stretch(float margin = 0);
    // A w x h box whose centre sits at the anchor point (ax, ay) of the parent moved by (dx, dy).
    void Place(float ax, float ay, float w, float h, float dx = 0, float dy = 0);
    // Keeps the size and moves the centre to a screen point (the parent's rect is the one of the
    // last layout). A dragged card follows the pointer this way.
    void SetScreenCenter(Vec2 p);
    Rect rect() const { return rect_; }

    // Background fill; fully transparent draws nothing.
    Color color{1, 1, 1, 0};
    float cornerRadius = 0;

    // Whether a pointer over this element stops here. A panel that only groups is not a target.
    bool raycastTarget = false;
    // Whether its handlers react; a non-interactable element still blocks the pointer.
    bool interactable = true;
    // A custom hit shape in screen pixels; the rect is used when empty.
    std::function<bool(Vec2)> hitTest;

    bool activeSelf() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    bool ActiveInHierarchy() const;
    // Interactable itself and under no canvas group that forbids it.
    bool IsInteractable() const;
    // Opacity from the canvas groups above (and including) this element.
    float EffectiveAlpha() const;

    Element* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    Element* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    Element* FindChild(const std::string& childName) const;  // depth first
    // Moves this element under `newParent` (last, so it draws on top of its new siblings).
    void SetParent(Element* newParent);
    void SetAsLastSibling();
    int SiblingIndex() const;

    template <typename T = Element, typename... Args>
    T* Add(std::string childName, Args&&... args) {
        auto e = std::make_unique<T>(std::forward<Args>(args)...);
        e->name = std::move(childName);
        T* raw = e.get();
        AdoptChild(std::move(e));
        return raw;
    }

    // Deferred: the element stops drawing and catching the pointer at once and is freed by the
    // canvas after the current event, so a handler may destroy its own element.
    void Destroy();
    bool destroyed() const { return destroyed_; }
    Canvas* canvas() const;

    // Pointer handlers. Events bubble up to the nearest element that handles them.
    std::function<void(PointerEventData&)> onPointerDown, onPointerUp, onPointerClick;
    std::function<void(PointerEventData&)> onBeginDrag, onDrag, onEndDrag, onDrop;

    enum class EventKind { Down, Up, Click, BeginDrag, Drag, EndDrag, Drop };
    virtual bool Handles(EventKind kind) const;
    virtual void Dispatch(EventKind kind, PointerEventData& e);

    // Called after this element's rect is known and before its children are laid out.
    virtual void OnLayout() {}
    // Offset added to the children's rects (scroll views move their content this way).
    virtual Vec2 ChildShift() const { return {}; }
    // Children are clipped to this rect and hit only inside it (scroll views).
    virtual bool ClipsChildren() const { return false; }

    // Internal to the canvas.
    void LayoutTree(const Rect& parentRect, Vec2 shift);
    void Collect();

protected:
    bool destroyed_ = false;

private:
    void AdoptChild(std::unique_ptr<Element> child);
    std::unique_ptr<Element> Release(Element* child);

    bool active_ = true;
    Element* parent_ = nullptr;
    Canvas* canvas_ = nullptr;  // set on the root only
    std::vector<std::unique_ptr<Element>> children_;
    Rect rect_;
    friend class Canvas;
};

class Text : public Element {
public:
    std::string text;
    float fontSize = 18;
    Color textColor{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    bool bold = false;
};

// A picture: a named sprite the window knows how to paint (or a plain tinted shape).
class Image : public Element {
public:
    Image() { raycastTarget = true; }
    std::string sprite;
    // The grey look used to show that something cannot be used now.
    bool grey = false;
};

class Button : public Element {
public:
    Button() { raycastTarget = true; }
    engine::Event<> onClick;
    bool Handles(EventKind kind) const override;
    void Dispatch(EventKind kind, PointerEventData& e) override;
    // Simulates a press and release (for code that clicks on behalf of the player, e.g. keys).
    void Click();
};

class Slider : public Element {
public:
    Slider() { raycastTarget = true; }
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    engine::Event<float> onValueChanged;
    float value() const { return value_; }
    void SetValue(float v);
    float Normalized() const;
    bool Handles(EventKind kind) const override;
    void Dispatch(EventKind kind, PointerEventData& e) override;

private:
    void SetFromPointer(Vec2 p);
    float value_ = 0;
};

// A viewport onto a content element larger than itself; dragging scrolls the content.
class ScrollView : public Element {
public:
    ScrollView();
    bool horizontal = false, vertical = true;
    Element* content() const { return content_; }
    Vec2 scroll() const { return scroll_; }
    void SetScroll(Vec2 s);
    bool Handles(EventKind kind) const override;
    void Dispatch(EventKind kind, PointerEventData& e) override;
    void OnLayout() override;
    Vec2 ChildShift() const override { return {-scroll_.x, -scroll_.y}; }
    bool ClipsChildren() const override { return true; }

private:
    Element* content_;
    Vec2 scroll_;
};

// Fades a whole subtree and can switch off its interaction or its pointer hits at once.
class CanvasGroup : public Element {
public:
    float alpha = 1;
    bool groupInteractable = true;
    bool blocksRaycasts = true;
};

// The root of one screen and its event system.
class Canvas {
public:
    Canvas(float width, float height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Element& root() { return *root_; }
    void SetSize(float width, float height);
    float width() const { return width_; }
    float height() const { return height_; }

    // Recomputes every rect. Pointer calls lay out first, so a test never has to.
    void Layout();
    // The topmost active raycast target under the point, or null.
    Element* Raycast(Vec2 p);

    // Pointer input, in screen pixels. Mouse is pointer 0; touches use their own ids.
    void PointerDown(Vec2 p, int pointerId = 0);
    void PointerMove(Vec2 p, int pointerId = 0);
    void PointerUp(Vec2 p, int pointerId = 0);
    bool IsPointerDown(int pointerId = 0) const { return pointers_.contains(pointerId); }
    Vec2 PointerPosition(int pointerId = 0) const;

    // Frees destroyed elements.
    void CollectGarbage();

    // Pixels a pressed pointer must travel before a drag starts.
    float dragThreshold = 6;

private:
    struct PointerState {
        Vec2 press, last;
        engine::Ref<Element> pressTarget, dragTarget, clickTarget;
        bool dragging = false;
    };
    Element* RaycastIn(Element* e, Vec2 p, const Rect* clip);
    static Element* HandlerFor(Element* e, Element::EventKind kind);
    void Send(Element* target, Element::EventKind kind, PointerEventData& data);
    PointerEventData MakeData(int id, const PointerState& s, Vec2 p, Element* current) const;

    std::unique_ptr<Element> root_;
    float width_, height_;
    std::map<int, PointerState> pointers_;
    std::map<int, Vec2> lastPositions_;
};

}  // namespace engine::ui
