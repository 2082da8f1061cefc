#include "frontend/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace frontend {

namespace {
constexpr float kTau = 6.28318530718f;
// Enough distinct strings for every label, level and floating number of a busy frame.
constexpr size_t kTextCacheSize = 1500;
}  // namespace

std::string FindFont(bool bold) {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("QB_FONT"); env && *env && fs::exists(env)) return env;
    const char* name = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                            "/usr/share/fonts/TTF", "/usr/local/share/fonts"}) {
        fs::path p = fs::path(dir) / name;
        std::error_code ec;
        if (fs::exists(p, ec)) return p.string();
    }
    return {};
}

Painter::Painter(SDL_Renderer* renderer) : renderer_(renderer) {
    batch_.reserve(1 << 16);
}

Painter::~Painter() {
    for (auto& [k, t] : texts_) SDL_DestroyTexture(t.texture);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

bool Painter::LoadFont(std::string* error) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return false;
    }
    fontPath_ = FindFont(false);
    boldPath_ = FindFont(true);
    if (fontPath_.empty()) {
        if (error)
            *error =
                "font DejaVuSans.ttf not found in /usr/share/fonts/truetype/dejavu (install "
                "fonts-dejavu-core, "
                "or point QB_FONT at a .ttf file)";
        return false;
    }
    if (boldPath_.empty()) boldPath_ = fontPath_;
    if (!Font(16, false)) {
        if (error) *error = "cannot open font " + fontPath_ + ": " + TTF_GetError();
        return false;
    }
    return true;
}

TTF_Font* Painter::Font(int size, bool bold) {
    auto key = std::make_pair(size, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont((bold ? boldPath_ : fontPath_).c_str(), size);
    fonts_[key] = f;
    return f;
}

void Painter::Clear(Rgba c) {
    batch_.clear();
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

void Painter::Triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Rgba col) {
    if (col.a == 0) return;
    // Opaque runs go without blending, which the software renderer does far faster; a change
    // between opaque and translucent starts a new run so the painter's order holds.
    const bool opaque = col.a == 255;
    if (opaque != batchOpaque_ && !batch_.empty()) Flush();
    batchOpaque_ = opaque;
    SDL_Color sc{col.r, col.g, col.b, col.a};
    batch_.push_back({a, sc, {0, 0}});
    batch_.push_back({b, sc, {0, 0}});
    batch_.push_back({c, sc, {0, 0}});
}

void Painter::Quad(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_FPoint d, Rgba col) {
    Triangle(a, b, c, col);
    Triangle(a, c, d, col);
}

void Painter::Polygon(const SDL_FPoint* p, int n, Rgba col) {
    for (int i = 1; i + 1 < n; ++i) Triangle(p[0], p[i], p[i + 1], col);
}

void Painter::Rect(float x, float y, float w, float h, Rgba col) {
    Quad({x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, col);
}

void Painter::RoundRect(float x, float y, float w, float h, float r, Rgba col) {
    r = std::min({r, w * 0.5f, h * 0.5f});
    if (r < 1) {
        Rect(x, y, w, h, col);
        return;
    }
    // An octagon-ish outline: four corner arcs of three segments each.
    SDL_FPoint pts[16];
    int n = 0;
    const float cx[4] = {x + w - r, x + w - r, x + r, x + r};
    const float cy[4] = {y + r, y + h - r, y + h - r, y + r};
    const float start[4] = {-0.25f, 0, 0.25f, 0.5f};
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 4; ++s) {
            float a = (start[c] + 0.25f * float(s) / 3.0f) * kTau;
            pts[n++] = {cx[c] + std::cos(a) * r, cy[c] + std::sin(a) * r};
        }
    Polygon(pts, n, col);
}

void Painter::Circle(float cx, float cy, float r, Rgba col, int segments) {
    Ellipse(cx, cy, r, r, col, segments);
}

void Painter::Ellipse(float cx, float cy, float rx, float ry, Rgba col, int segments) {
    SDL_FPoint c{cx, cy};
    SDL_FPoint prev{cx + rx, cy};
    for (int i = 1; i <= segments; ++i) {
        float a = kTau * float(i) / float(segments);
        SDL_FPoint p{cx + std::cos(a) * rx, cy + std::sin(a) * ry};
        Triangle(c, prev, p, col);
        prev = p;
    }
}

void Painter::Line(SDL_FPoint a, SDL_FPoint b, float width, Rgba col) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-3f) return;
    float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
    Quad({a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}, col);
}

void Painter::Flush() {
    if (batch_.empty()) return;
    SDL_SetRenderDrawBlendMode(renderer_, batchOpaque_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, batch_.data(), int(batch_.size()), nullptr, 0);
    batch_.clear();
}

void Painter::SetClip(const SDL_Rect* clip) {
    Flush();
    SDL_RenderSetClipRect(renderer_, clip);
}

Painter::CachedText* Painter::Render(const std::string& text, int size, bool bold) {
    std::string key = std::to_string(size) + (bold ? "b:" : ":") + text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.age);
        return &it->second;
    }
    TTF_Font* font = Font(size, bold);
    if (!font) return nullptr;
    // Rendered white once; the colour is a modulation at draw time, so one texture serves all.
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    CachedText c{t, s->w, s->h, {}};
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    if (texts_.size() >= kTextCacheSize) {
        const std::string& oldest = lru_.back();
        SDL_DestroyTexture(texts_[oldest].texture);
        texts_.erase(oldest);
        lru_.pop_back();
    }
    lru_.push_front(key);
    c.age = lru_.begin();
    return &(texts_[key] = c);
}

SDL_Point Painter::Measure(const std::string& text, int size, bool bold) {
    if (text.empty()) return {0, 0};
    CachedText* c = Render(text, size, bold);
    return c ? SDL_Point{c->w, c->h} : SDL_Point{0, 0};
}

void Painter::Text(const std::string& text, float x, float y, int size, Rgba col, Align align, bool bold) {
    if (text.empty() || col.a == 0) return;
    CachedText* c = Render(text, size, bold);
    if (!c) return;
    Flush();  // keep the painter's order: what was batched before lies under the text
    float left = align == Align::Left ? x : align == Align::Center ? x - float(c->w) * 0.5f : x - float(c->w);
    SDL_FRect dst{std::round(left), std::round(y - float(c->h) * 0.5f), float(c->w), float(c->h)};
    SDL_SetTextureColorMod(c->texture, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(c->texture, col.a);
    SDL_RenderCopyF(renderer_, c->texture, nullptr, &dst);
}

}  // namespace frontend
