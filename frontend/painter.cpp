#include "frontend/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "frontend/icons.h"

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
    icons_.reset();
    for (auto& [k, l] : layers_)
        if (l.texture) SDL_DestroyTexture(l.texture);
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

namespace frontend {

void Painter::Image(SDL_Texture* texture, float cx, float cy, uint8_t alpha) {
    if (!texture) return;
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    Image(texture,
          SDL_FRect{std::round(cx - float(w) * 0.5f), std::round(cy - float(h) * 0.5f), float(w), float(h)},
          alpha);
}

void Painter::Image(SDL_Texture* texture, const SDL_FRect& dst, uint8_t alpha) {
    if (!texture || alpha == 0) return;
    Flush();
    SDL_SetTextureAlphaMod(texture, alpha);
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
}

SDL_Texture* Painter::Layer(int slot, int w, int h, uint64_t key, const std::function<void()>& draw) {
    LayerEntry& l = layers_[slot];
    if (l.failed || w <= 0 || h <= 0) return nullptr;
    if (l.texture && l.w == w && l.h == h && l.key == key) return l.texture;
    if (!l.texture || l.w != w || l.h != h) {
        if (l.texture) SDL_DestroyTexture(l.texture);
        l.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!l.texture) {
            l.failed = true;
            return nullptr;
        }
        l.w = w;
        l.h = h;
    }
    Flush();
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, l.texture) != 0) {
        SDL_DestroyTexture(l.texture);
        l = LayerEntry{};
        l.failed = true;
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    draw();
    Flush();
    SDL_SetRenderTarget(renderer_, previous);
    l.key = key;
    return l.texture;
}

IconCache& Painter::icons() {
    if (!icons_) icons_ = std::make_unique<IconCache>(renderer_, &IconSet::Shared());
    return *icons_;
}

int Painter::TextWidth(const std::string& text, int size, bool bold) {
    TTF_Font* font = Font(size, bold);
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

const Painter::Fitted& Painter::Fit(const std::string& text, int size, bool bold, float width) {
    std::string key =
        std::to_string(size) + (bold ? "b" : "") + ":" + std::to_string(int(width)) + ":" + text;
    if (auto it = fitted_.find(key); it != fitted_.end()) return it->second;
    if (fitted_.size() > 512) fitted_.clear();  // names and labels are few; a flood starts over
    Fitted f{text, size};
    if (!text.empty() && float(TextWidth(text, size, bold)) > width) {
        const int smallest = std::max(8, size * 3 / 4);
        while (f.size > smallest && float(TextWidth(text, f.size, bold)) > width) --f.size;
        if (float(TextWidth(text, f.size, bold)) > width) {
            // Cut at character starts only, so a name never ends in half a letter.
            std::string cut = text;
            f.text = "...";
            while (!cut.empty()) {
                size_t end = cut.size() - 1;
                while (end > 0 && (uint8_t(cut[end]) & 0xC0) == 0x80) --end;
                cut.resize(end);
                while (!cut.empty() && cut.back() == ' ') cut.pop_back();
                if (float(TextWidth(cut + "...", f.size, bold)) <= width) {
                    f.text = cut + "...";
                    break;
                }
            }
        }
    }
    return fitted_[key] = f;
}

}  // namespace frontend
