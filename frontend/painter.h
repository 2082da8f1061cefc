// Drawing primitives over an SDL renderer: untextured triangles batched into one
// SDL_RenderGeometry call, and text through SDL_ttf with a cache of rendered strings. Works the
// same on a window's renderer and on a software renderer drawing into a surface.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace frontend {

struct Rgba {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

enum class Align { Left, Center, Right };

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

    void Clear(Rgba c);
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

    // Sends the batched triangles. Called before anything that is not a triangle.
    void Flush();
    void SetClip(const SDL_Rect* clip);

    size_t cachedTexts() const { return texts_.size(); }

private:
    TTF_Font* Font(int size, bool bold);
    struct CachedText {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        std::list<std::string>::iterator age;
    };
    CachedText* Render(const std::string& text, int size, bool bold);

    SDL_Renderer* renderer_;
    std::vector<SDL_Vertex> batch_;
    bool batchOpaque_ = false;
    std::string fontPath_, boldPath_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::unordered_map<std::string, CachedText> texts_;
    std::list<std::string> lru_;
};

}  // namespace frontend
