// The game's pictures: a set of one-colour vector icons (an icons.json of SVG path bodies on a
// 512 x 512 box, drawn in `currentColor`), turned into textures on demand.
//
//   frontend::IconSet set;
//   if (!set.Load(frontend::IconSet::Find(), &error)) log the warning and draw shapes instead;
//   frontend::IconCache icons(renderer, &set);
//   painter.Image(icons.Get("broadsword", {255, 255, 255, 255}, 32), x, y);
//
// A missing or broken set never stops the game: every caller has a drawn fallback, and Get
// answers null for an icon the set does not hold.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "config/presentation_data.h"
#include "frontend/painter.h"

namespace qb {
struct ObjectTemplate;
}

namespace frontend {

// The pictures and crowd limits of data/Presentation, loaded once for the process; without them
// (a broken data copy) the defaults, with no pictures, after one logged warning.
const qb::PresentationData& Presentation();
// The icon name of a combat or projectile template: a hero by its kind, a wave unit by its kind
// (the template name without its side), a tower or gates, a projectile by name. Empty if none.
const std::string& PictureOf(const qb::ObjectTemplate& t);
// The icon name of a hero kind; empty if none.
const std::string& HeroPicture(qb::Heroes kind);

// A hero's one face: the same picture, name, colour and token outline on the battle board, the
// field, the fight screen's deck, the cards screen, rewards, chests and deals. Every screen that
// shows a hero asks here, so no screen picks a colour of its own.
struct HeroFace {
    const std::string& picture;  // icon name (empty without one)
    const std::string& name;     // "Orb Master"
    Rgba colour;
    const std::string& role;  // one word for a new player ("tank"); may be empty
    int outlineSides = 0;     // 0 round, else the sides of the token's outline
    float outlineTurn = 0;    // the outline's turn, in turns (0.125 stands a square on its side)
};
HeroFace FaceOf(qb::Heroes kind);
// Paints a hero's face centred at (cx, cy), `size` pixels across: its picture on a plate of its
// colour in its outline, with a rim (the darker colour unless given). Grey while it cannot be
// used. Without the picture set, the outline in its colour with the name's first letters.
class IconCache;
void PaintHeroFace(Painter& p, qb::Heroes kind, float cx, float cy, float size, bool grey, float alpha,
                   const Rgba* rim = nullptr);
Rgba GreyOf(Rgba c);
// Sides and turn of a token outline by its data name ("circle", "square", "diamond", ...).
void OutlineOf(const std::string& name, int& sides, float& turn);

class IconSet {
public:
    // Where the set is: QB_ICONS (the icons.json itself), else `.cache/icons/package/icons.json`
    // in the checkout that holds the game's data folder or its executable. Empty when nowhere.
    static std::filesystem::path Find();

    // Reads an icons.json; false with a one-line reason (the set stays empty).
    bool Load(const std::filesystem::path& iconsJson, std::string* error);
    bool empty() const { return bodies_.empty(); }
    size_t size() const { return bodies_.size(); }
    bool Has(const std::string& name) const;

    // The icon's SVG document in the given colour.
    std::string Svg(const std::string& name, Rgba colour) const;
    // The icon drawn into a new ARGB surface of size x size (the caller frees it); null when the
    // set does not hold it or the picture does not load.
    SDL_Surface* Rasterize(const std::string& name, Rgba colour, int size) const;

    // The set loaded once for the whole process (Find, then Load); logs one warning when it is
    // not there and answers an empty set from then on.
    static const IconSet& Shared();

private:
    const std::string* Body(const std::string& name) const;
    std::unordered_map<std::string, std::string> bodies_;
    std::unordered_map<std::string, std::string> aliases_;
};

// Textures of icons for one renderer, one per (icon, colour, size), the least recently used
// dropped first once the bound is reached. Sizes are in screen units; the pictures are made
// `scale` times as many window pixels across, so a big window shows them sharp and copies them
// without stretching (draw them with Painter::Image(texture, cx, cy)).
class IconCache {
public:
    IconCache(SDL_Renderer* renderer, const IconSet* set, size_t bound = 256);
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // Null when the set lacks the icon (asked again it stays null without another attempt).
    SDL_Texture* Get(const std::string& name, Rgba colour, int size);
    // The icon in `ink` on a round plate with a rim, size x size: a token that reads on any
    // background. Null when the set lacks the icon.
    SDL_Texture* Badge(const std::string& name, Rgba plate, Rgba rim, Rgba ink, int size);
    // The same in an outline of `sides` straight sides turned by `turn` turns (0 sides: round).
    SDL_Texture* Badge(const std::string& name, Rgba plate, Rgba rim, Rgba ink, int size, int sides,
                       float turn, float rimShare = 0.09f);
    // A filled ellipse with soft edges, 2rx x 2ry: a disc on the ground seen at an angle, drawn in
    // one copy instead of a fan of triangles. With a `hole` (a share of the radii) it is a ring.
    // Needs no icon set.
    SDL_Texture* Ellipse(Rgba colour, int rx, int ry, float hole = 0);
    bool available() const { return set_ && !set_->empty(); }
    size_t cached() const { return textures_.size(); }
    // Window pixels per screen unit (the painter's pixel scale).
    void SetScale(float scale) { scale_ = scale > 0 ? scale : 1; }

private:
    // What a texture was made from. Asked for every unit every frame, so a lookup fills the one
    // scratch key in place (no formatting, no allocation once its name has room).
    struct Key {
        char what = 0;  // 'i' icon, 'b' badge, 'e' ellipse
        int size = 0, size2 = 0;
        uint32_t colour0 = 0, colour1 = 0, colour2 = 0;
        int sides = 0;
        float turn = 0, rimShare = 0;
        std::string name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        SDL_Texture* texture = nullptr;
        std::list<const Key*>::iterator age;
    };
    int Pixels(int size) const;
    SDL_Texture* Remember(SDL_Texture* t);
    // The cached answer for the scratch key (a texture, or null for an icon known to be
    // missing), if asked before.
    std::optional<SDL_Texture*> Find();
    SDL_Renderer* renderer_;
    const IconSet* set_;
    size_t bound_;
    float scale_ = 1;
    Key scratch_;
    std::unordered_map<Key, Entry, KeyHash> textures_;
    std::list<const Key*> lru_;  // the keys in the map, most recently used first
};

}  // namespace frontend
