/*
 * Paints a UI tree depth first, so a parent always lies beneath its children and later siblings
 * cover earlier ones. DrawUiTree lays out the canvas first, because the recursion only reads the
 * finished rects, and flushes the painter last. Opacity travels down as a parameter that canvas
 * groups multiply.
 */
#include "frontend/ui_painter.h"

#include <algorithm>
#include <cmath>

namespace frontend {

namespace ui = engine::ui;

namespace {

// Channels are clamped before rounding, so 0.5 becomes 128 and 1.3 becomes 255. The inherited
// opacity scales only the alpha channel.
Rgba ToRgba(const ui::Color& c, float alpha) {
    auto b = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a * alpha)};
}

// Weighs the channels 3:6:1 and darkens the result to 70%, so white turns into 178. Alpha is kept.
Rgba Grey(Rgba c) {
    uint8_t l = uint8_t((int(c.r) * 3 + int(c.g) * 6 + int(c.b)) / 10);
    l = uint8_t(l * 0.7f);
    return {l, l, l, c.a};
}

void DrawElement(Painter& p, ui::Element* e, float alpha, const SpritePainter& sprites) {
    if (!e->activeSelf() || e->destroyed()) return;
    if (auto* g = dynamic_cast<ui::CanvasGroup*>(e)) alpha *= g->alpha;
    // The limit is just above 1/255. Returning here skips the whole subtree, as opacity only
    // shrinks further down.
    if (alpha <= 0.004f) return;
    const ui::Rect r = e->rect();

    bool drawChildren = true;
    // The slider paints its own bar and uses the child Fill only for its colour. Children are then
    // skipped, otherwise Fill would be drawn again over its full rect.
    if (auto* s = dynamic_cast<ui::Slider*>(e)) {
        p.RoundRect(r.x, r.y, r.w, r.h, r.h * 0.4f, ToRgba(e->color, alpha));
        ui::Element* fill = s->FindChild("Fill");
        ui::Color fc = fill ? fill->color : ui::Color{0.3f, 0.8f, 0.3f, 1};
        if (s->Normalized() > 0)
            p.RoundRect(r.x, r.y, r.w * s->Normalized(), r.h, r.h * 0.4f, ToRgba(fc, alpha));
        drawChildren = false;
    } else if (auto* img = dynamic_cast<ui::Image*>(e)) {
        // An empty painter function must not be called, so it is tested first; the tint then
        // stands in.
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
        // Centres the block of lines: with y 100, h 60 and two lines of height 20, they sit at 120
        // and 140.
        const float top = r.y + r.h * 0.5f - float(f.lineHeight) * float(f.lines.size() - 1) * 0.5f;
        for (size_t i = 0; i < f.lines.size(); ++i)
            p.Text(f.lines[i], x, top + float(f.lineHeight) * float(i), f.size, ToRgba(t->textColor, alpha),
                   a, t->bold);
    }
    if (!drawChildren) return;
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
    canvas.Layout();
    DrawElement(p, &canvas.root(), 1, sprites);
    p.Flush();
}

}  // namespace frontend
