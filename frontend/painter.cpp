#include "frontend/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    // The override answers for both weights, so with QB_FONT set the regular and the bold text
    // come from the same file.
    if (const char* env = std::getenv("QB_FONT"); env && *env && fs::exists(env)) return env;
    const char* name = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                            "/usr/share/fonts/TTF", "/usr/local/share/fonts"}) {
        fs::path p = fs::path(dir) / name;
        // With an error code, a directory that cannot be examined counts as a miss and the search
        // goes on instead of throwing.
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
    for (auto& [k, l] : sprites_)
        if (l.texture) SDL_DestroyTexture(l.texture);
    for (auto& [k, l] : layers_)
        if (l.texture) SDL_DestroyTexture(l.texture);
    for (auto& [k, l] : areaLayers_)
        if (l.texture) SDL_DestroyTexture(l.texture);
    for (auto& [k, t] : texts_) SDL_DestroyTexture(t.texture);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

void Painter::SetPixelScale(float scale) {
    pixelScale_ = scale > 0 ? scale : 1;
    if (icons_) icons_->SetScale(pixelScale_);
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
    // A missing bold face is no error: bold text then uses the regular file.
    if (boldPath_.empty()) boldPath_ = fontPath_;
    // Opening one size proves that the file is usable. Other sizes are opened by Font when first
    // asked for.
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
    // A failed open is stored as null too, so that size is not tried again; callers have to check
    // for null.
    fonts_[key] = f;
    return f;
}

void Painter::Clear(Rgba c, const SDL_Rect* covered) {
    batch_.clear();
    rects_.clear();
    // A frame begins. The pictures of parts no longer shown (a battle's HUD after the battle)
    // go after ten seconds at 60 frames a second.
    ++frames_;
    for (auto it = areaLayers_.begin(); it != areaLayers_.end();) {
        if (frames_ - it->second.lastUse > 600) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = areaLayers_.erase(it);
        } else {
            ++it;
        }
    }
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    if (covered && !SDL_GetRenderTarget(renderer_)) {
        // The screen around the covered part, in at most four rectangles.
        SDL_Rect screen{};
        SDL_RenderGetViewport(renderer_, &screen);
        SDL_Rect in{};
        const SDL_Rect whole{0, 0, screen.w, screen.h};
        if (SDL_IntersectRect(covered, &whole, &in)) {
            const SDL_Rect around[4] = {{0, 0, screen.w, in.y},
                                        {0, in.y + in.h, screen.w, screen.h - in.y - in.h},
                                        {0, in.y, in.x, in.h},
                                        {in.x + in.w, in.y, screen.w - in.x - in.w, in.h}};
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            for (const SDL_Rect& r : around)
                if (r.w > 0 && r.h > 0) SDL_RenderFillRect(renderer_, &r);
            return;
        }
    }
    int logicalW = 0, logicalH = 0;
    SDL_RenderGetLogicalSize(renderer_, &logicalW, &logicalH);
    if (logicalW > 0 && !SDL_GetRenderTarget(renderer_)) {
        // A scaled screen: the colour fills the screen, not the bars beside it.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, nullptr);
        return;
    }
    SDL_RenderClear(renderer_);
}

void Painter::Triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Rgba col) {
    if (col.a == 0) return;
    // Opaque runs go without blending, which the software renderer does far faster; a change
    // between opaque and translucent starts a new run so the painter's order holds.
    const bool opaque = col.a == 255;
    if (!rects_.empty()) FlushRects();
    if (opaque != batchOpaque_ && !batch_.empty()) Flush();
    batchOpaque_ = opaque;
    SDL_Color sc{col.r, col.g, col.b, col.a};
    if (ox_ != 0 || oy_ != 0)
        for (SDL_FPoint* pt : {&a, &b, &c}) {
            pt->x += ox_;
            pt->y += oy_;
        }
    batch_.push_back({a, sc, {0, 0}});
    batch_.push_back({b, sc, {0, 0}});
    batch_.push_back({c, sc, {0, 0}});
}

void Painter::Quad(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_FPoint d, Rgba col) {
    Triangle(a, b, c, col);
    Triangle(a, c, d, col);
}

void Painter::Polygon(const SDL_FPoint* p, int n, Rgba col) {
    // A fan around the first point: five points give three triangles, and fewer than three points
    // draw nothing.
    for (int i = 1; i + 1 < n; ++i) Triangle(p[0], p[i], p[i + 1], col);
}

void Painter::Rect(float x, float y, float w, float h, Rgba col) {
    if (col.a == 0 || w <= 0 || h <= 0) return;
    if (!batch_.empty()) Flush();
    if (!rects_.empty() &&
        (rectColor_.r != col.r || rectColor_.g != col.g || rectColor_.b != col.b || rectColor_.a != col.a))
        FlushRects();
    rectColor_ = col;
    x += ox_;
    y += oy_;
    // Whole pixels, so a rectangle meets the triangles beside it without a seam or an overlap.
    const float x0 = std::round(x), y0 = std::round(y), x1 = std::round(x + w), y1 = std::round(y + h);
    if (x1 > x0 && y1 > y0) rects_.push_back({x0, y0, x1 - x0, y1 - y0});
}

void Painter::RoundRect(float x, float y, float w, float h, float r, Rgba col) {
    // The radius cannot exceed half the shorter side. A 40 x 10 box asked for radius 8 gets 5, and
    // its side strips then have height 0, which Rect ignores.
    r = std::round(std::min({r, w * 0.5f, h * 0.5f}));
    if (r < 1) {
        Rect(x, y, w, h, col);
        return;
    }
    x = std::round(x);
    y = std::round(y);
    w = std::round(w);
    h = std::round(h);
    // A cross of three rectangles and a quarter disc in each corner: no part drawn twice, so a
    // translucent panel blends evenly, and the big areas go through the fast rectangle fill.
    Rect(x + r, y, w - 2 * r, h, col);
    Rect(x, y + r, r, h - 2 * r, col);
    Rect(x + w - r, y + r, r, h - 2 * r, col);
    const float cx[4] = {x + w - r, x + w - r, x + r, x + r};
    const float cy[4] = {y + r, y + h - r, y + h - r, y + r};
    // Start angles in turns, matching cx and cy. As y grows downward, -0.25 points up, so the
    // corners run top right, bottom right, bottom left, top left.
    const float start[4] = {-0.25f, 0, 0.25f, 0.5f};
    constexpr int kSteps = 4;
    for (int c = 0; c < 4; ++c) {
        SDL_FPoint centre{cx[c], cy[c]};
        SDL_FPoint prev{};
        for (int s = 0; s <= kSteps; ++s) {
            float a = (start[c] + 0.25f * float(s) / kSteps) * kTau;
            SDL_FPoint pt{cx[c] + std::cos(a) * r, cy[c] + std::sin(a) * r};
            // The first point only sets `prev`; the five points of a corner make four triangles.
            if (s > 0) Triangle(centre, prev, pt, col);
            prev = pt;
        }
    }
}

void Painter::Circle(float cx, float cy, float r, Rgba col, int segments) {
    Ellipse(cx, cy, r, r, col, segments);
}

void Painter::Ellipse(float cx, float cy, float rx, float ry, Rgba col, int segments) {
    SDL_FPoint c{cx, cy};
    SDL_FPoint prev{cx + rx, cy};
    // Runs up to and including `segments`, so the last triangle returns to the starting angle and
    // closes the outline.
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
    // A line without length has no direction, and the division below would be by zero.
    if (len < 1e-3f) return;
    // Half the width, at right angles to the line: from (0,0) to (10,0) with width 4 this is
    // (0,2), giving corners at y = 2 and y = -2.
    float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
    Quad({a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}, col);
}

void Painter::FlushRects() {
    if (rects_.empty()) return;
    const Rgba c = rectColor_;
    SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectsF(renderer_, rects_.data(), int(rects_.size()));
    rects_.clear();
}

void Painter::Flush() {
    FlushRects();
    if (batch_.empty()) return;
    SDL_SetRenderDrawBlendMode(renderer_, batchOpaque_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // Without an index list, each three consecutive vertices form a triangle, which is how
    // Triangle appends them.
    SDL_RenderGeometry(renderer_, nullptr, batch_.data(), int(batch_.size()), nullptr, 0);
    batch_.clear();
}

void Painter::SetClip(const SDL_Rect* clip) {
    Flush();
    if (clip && (ox_ != 0 || oy_ != 0)) {
        SDL_Rect moved{clip->x + int(ox_), clip->y + int(oy_), clip->w, clip->h};
        SDL_RenderSetClipRect(renderer_, &moved);
        return;
    }
    SDL_RenderSetClipRect(renderer_, clip);
}

// Looks the string up by size, weight, colour and text, rendering it on a miss; bold white "Hi" at
// 16 has the key "16bffffff:Hi". Alpha is not in the key because Text applies it per draw. The
// pointer leads into texts_ and is good only until that entry is evicted.
Painter::CachedText* Painter::Render(const std::string& text, int size, bool bold, Rgba col) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%d%c%02x%02x%02x:", size, bold ? 'b' : 'r', col.r, col.g, col.b);
    std::string key = prefix + text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        // Moves the entry to the front as most recently used. Splicing keeps list iterators valid,
        // so the stored `age` still points at it.
        lru_.splice(lru_.begin(), lru_, it->second.age);
        return &it->second;
    }
    TTF_Font* font = Font(size, bold);
    if (!font) return nullptr;
    // Rendered in its colour: a copy without colour modulation takes the renderer's fastest
    // blending path. Only the fade is a modulation.
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{col.r, col.g, col.b, 255});
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    CachedText c{t, s->w, s->h, {}};
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    if (texts_.size() >= kTextCacheSize) {
        // `oldest` refers to the string inside the list node, so the node may go only after the
        // texture and the map entry have been removed.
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
    TTF_Font* font = Font(size, bold);
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return {0, 0};
    return {w, h};
}

void Painter::Text(const std::string& text, float x, float y, int size, Rgba col, Align align, bool bold) {
    if (text.empty() || col.a == 0) return;
    const float scale = pixelScale_;
    const int pixels = scale == 1 ? size : std::max(1, int(std::lround(float(size) * scale)));
    CachedText* c = Render(text, pixels, bold, col);
    if (!c) return;
    Flush();  // keep the painter's order: what was batched before lies under the text
    const float w = float(c->w) / scale, h = float(c->h) / scale;
    float left = align == Align::Left ? x : align == Align::Center ? x - w * 0.5f : x - w;
    SDL_FRect dst{std::round(left) + ox_, std::round(y - h * 0.5f) + oy_, w, h};
    SDL_SetTextureAlphaMod(c->texture, col.a);
    SDL_RenderCopyF(renderer_, c->texture, nullptr, &dst);
}

}  // namespace frontend

namespace frontend {

void Painter::Image(SDL_Texture* texture, float cx, float cy, uint8_t alpha) {
    if (!texture) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    const float w = float(tw) / pixelScale_, h = float(th) / pixelScale_;
    // The corner on a whole window pixel, so the copy lands pixel for pixel.
    auto snap = [this](float v) { return std::round(v * pixelScale_) / pixelScale_; };
    Image(texture, SDL_FRect{snap(cx - w * 0.5f), snap(cy - h * 0.5f), w, h}, alpha);
}

void Painter::Image(SDL_Texture* texture, const SDL_FRect& dst, uint8_t alpha) {
    if (!texture || alpha == 0) return;
    Flush();
    SDL_SetTextureAlphaMod(texture, alpha);
    const SDL_FRect at{dst.x + ox_, dst.y + oy_, dst.w, dst.h};
    SDL_RenderCopyF(renderer_, texture, nullptr, &at);
}

SDL_Texture* Painter::Layer(int slot, int w, int h, uint64_t key, const std::function<void()>& draw) {
    return Draw(layers_[slot], 0, 0, w, h, key, draw);
}

SDL_Texture* Painter::Layer(const void* owner, const SDL_FRect& area, uint64_t key,
                            const std::function<void()>& draw) {
    LayerEntry& l = areaLayers_[owner];
    l.lastUse = frames_;
    // Whole pixels, so the picture lands on the same pixels the part would have been drawn on.
    return Draw(l, std::round(area.x), std::round(area.y), int(std::lround(area.w)), int(std::lround(area.h)),
                key, draw);
}

SDL_Texture* Painter::Draw(LayerEntry& l, float x, float y, int w, int h, uint64_t key,
                           const std::function<void()>& draw) {
    if (l.failed || w <= 0 || h <= 0) return nullptr;
    // As many pixels as the picture covers in the window, so a scaled-up window shows it sharp.
    const int pw = std::max(1, int(std::lround(float(w) * pixelScale_)));
    const int ph = std::max(1, int(std::lround(float(h) * pixelScale_)));
    if (l.texture && l.w == pw && l.h == ph && l.key == key) return l.texture;
    if (!l.texture || l.w != pw || l.h != ph) {
        if (l.texture) SDL_DestroyTexture(l.texture);
        l.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw, ph);
        if (!l.texture) {
            l.failed = true;
            return nullptr;
        }
        l.w = pw;
        l.h = ph;
    }
    Flush();
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, l.texture) != 0) {
        SDL_DestroyTexture(l.texture);
        const uint64_t lastUse = l.lastUse;
        l = LayerEntry{};
        l.failed = true;
        l.lastUse = lastUse;
        return nullptr;
    }
    if (pw != w || ph != h) SDL_RenderSetScale(renderer_, float(pw) / float(w), float(ph) / float(h));
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    ++layersPainted_;
    const float ox = ox_, oy = oy_;
    ox_ -= x;
    oy_ -= y;
    draw();
    Flush();
    ox_ = ox;
    oy_ = oy;
    SDL_SetRenderTarget(renderer_, previous);
    l.key = key;
    return l.texture;
}

SDL_Texture* Painter::PaintSprite(uint64_t key, int w, int h, const std::function<void()>& draw) {
    // Levels, sizes and colours of a battle make a few hundred; more than this is a flood (a
    // long run through many window sizes), which starts the collection over.
    constexpr size_t kMaxSprites = 1024;
    // Painted only straight onto the screen: inside another picture the offsets and the scale
    // belong to that one.
    if (SDL_GetRenderTarget(renderer_)) return nullptr;
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        if (sprites_.size() >= kMaxSprites) {
            for (auto& [k, l] : sprites_)
                if (l.texture) SDL_DestroyTexture(l.texture);
            sprites_.clear();
        }
        it = sprites_.emplace(key, LayerEntry{}).first;
    }
    // A new pixel scale paints the picture again at its new size.
    SDL_Texture* t = Draw(it->second, 0, 0, w, h, key, draw);
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

IconCache& Painter::icons() {
    // Room for every token, disc and card picture of a crowded battle at its few sizes.
    if (!icons_) {
        icons_ = std::make_unique<IconCache>(renderer_, &IconSet::Shared(), 2048);
        icons_->SetScale(pixelScale_);
    }
    return *icons_;
}

int Painter::TextWidth(const std::string& text, int size, bool bold) {
    TTF_Font* font = Font(size, bold);
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Returns a reference into the cache, so copy the result if it is needed beyond the next Fit call,
// which may clear the cache.
const Painter::Fitted& Painter::Fit(const std::string& text, int size, bool bold, float width) {
    std::string key =
        std::to_string(size) + (bold ? "b" : "") + ":" + std::to_string(int(width)) + ":" + text;
    if (auto it = fitted_.find(key); it != fitted_.end()) return it->second;
    if (fitted_.size() > 512) fitted_.clear();  // names and labels are few; a flood starts over
    Fitted f{text, size};
    if (!text.empty() && float(TextWidth(text, size, bold)) > width) {
        // The lower limit is three quarters of the size but at least 8: size 20 may shrink to 15,
        // size 10 only to 8.
        const int smallest = std::max(8, size * 3 / 4);
        while (f.size > smallest && float(TextWidth(text, f.size, bold)) > width) --f.size;
        if (float(TextWidth(text, f.size, bold)) > width) {
            // Cut at character starts only, so a name never ends in half a letter.
            std::string cut = text;
            // Stays like this when not even one character fits beside the dots.
            f.text = "...";
            while (!cut.empty()) {
                // Steps back over UTF-8 continuation bytes to the lead byte. In "Zoë", four bytes
                // long, it moves from index 3 to 2 and cuts to "Zo".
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

const Painter::Wrapped& Painter::FitLines(const std::string& text, int size, bool bold, float width,
                                          float height) {
    std::string key = std::to_string(size) + (bold ? "b" : "") + ":" + std::to_string(int(width)) + "x" +
                      std::to_string(int(height)) + ":" + text;
    if (auto it = wrapped_.find(key); it != wrapped_.end()) return it->second;
    if (wrapped_.size() > 512) wrapped_.clear();
    auto lineHeight = [&](int s) {
        TTF_Font* font = Font(s, bold);
        return font ? TTF_FontLineSkip(font) : s;
    };
    const bool fitsOnOneLine = float(TextWidth(text, size, bold)) <= width;
    std::vector<std::string> words;
    // Splits at spaces, skipping empty pieces from repeated spaces. Text that fits on one line is
    // not split at all.
    for (size_t at = 0; !fitsOnOneLine && at < text.size();) {
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // The words in lines of size `s` when every line fits the box and the box holds them all.
    auto wrap = [&](int s, Wrapped& out) {
        if (words.size() < 2) return false;
        std::vector<std::string> lines;
        for (const auto& word : words) {
            // Greedy: each line takes words while they fit.
            if (!lines.empty() && float(TextWidth(lines.back() + " " + word, s, bold)) <= width)
                lines.back() += " " + word;
            else
                lines.push_back(word);
            // A single word wider than the box makes the whole attempt fail, so a word is never
            // cut here.
            if (float(TextWidth(lines.back(), s, bold)) > width) return false;
        }
        if (float(lineHeight(s)) * float(lines.size()) > height) return false;
        out = {std::move(lines), s, lineHeight(s)};
        return true;
    };
    // In order: one line as it is; lines in the full size when the box is tall enough; one
    // smaller line; smaller lines; the one cut line.
    Wrapped w;
    if (fitsOnOneLine || !wrap(size, w)) {
        // A copy, not a reference, so it does not depend on what later happens to the cache of
        // Fit.
        const Fitted one = Fit(text, size, bold, width);
        w = {{one.text}, one.size, lineHeight(one.size)};
        // A changed text means that Fit had to cut it, and only then are smaller lines tried: size
        // 16 tries 15 down to 12. `wrap` writes to `w` only on success, so otherwise the cut line
        // stays.
        if (one.text != text)
            for (int s = size - 1; s >= std::max(8, size * 3 / 4); --s)
                if (wrap(s, w)) break;
    }
    return wrapped_[key] = w;
}

}  // namespace frontend
