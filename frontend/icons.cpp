/*
 * Finds an icons.json, turns its SVG bodies into coloured surfaces and then textures, and picks
 * the picture, colour and outline that stand for a hero or template. A texture request is written
 * into the cache's scratch key and looked up; on a miss the icon is rasterized or the shape
 * computed pixel by pixel, uploaded and remembered, null results included. Picture names come from
 * the presentation data, loaded on first use and kept until the process ends, so references and
 * pointers into it may be handed out. PaintHeroFace joins both halves and draws polygons and
 * letters when no badge comes back.
 */
#include "frontend/icons.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "config/templates.h"
#include "engine/assets.h"
#include "engine/log.h"

namespace frontend {

namespace {
constexpr float kTwoPi = 6.28318530718f;
}  // namespace

namespace fs = std::filesystem;

namespace {
constexpr const char* kInCheckout = ".cache/icons/package/icons.json";

// The first folder from `start` upwards that holds the set.
fs::path SearchUp(fs::path start) {
    // With an error code, exists() answers false for a folder that cannot be read instead of
    // throwing, and the climb goes on.
    std::error_code ec;
    for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
        fs::path candidate = dir / kInCheckout;
        if (fs::exists(candidate, ec)) return candidate;
        // The root is its own parent, so without this break an absolute path would loop forever. A
        // relative path ends through the empty() test instead.
        if (dir == dir.root_path()) break;
    }
    return {};
}
}  // namespace

// Order of precedence: the environment variable, the data folder's ancestors, the executable's
// ancestors. The variable's path is returned without a check that it exists, so a wrong one shows
// up as Load's "cannot read" error rather than as a silent fall back to the other places.
fs::path IconSet::Find() {
    if (const char* env = std::getenv("QB_ICONS"); env && *env) return env;
    std::error_code ec;
    fs::path data = fs::absolute(engine::AssetProvider::DefaultRoot(), ec);
    if (!ec)
        if (auto p = SearchUp(data.parent_path()); !p.empty()) return p;
    // /proc/self/exe is a Linux link to the running program. Where it does not exist, ec is set
    // and this place is skipped.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        if (auto p = SearchUp(exe.parent_path()); !p.empty()) return p;
    return {};
}

bool IconSet::Load(const fs::path& file, std::string* error) {
    bodies_.clear();
    aliases_.clear();
    // Clearing again matters for the last check below: by then aliases may have been read although
    // no body was, and a failed load must leave both maps empty.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        bodies_.clear();
        aliases_.clear();
        return false;
    };
    if (file.empty())
        return fail("no icon set found (run scripts/setup.sh, or point QB_ICONS at icons.json)");
    std::ifstream in(file);
    if (!in) return fail("cannot read the icon set " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, broken JSON gives a discarded value, which the next check turns into an
    // ordinary failure.
    auto doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("icons") || !doc["icons"].is_object())
        return fail("the icon set " + file.string() + " is not an icons.json (no \"icons\" object)");
    // An entry of the wrong shape is skipped without a message, so one bad icon does not cost the
    // rest of the set.
    for (const auto& [name, icon] : doc["icons"].items())
        if (icon.is_object() && icon.contains("body") && icon["body"].is_string())
            bodies_[name] = icon["body"].get<std::string>();
    if (doc.contains("aliases") && doc["aliases"].is_object())
        for (const auto& [name, alias] : doc["aliases"].items())
            if (alias.is_object() && alias.contains("parent") && alias["parent"].is_string())
                aliases_[name] = alias["parent"].get<std::string>();
    if (bodies_.empty()) return fail("the icon set " + file.string() + " holds no icons");
    return true;
}

// A body of that name wins over an alias. Aliases are followed one step: the parent must itself
// have a body, so an alias of an alias gives null. The pointer refers into the map and lasts until
// the next Load.
const std::string* IconSet::Body(const std::string& name) const {
    if (auto it = bodies_.find(name); it != bodies_.end()) return &it->second;
    if (auto a = aliases_.find(name); a != aliases_.end())
        if (auto it = bodies_.find(a->second); it != bodies_.end()) return &it->second;
    return nullptr;
}

bool IconSet::Has(const std::string& name) const {
    return Body(name) != nullptr;
}

// Gives an empty string for an unknown icon, which Rasterize takes as its signal to stop. The
// colour's alpha is not written into the document.
std::string IconSet::Svg(const std::string& name, Rgba c) const {
    const std::string* body = Body(name);
    if (!body) return {};
    // Room for '#', six hex digits and the terminating zero: {255, 128, 0} gives "#ff8000".
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.r, c.g, c.b);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 512 512\" color=\"";
    out += colour;
    out += "\">";
    // The loader does not know currentColor everywhere, so the colour is written in.
    std::string b = *body;
    for (size_t at = b.find("currentColor"); at != std::string::npos; at = b.find("currentColor", at)) {
        // 12 is the length of "currentColor" and 7 that of the colour put in its place, so the
        // search resumes just behind the replacement.
        b.replace(at, 12, colour);
        at += 7;
    }
    out += b;
    out += "</svg>";
    return out;
}

SDL_Surface* IconSet::Rasterize(const std::string& name, Rgba colour, int size) const {
    if (size <= 0) return nullptr;
    const std::string svg = Svg(name, colour);
    if (svg.empty()) return nullptr;
    // SDL reads straight from svg's buffer without copying it, so svg has to stay alive and
    // unchanged until the stream is closed.
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
    if (!rw) return nullptr;
    SDL_Surface* loaded = IMG_LoadSizedSVG_RW(rw, size, size);
    SDL_RWclose(rw);
    if (!loaded) return nullptr;
    // The conversion makes a second surface in a fixed pixel format, so the loaded one is freed
    // here and the caller owns the result. A failed conversion passes its null on.
    SDL_Surface* out = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    return out;
}

const IconSet& IconSet::Shared() {
    // The static's initializer runs once, on the first call, so both the load and the warnings
    // about missing pictures happen a single time.
    static const IconSet set = [] {
        IconSet s;
        std::string error;
        if (!s.Load(Find(), &error)) {
            engine::log::Warn("pictures: " + error + "; drawing shapes instead");
            return s;
        }
        // A picture named in the data but missing from the set is drawn as its shape.
        const qb::PicturesOptions& p = Presentation().pictures;
        auto check = [&s](const std::string& use, const std::string& icon) {
            if (!s.Has(icon))
                engine::log::Warn("pictures: no icon '" + icon + "' for " + use + "; drawing its shape");
        };
        for (const auto& [k, v] : p.heroes) check(std::string(qb::EnumName(k)), v);
        for (const auto* m : {&p.units, &p.structures, &p.projectiles, &p.ui})
            for (const auto& [k, v] : *m) check(k, v);
        return s;
    }();
    return set;
}

// The bound is at least 1 because Remember takes the list's last entry as soon as the map has
// reached the bound; with 0 that list would be empty on the first call.
IconCache::IconCache(SDL_Renderer* renderer, const IconSet* set, size_t bound)
    : renderer_(renderer), set_(set), bound_(bound < 1 ? 1 : bound) {}

// Entries for missing icons hold null. The cache has to be destroyed before its renderer, since
// SDL_DestroyRenderer frees the renderer's textures itself.
IconCache::~IconCache() {
    for (auto& [k, e] : textures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
}

namespace {
uint32_t Packed(Rgba c) {
    return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | uint32_t(c.a);
}
}  // namespace

// The fields are packed into 64-bit words, each folded in by xor and multiply. The floats go in as
// their bit patterns, so small differences in turn or rim share are not rounded away.
size_t IconCache::KeyHash::operator()(const Key& k) const {
    uint64_t h = std::hash<std::string>{}(k.name);
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    uint32_t turn, share;
    std::memcpy(&turn, &k.turn, sizeof turn);
    std::memcpy(&share, &k.rimShare, sizeof share);
    // The kind takes bits 0 to 7, the size bits 8 to 39 and the sides the bits from 40 up, so they
    // do not overlap.
    mix(uint64_t(uint8_t(k.what)) | uint64_t(uint32_t(k.size)) << 8 | uint64_t(uint32_t(k.sides)) << 40);
    mix(uint64_t(uint32_t(k.size2)) | uint64_t(k.colour0) << 32);
    mix(uint64_t(k.colour1) | uint64_t(k.colour2) << 32);
    mix(uint64_t(turn) | uint64_t(share) << 32);
    return size_t(h);
}

// Screen units to window pixels: 32 at scale 1.5 gives 48. The lower limit of 1 keeps a tiny size
// from rounding to an empty picture, which is why callers reject sizes of 0 or less beforehand.
int IconCache::Pixels(int size) const {
    return std::max(1, int(std::lround(float(size) * scale_)));
}

// Two kinds of nothing are kept apart: nullopt means not in the cache, while a contained null
// means the attempt was made and failed.
std::optional<SDL_Texture*> IconCache::Find() {
    if (auto it = textures_.find(scratch_); it != textures_.end()) {
        // splice moves the list node without copying it, so the iterator stored in age stays
        // valid.
        lru_.splice(lru_.begin(), lru_, it->second.age);
        return it->second.texture;
    }
    return std::nullopt;
}

// Stores t under the scratch key and must follow a Find that missed on that same key, or the list
// would get a second node for one entry. The cache owns the texture and a later miss may destroy
// it, so callers should ask again each time rather than keep the pointer.
SDL_Texture* IconCache::Remember(SDL_Texture* t) {
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    if (textures_.size() >= bound_) {
        // The list points at keys inside the map. The lookup therefore has to come before the
        // erase, and after it the dangling pointer is popped without being read.
        if (auto it = textures_.find(*lru_.back()); it != textures_.end()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            textures_.erase(it);
        }
        lru_.pop_back();
    }
    auto [it, added] = textures_.emplace(scratch_, Entry{t, {}});
    // An unordered_map keeps its elements in place when it rehashes, so the key's address stays
    // good until that entry is erased.
    lru_.push_front(&it->first);
    it->second.age = lru_.begin();
    return t;
}

SDL_Texture* IconCache::Get(const std::string& name, Rgba c, int size) {
    if (!available() || size <= 0) return nullptr;
    const int px = Pixels(size);
    // Every field of the shared scratch key has to be set, also those an icon does not use; a
    // value left from an earlier badge or ellipse would make equal requests look different.
    scratch_.what = 'i';
    scratch_.size = px;
    scratch_.size2 = scratch_.sides = 0;
    scratch_.colour0 = Packed(c);
    scratch_.colour1 = scratch_.colour2 = 0;
    scratch_.turn = scratch_.rimShare = 0;
    scratch_.name.assign(name);
    if (auto known = Find()) return *known;
    SDL_Texture* t = nullptr;
    if (SDL_Surface* s = set_->Rasterize(name, c, px)) {
        t = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
    }
    // A failed rasterization or upload is remembered too, so the work is not repeated every frame.
    return Remember(t);
}

SDL_Texture* IconCache::Badge(const std::string& name, Rgba plate, Rgba rim, Rgba ink, int size) {
    return Badge(name, plate, rim, ink, size, 0, 0);
}

SDL_Texture* IconCache::Badge(const std::string& name, Rgba plate, Rgba rim, Rgba ink, int size, int sides,
                              float turn, float rimShare) {
    if (!available() || size <= 0) return nullptr;
    size = Pixels(size);
    scratch_.what = 'b';
    scratch_.size = size;
    scratch_.size2 = 0;
    scratch_.colour0 = Packed(plate);
    scratch_.colour1 = Packed(rim);
    // The ink's alpha has no effect on the rasterized icon, so it is fixed at 255 here and inks
    // that differ in alpha alone share one texture.
    scratch_.colour2 = Packed({ink.r, ink.g, ink.b, 255});
    scratch_.sides = sides;
    scratch_.turn = turn;
    scratch_.rimShare = rimShare;
    scratch_.name.assign(name);
    if (auto known = Find()) return *known;
    // The icon takes 66% of the plate, or 54% in a triangle, which has less room inside: for 64
    // pixels that is 42 or 34.
    SDL_Surface* icon = set_->Rasterize(name, ink, std::max(1, size * (sides == 3 ? 54 : 66) / 100));
    if (!icon) return Remember(nullptr);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* t = nullptr;
    if (out) {
        // The plate and its rim, with a soft edge one pixel wide. A straight-sided outline is the
        // circle's radius cut down to the polygon's edge in each direction.
        const float r = float(size) * 0.5f, rimWidth = std::max(1.5f * scale_, float(size) * rimShare);
        const float sector = sides >= 3 ? kTwoPi / float(sides) : 0;
        SDL_LockSurface(out);
        for (int y = 0; y < size; ++y) {
            // Rows are stepped by pitch in bytes, since a surface's rows may be padded beyond
            // their pixels.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
            for (int x = 0; x < size; ++x) {
                const float dx = float(x) + 0.5f - r, dy = float(y) + 0.5f - r;
                const float d = std::sqrt(dx * dx + dy * dy);
                float edge = r;
                // The angle is folded into one sector starting at a corner. For a square with r =
                // 32 the edge lies at 32 on the corner and at 32 * cos(45°), about 22.6, in the
                // middle of a side.
                if (sides >= 3) {
                    float a = std::atan2(dy, dx) - turn * kTwoPi;
                    a = std::fmod(a, sector);
                    // fmod keeps the sign of its first argument, so negative angles are shifted
                    // back into the sector.
                    if (a < 0) a += sector;
                    edge = r * std::cos(sector * 0.5f) / std::cos(a - sector * 0.5f);
                }
                const Rgba c = d > edge - rimWidth ? rim : plate;
                // Cover falls from 1 to 0 over the last pixel inside the edge. Only alpha is
                // scaled by it; the colour stays as it is, as SDL's normal blending expects.
                const float cover = std::clamp(edge - d, 0.0f, 1.0f);
                const auto al = uint32_t(float(c.a) * cover);
                row[x] = (al << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
            }
        }
        SDL_UnlockSurface(out);
        // Blending lets the plate show through the icon's transparent pixels; a plain copy would
        // overwrite it with them.
        SDL_SetSurfaceBlendMode(icon, SDL_BLENDMODE_BLEND);
        SDL_Rect at{(size - icon->w) / 2, (size - icon->h) / 2 + (sides == 3 ? size / 10 : 0), icon->w,
                    icon->h};
        SDL_BlitSurface(icon, nullptr, out, &at);
        t = SDL_CreateTextureFromSurface(renderer_, out);
        SDL_FreeSurface(out);
    }
    SDL_FreeSurface(icon);
    return Remember(t);
}

SDL_Texture* IconCache::Ellipse(Rgba c, int rx, int ry, float hole) {
    if (rx <= 0 || ry <= 0) return nullptr;
    rx = Pixels(rx);
    ry = Pixels(ry);
    scratch_.what = 'e';
    scratch_.size = rx;
    scratch_.size2 = ry;
    scratch_.colour0 = Packed(c);
    scratch_.colour1 = scratch_.colour2 = 0;
    scratch_.sides = 0;
    // Clamped before it enters the key, so out-of-range holes share the texture of the limit they
    // are cut to. The key has no field for the hole, so it travels in turn.
    hole = std::clamp(hole, 0.0f, 0.98f);
    scratch_.turn = hole;
    scratch_.rimShare = 0;
    scratch_.name.clear();
    if (auto known = Find()) return *known;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, 2 * rx, 2 * ry, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* t = nullptr;
    if (out) {
        SDL_LockSurface(out);
        for (int y = 0; y < 2 * ry; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
            for (int x = 0; x < 2 * rx; ++x) {
                // Distance from the edge in pixels, along the ellipse's normal (near enough).
                const float dx = (float(x) + 0.5f - float(rx)) / float(rx),
                            dy = (float(y) + 0.5f - float(ry)) / float(ry);
                // Here d is a share of the radii: 0 at the centre and 1 on the outline, whatever
                // the two radii are.
                const float d = std::sqrt(dx * dx + dy * dy);
                const float edge = float(std::min(rx, ry));
                // The shorter radius converts that share to pixels. With radii 40 and 20 the cover
                // is 0.5 on the outline and runs out half a pixel beyond it on the short axis, a
                // full pixel on the long one.
                float cover = std::clamp((1 - d) * edge + 0.5f, 0.0f, 1.0f);
                // The inner edge fades the same way. Without the test, a hole of 0 would thin out
                // the very centre of a solid disc.
                if (hole > 0) cover = std::min(cover, std::clamp((d - hole) * edge + 0.5f, 0.0f, 1.0f));
                const auto a = uint32_t(float(c.a) * cover);
                row[x] = (a << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
            }
        }
        SDL_UnlockSurface(out);
        t = SDL_CreateTextureFromSurface(renderer_, out);
        SDL_FreeSurface(out);
    }
    return Remember(t);
}

const qb::PresentationData& Presentation() {
    static const qb::PresentationData data = [] {
        engine::AssetProvider assets(engine::AssetProvider::DefaultRoot());
        qb::DataErrors errors;
        auto d = qb::LoadPresentationData(assets, errors);
        if (d) return *d;
        std::string why;
        for (const auto& e : errors.all()) why += (why.empty() ? "" : "; ") + e.ToString();
        engine::log::Warn("pictures: the presentation data does not load (" + why +
                          "); drawing shapes instead");
        return qb::PresentationData{};
    }();
    return data;
}

const std::string& HeroPicture(qb::Heroes kind) {
    static const std::string none;
    const auto& heroes = Presentation().pictures.heroes;
    auto it = heroes.find(kind);
    return it == heroes.end() ? none : it->second;
}

// The turn places the first corner, counted from the right towards the bottom because y grows
// downwards. So 0.125 puts a square's corners on the diagonals, and 0.75 is straight up. A name
// not listed, such as "circle", stays round.
void OutlineOf(const std::string& name, int& sides, float& turn) {
    sides = 0;
    turn = 0;
    if (name == "square") sides = 4, turn = 0.125f;
    if (name == "diamond") sides = 4;
    if (name == "hexagon") sides = 6;
    if (name == "octagon") sides = 8, turn = 1.0f / 16;
    if (name == "pentagon") sides = 5, turn = 0.75f;  // a point up
}

// HeroFace holds references, so each string behind them must outlive the call: they come from the
// presentation data or from the statics here. A std::map keeps its nodes in place, so names handed
// out earlier survive new entries.
HeroFace FaceOf(qb::Heroes kind) {
    static const std::string none;
    static std::map<qb::Heroes, std::string> enumNames;
    const auto& cards = Presentation().heroCards;
    auto it = cards.heroes.find(kind);
    const qb::HeroCardText* text = it == cards.heroes.end() ? nullptr : &it->second;
    const std::string* name = text && !text->heroName.empty() ? &text->heroName : nullptr;
    if (!name) {
        std::string& n = enumNames[kind];
        if (n.empty()) n = std::string(qb::EnumName(kind));
        name = &n;
    }
    // Without a colour of its own a hero wears a grey that is neither side's.
    Rgba colour{120, 128, 150, 255};
    if (text && !text->color.empty()) {
        // The first character is skipped as the '#'. "#3366cc" reads as 0x3366cc and gives {51,
        // 102, 204}.
        const unsigned v = unsigned(std::strtoul(text->color.c_str() + 1, nullptr, 16));
        colour = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    }
    HeroFace f{HeroPicture(kind), *name, colour, text ? text->role : none};
    OutlineOf(text ? text->outline : "circle", f.outlineSides, f.outlineTurn);
    return f;
}

// Brightness weighted 3:6:1, then cut to 7/10 so that it looks dimmed: {200, 100, 50} gives 125
// and then 87. The alpha is kept.
Rgba GreyOf(Rgba c) {
    const auto l = uint8_t((int(c.r) * 3 + int(c.g) * 6 + int(c.b)) / 10 * 7 / 10);
    return {l, l, l, c.a};
}

void PaintHeroFace(Painter& p, qb::Heroes kind, float cx, float cy, float size, bool grey, float alpha,
                   const Rgba* rim) {
    const HeroFace f = FaceOf(kind);
    auto shade = [](Rgba c, float k) {
        auto s = [k](uint8_t x) { return uint8_t(std::clamp(float(x) * k, 0.0f, 255.0f)); };
        return Rgba{s(c.r), s(c.g), s(c.b), c.a};
    };
    Rgba plate = grey ? GreyOf(f.colour) : f.colour;
    Rgba edge = rim ? *rim : shade(plate, 0.55f);
    // This greys a rim passed in by the caller. The default rim, already made from the grey plate,
    // becomes darker still.
    if (grey) edge = GreyOf(edge);
    const Rgba ink = grey ? Rgba{200, 200, 205, 255} : Rgba{255, 255, 255, 255};
    const auto a = uint8_t(std::clamp(alpha, 0.0f, 1.0f) * 255);
    // Whole sizes in steps of two pixels, so a few textures serve every card of a kind.
    const int px = std::max(8, int(size * 0.5f) * 2);
    // The alpha is applied when drawing and is not part of the badge, so a fading face keeps using
    // one texture.
    if (SDL_Texture* t = p.icons().Badge(f.picture, plate, edge, ink, px, f.outlineSides, f.outlineTurn,
                                         rim ? 0.13f : 0.09f)) {
        p.Image(t, cx, cy, a);
        return;
    }
    const float r = size * 0.5f;
    // Twelve points are enough: a round token is drawn with 12 sides, and OutlineOf gives 8 at
    // most.
    SDL_FPoint pts[12];
    const int n = f.outlineSides >= 3 ? f.outlineSides : 12;
    for (int i = 0; i < n; ++i) {
        const float ang = (f.outlineTurn + float(i) / float(n)) * kTwoPi;
        pts[i] = {cx + std::cos(ang) * r, cy + std::sin(ang) * r};
    }
    edge.a = plate.a = a;
    p.Polygon(pts, n, edge);
    // The plate is the same polygon shrunk to 86% about the centre, which leaves the first one
    // visible as a rim.
    for (int i = 0; i < n; ++i) pts[i] = {cx + (pts[i].x - cx) * 0.86f, cy + (pts[i].y - cy) * 0.86f};
    p.Polygon(pts, n, plate);
    p.Text(f.name.substr(0, 2), cx, cy, std::max(8, int(r * 0.7f)), {ink.r, ink.g, ink.b, a}, Align::Center,
           true);
}

const std::string& PictureOf(const qb::ObjectTemplate& t) {
    static const std::string none;
    // Template names are unique, so the answer is remembered by name.
    static std::unordered_map<std::string, const std::string*> known;
    // The pointers kept here lead to the presentation data or to none, both of which last for the
    // whole process.
    if (auto it = known.find(t.name); it != known.end()) return *it->second;
    const qb::PicturesOptions& p = Presentation().pictures;
    auto look = [](const std::map<std::string, std::string>& m, const std::string& k) -> const std::string* {
        auto it = m.find(k);
        return it == m.end() ? nullptr : &it->second;
    };
    // The side is cut from the end, and a name that is nothing but a side stays whole. Units are
    // looked up by this base, projectiles and pellets by their full name.
    std::string base = t.name;
    for (const char* side : {"Blue", "Red"})
        if (base.size() > std::strlen(side) && base.ends_with(side))
            base.resize(base.size() - std::strlen(side));
    const std::string* found = nullptr;
    switch (t.kind) {
        case qb::TemplateKind::Hero:
            if (t.hero) found = &HeroPicture(*t.hero);
            break;
        case qb::TemplateKind::Unit:
            found = look(p.units, base);
            break;
        case qb::TemplateKind::Tower:
            found = look(p.structures, "Tower");
            break;
        case qb::TemplateKind::Gates:
            found = look(p.structures, "Gates");
            break;
        case qb::TemplateKind::Projectile:
        case qb::TemplateKind::Pellet:
            found = look(p.projectiles, t.name);
            break;
        default:
            break;
    }
    // A missing entry and an empty one both end as the shared empty string, and that answer is
    // remembered as well.
    if (!found || found->empty()) found = &none;
    known[t.name] = found;
    return *found;
}

}  // namespace frontend
