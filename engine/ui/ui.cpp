/*
 * Places a tree of elements on screen and routes pointer input into it. Layout walks down from the
 * root, computing each rect from its parent's, and Raycast searches those rects for the element
 * under a point. A press climbs from that hit to the nearest handler of each event kind and keeps
 * the results as Refs, which read as null once the element is freed. Handlers run in the middle of
 * this, so Destroy only sets flags and CollectGarbage frees the elements when the event is over.
 * Rects are as fresh as the last layout.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

// Rects that do not overlap give a zero width or height instead of a negative one, and Contains is
// then false for every point.
Rect Rect::Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Takes 0xRRGGBB and ignores higher bits: 0xFF8000 gives r = 1, g = 128 / 255 (about 0.5) and b =
// 0.
Color Color::Hex(unsigned rgb, float a) {
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f,
            a};
}

const std::string& PointerEventData::CurrentTag() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return current ? current->tag : none;
}

// ---------------------------------------------------------------- Element

Element::Element(std::string n) : name(std::move(n)) {}
Element::~Element() = default;

// The far corner's offset is negative because it counts from the parent's far edge: in a parent
// 200 wide, a margin of 10 spans 10 to 190.
void Element::Stretch(float margin) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    offsetMin = {margin, margin};
    offsetMax = {-margin, -margin};
}

void Element::Place(float ax, float ay, float w, float h, float dx, float dy) {
    // With both anchors on one point the parent's size moves the box but never resizes it. For ax
    // = 0.5, w = 100 and dx = 20 in a parent 400 wide, x runs from 170 to 270.
    anchorMin = anchorMax = {ax, ay};
    offsetMin = {dx - w * 0.5f, dy - h * 0.5f};
    offsetMax = {dx + w * 0.5f, dy + h * 0.5f};
}

void Element::SetScreenCenter(Vec2 p) {
    Vec2 c = rect_.Center();
    float dx = p.x - c.x, dy = p.y - c.y;
    offsetMin.x += dx;
    offsetMax.x += dx;
    offsetMin.y += dy;
    offsetMax.y += dy;
    // The rect moves along with the offsets, so a second call before the next layout measures from
    // the new centre and does not add the same shift twice. The children's rects follow only at
    // that layout.
    rect_.x += dx;
    rect_.y += dy;
}

bool Element::ActiveInHierarchy() const {
    for (const Element* e = this; e; e = e->parent_)
        if (!e->active_ || e->destroyed_) return false;
    return true;
}

// Only canvas groups pass their lock down; a plain ancestor with interactable off does not lock
// what is under it.
bool Element::IsInteractable() const {
    if (!interactable) return false;
    for (const Element* e = this; e; e = e->parent_)
        if (auto* g = dynamic_cast<const CanvasGroup*>(e); g && !g->groupInteractable) return false;
    return true;
}

// Nested groups multiply: 0.5 inside 0.5 gives 0.25.
float Element::EffectiveAlpha() const {
    float a = 1;
    for (const Element* e = this; e; e = e->parent_)
        if (auto* g = dynamic_cast<const CanvasGroup*>(e)) a *= g->alpha;
    return a;
}

// A match deep under an early child wins over a direct child further on. Inactive elements are
// found too; a destroyed one is skipped with all that is under it.
Element* Element::FindChild(const std::string& childName) const {
    for (const auto& c : children_) {
        if (c->destroyed_) continue;
        if (c->name == childName) return c.get();
        if (Element* found = c->FindChild(childName)) return found;
    }
    return nullptr;
}

void Element::AdoptChild(std::unique_ptr<Element> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
}

// Hands ownership to the caller, who must keep the result or the element is freed. Null when
// `child` is not a direct child.
std::unique_ptr<Element> Element::Release(Element* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->get() == child) {
            std::unique_ptr<Element> owned = std::move(*it);
            children_.erase(it);
            owned->parent_ = nullptr;
            return owned;
        }
    return nullptr;
}

void Element::SetParent(Element* newParent) {
    if (!parent_ || !newParent || newParent == this) return;
    for (const Element* e = newParent; e; e = e->parent_)
        if (e == this) return;  // never under its own subtree
    // Keep the element where it is on screen: the new offsets are taken against the new parent's
    // rect with the anchors collapsed to the top-left corner, as a dragged card expects.
    Rect r = rect_;
    // From here until AdoptChild this local alone keeps the element alive.
    auto owned = parent_->Release(this);
    newParent->AdoptChild(std::move(owned));
    Rect pr = newParent->rect_;
    anchorMin = anchorMax = {0, 0};
    // For an element at (300, 200) and a parent at (100, 50) this gives (200, 150), so the next
    // layout adds up to the same place.
    offsetMin = {r.x - pr.x, r.y - pr.y};
    offsetMax = {r.x - pr.x + r.w, r.y - pr.y + r.h};
}

void Element::SetAsLastSibling() {
    if (!parent_) return;
    // Release clears parent_, so the parent is remembered first.
    Element* p = parent_;
    auto owned = p->Release(this);
    p->AdoptChild(std::move(owned));
}

// Destroyed siblings still count until they are collected.
int Element::SiblingIndex() const {
    if (!parent_) return 0;
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return int(i);
    return -1;
}

// Marks the whole subtree, so a pointer or Ref to a descendant also reports destroyed() before the
// memory goes.
void Element::Destroy() {
    destroyed_ = true;
    for (auto& c : children_) c->Destroy();
}

// Null for a tree that does not hang under a canvas root.
Canvas* Element::canvas() const {
    const Element* e = this;
    while (e->parent_) e = e->parent_;
    return e->canvas_;
}

bool Element::Handles(EventKind kind) const {
    switch (kind) {
        case EventKind::Down:
            return bool(onPointerDown);
        case EventKind::Up:
            return bool(onPointerUp);
        case EventKind::Click:
            return bool(onPointerClick);
        case EventKind::BeginDrag:
            return bool(onBeginDrag);
        case EventKind::Drag:
            return bool(onDrag);
        case EventKind::EndDrag:
            return bool(onEndDrag);
        case EventKind::Drop:
            return bool(onDrop);
    }
    return false;
}

void Element::Dispatch(EventKind kind, PointerEventData& e) {
    // Copied first: a handler may drop or replace its own std::function.
    std::function<void(PointerEventData&)> f;
    switch (kind) {
        case EventKind::Down:
            f = onPointerDown;
            break;
        case EventKind::Up:
            f = onPointerUp;
            break;
        case EventKind::Click:
            f = onPointerClick;
            break;
        case EventKind::BeginDrag:
            f = onBeginDrag;
            break;
        case EventKind::Drag:
            f = onDrag;
            break;
        case EventKind::EndDrag:
            f = onEndDrag;
            break;
        case EventKind::Drop:
            f = onDrop;
            break;
    }
    if (f) f(e);
}

// In a parent at 0 and 400 wide, anchors 0.25 and 0.75 with offsets 10 and -10 give x0 = 110 and
// x1 = 290. Corners that cross collapse to a zero size.
void Element::LayoutTree(const Rect& pr, Vec2 shift) {
    float x0 = pr.x + pr.w * anchorMin.x + offsetMin.x + shift.x;
    float y0 = pr.y + pr.h * anchorMin.y + offsetMin.y + shift.y;
    float x1 = pr.x + pr.w * anchorMax.x + offsetMax.x + shift.x;
    float y1 = pr.y + pr.h * anchorMax.y + offsetMax.y + shift.y;
    rect_ = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    OnLayout();
    // Read after OnLayout, where a scroll view clamps its scroll; the other order would place the
    // children by the unclamped value.
    Vec2 s = ChildShift();
    for (auto& c : children_) c->LayoutTree(rect_, s);
}

void Element::Collect() {
    // Erasing the owning pointer frees the child and its whole subtree, so only the survivors need
    // a visit below.
    std::erase_if(children_, [](const std::unique_ptr<Element>& c) { return c->destroyed_; });
    for (auto& c : children_) c->Collect();
}

// ---------------------------------------------------------------- Button

bool Button::Handles(EventKind kind) const {
    // A button claims clicks even with no handler set, so they do not bubble to an ancestor.
    return kind == EventKind::Click || Element::Handles(kind);
}

void Button::Dispatch(EventKind kind, PointerEventData& e) {
    Element::Dispatch(kind, e);
    // Checked after the handler above has run, since it may have disabled, hidden or destroyed
    // this button.
    if (kind == EventKind::Click && IsInteractable() && ActiveInHierarchy()) onClick.Invoke();
}

void Button::Click() {
    if (IsInteractable() && ActiveInHierarchy()) onClick.Invoke();
}

// ---------------------------------------------------------------- Slider

void Slider::SetValue(float v) {
    // std::clamp needs its low bound first, so a reversed range (minValue above maxValue) is put
    // in order here.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) v = std::round(v);
    // An unchanged value raises no event, which also ends the loop when a listener sets the same
    // value back.
    if (v == value_) return;
    value_ = v;
    onValueChanged.Invoke(v);
}

float Slider::Normalized() const {
    return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

bool Slider::Handles(EventKind kind) const {
    // Claiming BeginDrag makes the slider the drag target, ahead of a scroll view that contains
    // it.
    return kind == EventKind::Down || kind == EventKind::BeginDrag || kind == EventKind::Drag ||
           Element::Handles(kind);
}

void Slider::Dispatch(EventKind kind, PointerEventData& e) {
    Element::Dispatch(kind, e);
    if ((kind == EventKind::Down || kind == EventKind::Drag) && IsInteractable()) SetFromPointer(e.position);
}

void Slider::SetFromPointer(Vec2 p) {
    Rect r = rect();
    if (r.w <= 0) return;
    // With the rect at x = 100 and 200 wide, a pointer at 150 gives t = 0.25, which is 2.5 on a
    // range of 0 to 10.
    float t = std::clamp((p.x - r.x) / r.w, 0.0f, 1.0f);
    SetValue(minValue + t * (maxValue - minValue));
}

// ---------------------------------------------------------------- ScrollView

ScrollView::ScrollView() {
    raycastTarget = true;
    content_ = Add<Element>("Content");
    // Pinned to the top edge at full width, so the content's height comes from its offsets alone.
    content_->anchorMin = {0, 0};
    content_->anchorMax = {1, 0};
}

void ScrollView::SetScroll(Vec2 s) {
    Rect view = rect(), c = content_->rect();
    // Content 500 high in a view 200 high scrolls from 0 to 300; content that fits cannot scroll.
    // The sizes are those of the last layout.
    float maxX = std::max(0.0f, c.w - view.w), maxY = std::max(0.0f, c.h - view.h);
    scroll_ = {horizontal ? std::clamp(s.x, 0.0f, maxX) : 0.0f,
               vertical ? std::clamp(s.y, 0.0f, maxY) : 0.0f};
}

bool ScrollView::Handles(EventKind kind) const {
    return kind == EventKind::Drag || kind == EventKind::BeginDrag || Element::Handles(kind);
}

void ScrollView::Dispatch(EventKind kind, PointerEventData& e) {
    Element::Dispatch(kind, e);
    // Subtracted so that the content follows the pointer: dragging up by 10 makes delta.y -10 and
    // the scroll 10 larger, and ChildShift moves the content up by 10.
    if (kind == EventKind::Drag && IsInteractable())
        SetScroll({scroll_.x - e.delta.x, scroll_.y - e.delta.y});
}

// Runs before the children are laid out, so the content's rect is still the one from the previous
// layout.
void ScrollView::OnLayout() {
    // The content's size is known only once it is laid out; keep the scroll inside it.
    Rect view = rect(), c = content_->rect();
    float maxX = std::max(0.0f, c.w - view.w), maxY = std::max(0.0f, c.h - view.h);
    scroll_.x = std::clamp(scroll_.x, 0.0f, maxX);
    scroll_.y = std::clamp(scroll_.y, 0.0f, maxY);
}

// ---------------------------------------------------------------- Canvas

Canvas::Canvas(float width, float height)
    : root_(std::make_unique<Element>("Canvas")), width_(width), height_(height) {
    root_->canvas_ = this;
    Layout();
}

Canvas::~Canvas() = default;

void Canvas::SetSize(float width, float height) {
    width_ = width;
    height_ = height;
    Layout();
}

void Canvas::Layout() {
    // Reset on each layout, so the root fills the canvas whatever was set on it.
    root_->anchorMin = {0, 0};
    root_->anchorMax = {1, 1};
    root_->offsetMin = root_->offsetMax = {0, 0};
    root_->LayoutTree({0, 0, width_, height_}, {});
}

Element* Canvas::RaycastIn(Element* e, Vec2 p, const Rect* clip) {
    if (!e->activeSelf() || e->destroyed()) return nullptr;
    if (auto* g = dynamic_cast<CanvasGroup*>(e); g && !g->blocksRaycasts) return nullptr;
    Rect childClip;
    const Rect* cc = clip;
    if (e->ClipsChildren()) {
        childClip = clip ? clip->Intersect(e->rect()) : e->rect();
        cc = &childClip;
    }
    // Children are tried even when the point is outside this element's own rect, since without
    // clipping they may stick out of it.
    if (!cc || cc->Contains(p)) {
        const auto& kids = e->children();
        // Backwards, because later siblings lie on top.
        for (size_t i = kids.size(); i-- > 0;)
            if (Element* hit = RaycastIn(kids[i].get(), p, cc)) return hit;
    }
    // Tested against the ancestors' clip, not the element's own; a custom hitTest is bound by that
    // clip too.
    if (!e->raycastTarget || (clip && !clip->Contains(p))) return nullptr;
    bool inside = e->hitTest ? e->hitTest(p) : e->rect().Contains(p);
    return inside ? e : nullptr;
}

Element* Canvas::Raycast(Vec2 p) {
    return RaycastIn(root_.get(), p, nullptr);
}

// Ignores interactable on purpose of the bubbling: a disabled element is still found here, and
// Send then drops the event instead of passing it to an ancestor.
Element* Canvas::HandlerFor(Element* e, Element::EventKind kind) {
    for (; e; e = e->parent())
        if (e->Handles(kind)) return e;
    return nullptr;
}

PointerEventData Canvas::MakeData(int id, const PointerState& s, Vec2 p, Element* current) const {
    PointerEventData d;
    d.pointerId = id;
    d.position = p;
    d.pressPosition = s.press;
    d.delta = {p.x - s.last.x, p.y - s.last.y};
    d.current = current;
    d.pointerPress = s.pressTarget.get();
    d.pointerDrag = s.dragging ? s.dragTarget.get() : nullptr;
    d.dragging = s.dragging;
    return d;
}

void Canvas::Send(Element* target, Element::EventKind kind, PointerEventData& data) {
    // A non-interactable element swallows the pointer without reacting, like a disabled button.
    if (target && !target->destroyed() && target->IsInteractable()) target->Dispatch(kind, data);
}

void Canvas::PointerDown(Vec2 p, int id) {
    Layout();
    lastPositions_[id] = p;
    PointerState s;
    s.press = s.last = p;
    Element* hit = Raycast(p);
    // Each kind climbs on its own, so a press on a button inside a scroll view can click the
    // button or drag the view.
    s.pressTarget = HandlerFor(hit, Element::EventKind::Down);
    s.clickTarget = HandlerFor(hit, Element::EventKind::Click);
    s.dragTarget = HandlerFor(hit, Element::EventKind::BeginDrag);
    if (!s.dragTarget) s.dragTarget = HandlerFor(hit, Element::EventKind::Drag);
    // Stored before the handler runs, so IsPointerDown is already true inside it.
    pointers_[id] = s;
    PointerEventData d = MakeData(id, s, p, hit);
    Send(s.pressTarget.get(), Element::EventKind::Down, d);
    CollectGarbage();
}

void Canvas::PointerMove(Vec2 p, int id) {
    lastPositions_[id] = p;
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    Layout();
    PointerState& s = it->second;
    Element* hit = Raycast(p);
    if (!s.dragging && s.dragTarget) {
        float dx = p.x - s.press.x, dy = p.y - s.press.y;
        // Measured from the press, not the last move: with a threshold of 6, an offset of (3, 4)
        // is 5 and waits, while (4, 5) is about 6.4 and starts the drag.
        if (std::sqrt(dx * dx + dy * dy) >= dragThreshold) {
            // Set before MakeData, which fills pointerDrag only while dragging.
            s.dragging = true;
            PointerEventData d = MakeData(id, s, p, hit);
            Send(s.dragTarget.get(), Element::EventKind::BeginDrag, d);
        }
    }
    if (s.dragging) {
        hit = Raycast(p);  // the drag start may have switched the dragged element's hits off
        PointerEventData d = MakeData(id, s, p, hit);
        Send(s.dragTarget.get(), Element::EventKind::Drag, d);
    }
    // Updated after the events, whose delta is measured from the old value.
    s.last = p;
    CollectGarbage();
}

void Canvas::PointerUp(Vec2 p, int id) {
    lastPositions_[id] = p;
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // A release at a new place first counts as a move, so a jump past the threshold becomes a drag
    // and not a click.
    if (p != it->second.last) PointerMove(p, id);
    it = pointers_.find(id);
    PointerState s = it->second;
    // Removed before the handlers run, so IsPointerDown is false inside them; the copy's Refs keep
    // track of the targets.
    pointers_.erase(it);
    Layout();
    Element* hit = Raycast(p);
    PointerEventData d = MakeData(id, s, p, hit);
    Send(s.pressTarget.get(), Element::EventKind::Up, d);
    // A click needs the release over the element that took the press, and no drag in between.
    if (!s.dragging && s.clickTarget && HandlerFor(hit, Element::EventKind::Click) == s.clickTarget.get())
        Send(s.clickTarget.get(), Element::EventKind::Click, d);
    if (s.dragging) {
        // Drop comes before EndDrag, so the dragged element's end handler can see what the drop
        // did.
        Send(HandlerFor(hit, Element::EventKind::Drop), Element::EventKind::Drop, d);
        Send(s.dragTarget.get(), Element::EventKind::EndDrag, d);
    }
    // Last, because `hit` and the pointers in `d` are raw and must stay valid through all the
    // handlers.
    CollectGarbage();
}

Vec2 Canvas::PointerPosition(int id) const {
    auto it = lastPositions_.find(id);
    // The position outlives the release; an id never seen gives (0, 0).
    return it == lastPositions_.end() ? Vec2{} : it->second;
}

// Not to be called from a pointer handler, as it could free the element whose handler is running.
void Canvas::CollectGarbage() {
    root_->Collect();
}

}  // namespace engine::ui
