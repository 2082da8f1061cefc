// Paints a UI tree: backgrounds, images (named sprites), texts, sliders, clipped scroll views,
// with the opacity of the canvas groups above them.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/ui.h"
#include "frontend/painter.h"

namespace frontend {

// Paints a named sprite into a rect; false when the name is unknown (then the plain tint shows).
using SpritePainter =
    std::function<bool(Painter&, const std::string& sprite, const engine::ui::Rect&, bool grey, float alpha)>;

// An element that paints its own content over its background, below its children: a board
// seen through a camera, a chart. It takes part in layout and pointer events like any other.
class PaintedElement : public engine::ui::Element {
public:
    std::function<void(Painter&, const engine::ui::Rect&, float alpha)> paint;
};

// A part of the screen that seldom changes (a frame, a board of empty slots), painted with its
// children into a picture once and copied each frame while every element in it stays as it was
// (shown or hidden, place, colours, texts, pictures, state). Its own background must be opaque,
// so that the copy shows exactly what painting it would; otherwise, or with a PaintedElement
// inside, it is painted as any element.
class CachedElement : public engine::ui::Element {
public:
    using engine::ui::Element::Element;
};

void DrawUiTree(Painter& p, engine::ui::Canvas& canvas, const SpritePainter& sprites);

}  // namespace frontend
