// Drawing primitives over an SDL renderer: untextured triangles batched into one
// SDL_RenderGeometry call, and text through SDL_ttf with a cache of rendered strings. Works the
// same on a window's renderer and on a software renderer drawing into a surface.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace frontend {

struct Rgba {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

enum class Align { Left, Center, Right };

class IconCache;

// Where the game's font is, or an empty string. QB_FONT overrides the Debian location.
std::string FindFont(bool bold);

class Painter {
public:
    explicit Painter(SDL_Renderer* renderer);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Opens the font; false with a one-line reason (which font, where it was looked for).
    bool LoadFont(std::string* error);

    SDL_Renderer* renderer() const { return renderer_; }
    // Window pixels per screen unit. Texts are rendered at their size times this and drawn back
    // at their size, so a window scaled up shows them sharp; sizes and fitting are unchanged.
    void SetPixelScale(float scale);
    float pixelScale() const { return pixelScale_; }

    // Starts a frame on colour c. `covered`, when given, is a part of the screen the caller
    // paints over with something opaque next (the battlefield's ground): it is left as it is, so
    // its pixels are not written twice.
    void Clear(Rgba c, const SDL_Rect* covered = nullptr);
    void Triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Rgba col);
    void Quad(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_FPoint d, Rgba col);
    // A convex polygon as a fan.
    void Polygon(const SDL_FPoint* points, int count, Rgba col);
    void Rect(float x, float y, float w, float h, Rgba col);
    void RoundRect(float x, float y, float w, float h, float radius, Rgba col);
    void Circle(float cx, float cy, float r, Rgba col, int segments = 16);
    void Ellipse(float cx, float cy, float rx, float ry, Rgba col, int segments = 16);
    void Line(SDL_FPoint a, SDL_FPoint b, float width, Rgba col);

    // Text with its top-left, centre or right edge at x and its vertical centre at y.
    void Text(const std::string& text, float x, float y, int size, Rgba col, Align align = Align::Center,
              bool bold = false);
    // Width and height of the text in pixels.
    SDL_Point Measure(const std::string& text, int size, bool bold = false);

    // A picture made for this painter's pixel scale (an icon of icons(), a Sprite) centred on
    // (cx, cy): its own size in window pixels, its size over the scale in screen units, so it is
    // copied pixel for pixel, never stretched. Faded by alpha.
    void Image(SDL_Texture* texture, float cx, float cy, uint8_t alpha = 255);
    // The same stretched over a rectangle.
    void Image(SDL_Texture* texture, const SDL_FRect& dst, uint8_t alpha = 255);
    // A picture kept between frames in slot `slot`: `draw` paints it (through this painter, from
    // the top-left of a w x h texture) only when `key` or the size changed. Null when the renderer
    // cannot draw into textures; then the caller draws directly.
    SDL_Texture* Layer(int slot, int w, int h, uint64_t key, const std::function<void()>& draw);
    // The same for the part `area` of the screen, kept under `owner` (an element, say): `draw`
    // paints in screen coordinates and the picture holds what falls inside the area, to be
    // shown with Image(texture, area). A picture not asked for during a few seconds of frames
    // is let go.
    SDL_Texture* Layer(const void* owner, const SDL_FRect& area, uint64_t key,
                       const std::function<void()>& draw);

    // A small picture kept under `key` (a level badge, say) among many others: `draw` paints it,
    // from the top-left of a w x h picture, only the first time it is asked for at this pixel
    // scale; show it with Image(texture, cx, cy). Painting many small shapes and a text once
    // and copying them afterwards is what keeps a crowded field cheap on the software
    // renderer. Null when the renderer cannot draw into textures; then the caller draws directly.
    template <class Draw>
    SDL_Texture* Sprite(uint64_t key, int w, int h, Draw&& draw) {
        if (auto it = sprites_.find(key); it != sprites_.end() && it->second.w == PixelsOf(w) &&
                                          it->second.h == PixelsOf(h) && it->second.key == key)
            return it->second.texture;
        return PaintSprite(key, w, h, std::function<void()>(std::forward<Draw>(draw)));
    }
    size_t sprites() const { return sprites_.size(); }

    // The game's pictures for this renderer (the process-wide icon set, textures cached here).
    IconCache& icons();

    // How a text is shown in a box `width` pixels wide: as it is when it fits, else in a smaller
    // size (down to three quarters), else at that size cut to the longest prefix of whole UTF-8
    // characters that fits with "..." after it. Remembered, so asking every frame is cheap.
    struct Fitted {
        std::string text;
        int size = 0;
    };
    const Fitted& Fit(const std::string& text, int size, bool bold, float width);
    // The same in a box `width` x `height`: a text too wide for one line is broken at spaces
    // into lines of its own size when the height holds them, else it shrinks on one line as Fit
    // does, and when even that would cut it, it takes lines of the largest smaller size (down
    // to three quarters) that fit; when none does, it is the one cut line of Fit.
    struct Wrapped {
        std::vector<std::string> lines;
        int size = 0;
        int lineHeight = 0;
    };
    const Wrapped& FitLines(const std::string& text, int size, bool bold, float width, float height);

    // Sends the batched triangles and rectangles. Called before anything drawn another way.
    void Flush();
    void SetClip(const SDL_Rect* clip);

    size_t cachedTexts() const { return texts_.size(); }
    // How many times a layer's picture was painted (not merely copied) since the start.
    size_t layersPainted() const { return layersPainted_; }

private:
    TTF_Font* Font(int size, bool bold);
    struct CachedText {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        std::list<std::string>::iterator age;
    };
    CachedText* Render(const std::string& text, int size, bool bold, Rgba col);

    SDL_Renderer* renderer_;
    float pixelScale_ = 1;
    void FlushRects();
    std::vector<SDL_Vertex> batch_;
    bool batchOpaque_ = false;
    // Axis-aligned rectangles go to the renderer's rectangle fill, which on the software renderer
    // is several times faster than the same area as triangles; a run shares one colour.
    std::vector<SDL_FRect> rects_;
    Rgba rectColor_;
    std::string fontPath_, boldPath_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::unordered_map<std::string, CachedText> texts_;
    std::list<std::string> lru_;
    std::unique_ptr<IconCache> icons_;
    int TextWidth(const std::string& text, int size, bool bold);
    std::unordered_map<std::string, Fitted> fitted_;
    std::unordered_map<std::string, Wrapped> wrapped_;
    struct LayerEntry {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        uint64_t key = 0;
        bool failed = false;
        uint64_t lastUse = 0;
    };
    SDL_Texture* Draw(LayerEntry& l, float x, float y, int w, int h, uint64_t key,
                      const std::function<void()>& draw);
    int PixelsOf(int units) const { return std::max(1, int(std::lround(float(units) * pixelScale_))); }
    SDL_Texture* PaintSprite(uint64_t key, int w, int h, const std::function<void()>& draw);
    std::unordered_map<uint64_t, LayerEntry> sprites_;
    std::map<int, LayerEntry> layers_;
    std::map<const void*, LayerEntry> areaLayers_;
    uint64_t frames_ = 0;
    size_t layersPainted_ = 0;
    // Added to every position while a part of the screen is painted into its picture.
    float ox_ = 0, oy_ = 0;
};

}  // namespace frontend
