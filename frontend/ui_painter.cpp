/*
 * Walks a laid-out element tree and paints parents before children, so children lie on top.
 * Opacity is handed down and multiplied at each canvas group. A cached element takes a side path:
 * its subtree is hashed into a key and the picture kept for that key is copied; if it does not
 * qualify, it is walked like the rest.
 */
#include "frontend/ui_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace frontend {

namespace ui = engine::ui;

namespace {

// The added half rounds: 0.5 gives 128. The inherited alpha scales only the colour's own alpha.
Rgba ToRgba(const ui::Color& c, float alpha) {
    auto b = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a * alpha)};
}

// Weighs red, green and blue 3:6:1, then darkens to 70%: (200, 100, 50) gives 125, then 87.
Rgba Grey(Rgba c) {
    uint8_t l = uint8_t((int(c.r) * 3 + int(c.g) * 6 + int(c.b)) / 10);
    l = uint8_t(l * 0.7f);
    return {l, l, l, c.a};
}

// An FNV-1a pass over raw bytes; the hash so far goes in and comes out, so the order of calls
// counts.
uint64_t Mix(uint64_t h, const void* data, size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}
// Hashes the value's own memory, so it fits plain numbers and flags; strings and colours need the
// overloads below.
template <typename T>
uint64_t Mix(uint64_t h, const T& v) {
    return Mix(h, &v, sizeof v);
}
// The length goes in first, so "ab" then "c" differs from "a" then "bc".
uint64_t Mix(uint64_t h, const std::string& s) {
    return Mix(Mix(h, s.size()), s.data(), s.size());
}
uint64_t Mix(uint64_t h, const ui::Color& c) {
    for (float v : {c.r, c.g, c.b, c.a}) h = Mix(h, v);
    return h;
}

// Everything of a subtree that its picture depends on; false when a part of it paints itself.
bool LookKey(ui::Element* e, uint64_t& h) {
    // Visibility is hashed before the early return, so hiding an element moves the key, while
    // changes inside a hidden one do not.
    h = Mix(h, e->activeSelf() && !e->destroyed());
    if (!e->activeSelf() || e->destroyed()) return true;
    if (dynamic_cast<PaintedElement*>(e)) return false;
    const ui::Rect r = e->rect();
    for (float v : {r.x, r.y, r.w, r.h, e->cornerRadius}) h = Mix(h, v);
    h = Mix(h, e->color);
    if (auto* g = dynamic_cast<ui::CanvasGroup*>(e)) h = Mix(h, g->alpha);
    // DrawElement greys a button that cannot be pressed, so this state alone can change the
    // picture.
    if (dynamic_cast<ui::Button*>(e)) h = Mix(h, e->IsInteractable());
    if (auto* s = dynamic_cast<ui::Slider*>(e)) h = Mix(h, s->Normalized());
    if (auto* img = dynamic_cast<ui::Image*>(e)) h = Mix(Mix(h, img->sprite), img->grey);
    if (auto* t = dynamic_cast<ui::Text*>(e)) {
        h = Mix(Mix(Mix(Mix(h, t->text), t->fontSize), t->bold), int(t->align));
        h = Mix(h, t->textColor);
    }
    h = Mix(h, e->children().size());
    for (const auto& c : e->children())
        if (!LookKey(c.get(), h)) return false;
    return true;
}

void DrawElement(Painter& p, ui::Element* e, float alpha, const SpritePainter& sprites, bool cached = false);

// A cached part: its picture, painted again only when its key moved.
bool DrawCached(Painter& p, CachedElement* e, float alpha, const SpritePainter& sprites) {
    // A see-through background, rounded corners or a faded group let what lies beneath show, and a
    // plain copy would overwrite it. False sends the caller on to ordinary painting.
    if (e->color.a < 1 || e->cornerRadius >= 1 || alpha < 1) return false;
    uint64_t key = 1469598103934665603ull;
    if (!LookKey(e, key)) return false;
    const ui::Rect r = e->rect();
    const SDL_FRect area{r.x, r.y, r.w, r.h};
    // The final true keeps this repaint from entering the cache again for the same element,
    // without end.
    SDL_Texture* t = p.Layer(e, area, key, [&] { DrawElement(p, e, alpha, sprites, true); });
    if (!t) return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);  // opaque: a plain copy
    p.Image(t, SDL_FRect{std::round(r.x), std::round(r.y), std::round(r.w), std::round(r.h)});
    return true;
}

void DrawElement(Painter& p, ui::Element* e, float alpha, const SpritePainter& sprites, bool cached) {
    if (!e->activeSelf() || e->destroyed()) return;
    if (auto* g = dynamic_cast<ui::CanvasGroup*>(e)) alpha *= g->alpha;
    // Here even an opaque colour reaches at most 1 of 255, so the whole subtree is left out.
    if (alpha <= 0.004f) return;
    if (auto* c = dynamic_cast<CachedElement*>(e); c && !cached && DrawCached(p, c, alpha, sprites)) return;
    const ui::Rect r = e->rect();

    bool drawChildren = true;
    if (auto* s = dynamic_cast<ui::Slider*>(e)) {
        p.RoundRect(r.x, r.y, r.w, r.h, r.h * 0.4f, ToRgba(e->color, alpha));
        // The Fill child only lends its colour; the length comes from the value: 200 wide at 0.25
        // fills 50.
        ui::Element* fill = s->FindChild("Fill");
        ui::Color fc = fill ? fill->color : ui::Color{0.3f, 0.8f, 0.3f, 1};
        if (s->Normalized() > 0)
            p.RoundRect(r.x, r.y, r.w * s->Normalized(), r.h, r.h * 0.4f, ToRgba(fc, alpha));
        drawChildren = false;
    } else if (auto* img = dynamic_cast<ui::Image*>(e)) {
        bool painted = !img->sprite.empty() && sprites && sprites(p, img->sprite, r, img->grey, alpha);
        if (!painted && e->color.a > 0) {
            Rgba c = ToRgba(e->color, alpha);
            p.RoundRect(r.x, r.y, r.w, r.h, e->cornerRadius, img->grey ? Grey(c) : c);
        }
    } else if (e->color.a > 0) {
        Rgba c = ToRgba(e->color, alpha);
        // A button that cannot be pressed now reads as dimmed.
        if (dynamic_cast<ui::Button*>(e) && !e->IsInteractable()) c = Grey(c);
        p.RoundRect(r.x, r.y, r.w, r.h, e->cornerRadius, c);
    }
    if (auto* painted = dynamic_cast<PaintedElement*>(e); painted && painted->paint)
        painted->paint(p, r, alpha);
    if (auto* t = dynamic_cast<ui::Text*>(e); t && !t->text.empty()) {
        Align a = t->align == ui::TextAlign::Left    ? Align::Left
                  : t->align == ui::TextAlign::Right ? Align::Right
                                                     : Align::Center;
        float x = a == Align::Left ? r.x : a == Align::Right ? r.x + r.w : r.x + r.w * 0.5f;
        // A text never runs out of its box into its neighbours: a long name shrinks, then takes
        // a second line when the box is tall enough, then ends in an ellipsis.
        const Painter::Wrapped& f = p.FitLines(t->text, int(std::lround(t->fontSize)), t->bold,
                                               r.w > 1 ? r.w + 2 : 1e9f, r.h > 1 ? r.h + 2 : 0.0f);
        const float top = r.y + r.h * 0.5f - float(f.lineHeight) * float(f.lines.size() - 1) * 0.5f;
        for (size_t i = 0; i < f.lines.size(); ++i)
            p.Text(f.lines[i], x, top + float(f.lineHeight) * float(i), f.size, ToRgba(t->textColor, alpha),
                   a, t->bold);
    }
    if (!drawChildren) return;
    // The element's own background and text are already drawn, so the clip cuts only its children.
    if (e->ClipsChildren()) {
        SDL_Rect clip{int(r.x), int(r.y), int(r.w), int(r.h)};
        p.SetClip(&clip);
        for (const auto& c : e->children()) DrawElement(p, c.get(), alpha, sprites);
        p.SetClip(nullptr);
    } else {
        for (const auto& c : e->children()) DrawElement(p, c.get(), alpha, sprites);
    }
}

}  // namespace

void DrawUiTree(Painter& p, ui::Canvas& canvas, const SpritePainter& sprites) {
    // Hashing and drawing both read the elements' rects, so layout comes first.
    canvas.Layout();
    DrawElement(p, &canvas.root(), 1, sprites);
    p.Flush();
}

}  // namespace frontend
