/*
 * Names pictures as "kind:name" strings and paints them. The sprite functions build such a string
 * from a hero, a currency, a league or a reward, the UI carries it, and PaintMetaPicture splits it
 * again and picks the drawing by kind. Icons and colours come from the presentation data, with
 * fixed colours and simple shapes for most kinds when an entry or texture is missing. Two tables
 * set from outside, the hero catalogue and the chest table, are shared by all calls and may be
 * null.
 */
#include "frontend/meta/meta_pictures.h"

#include <algorithm>
#include <map>

#include "config/battle_data.h"
#include "frontend/icons.h"
#include "frontend/scene_painter.h"
#include "meta/resources/resources.h"

namespace frontend {

namespace {

// Both tables are borrowed, not owned. Whoever sets them must keep them alive while pictures are
// painted, or set null first.
const qb::BattleData* gCatalogue = nullptr;
const qb::MetaLootboxesOptions* gChests = nullptr;

// Scales the alpha the colour already has: 200 at 0.5 becomes 100. The clamp keeps the result
// within a byte before the cast.
Rgba WithAlpha(Rgba c, float alpha) {
    c.a = uint8_t(std::clamp(float(c.a) * alpha, 0.0f, 255.0f));
    return c;
}

// The keys have to match the enum names that CurrencySprite puts after the colon. An unknown name
// gets a light grey.
Rgba CurrencyColour(const std::string& name) {
    static const std::map<std::string, Rgba> colours = {
        {"currency_soft_core", {244, 197, 66, 255}},
        {"currency_soft_buildings", {201, 209, 220, 255}},
        {"currency_hard", {94, 224, 200, 255}},
        {"seasonPoints", {229, 140, 255, 255}},
    };
    auto it = colours.find(name);
    return it == colours.end() ? Rgba{200, 200, 200, 255} : it->second;
}

// Returns a reference, so the missing case needs a string that outlives the call, hence the static
// one. Icon treats an empty name as no icon, which leads callers to their drawn shape.
const std::string& UiPicture(const std::string& key) {
    static const std::string none;
    const auto& ui = Presentation().pictures.ui;
    auto it = ui.find(key);
    return it == ui.end() ? none : it->second;
}

// An icon of the set centred in the box, in whole sizes of two pixels so few textures serve all.
bool Icon(Painter& p, const std::string& name, const engine::ui::Rect& r, Rgba ink, float scale = 0.8f) {
    if (name.empty()) return false;
    const float box = std::min(r.w, r.h) * scale;
    // The size is rounded down to an even number and is at least 8: a box of 42 at 0.8 is 33.6 and
    // asks for 32. The texture is requested opaque and the alpha is applied when drawing, so a
    // fade doesn't ask for a new texture at each step.
    SDL_Texture* t = p.icons().Get(name, {ink.r, ink.g, ink.b, 255}, std::max(8, int(box * 0.5f) * 2));
    if (!t) return false;
    p.Image(t, r.x + r.w * 0.5f, r.y + r.h * 0.5f, ink.a);
    return true;
}

}  // namespace

void SetPictureCatalogue(const qb::BattleData* data) {
    gCatalogue = data;
}

// White stands in both when no catalogue is set and when the hero isn't in it.
qb::Faction HeroFaction(qb::Heroes hero) {
    const qb::HeroesTransforms* t = gCatalogue ? gCatalogue->FindHero(hero) : nullptr;
    return t ? t->faction : qb::Faction::White;
}

std::string PortraitSprite(qb::Heroes hero) {
    return "portrait:" + std::string(qb::EnumName(hero));
}

std::string CurrencySprite(qb::CurrencyType type) {
    return "currency:" + std::string(qb::EnumName(type));
}

std::string LeagueSprite(const std::string& leagueIcon) {
    return "league:" + leagueIcon;
}

std::string AssetSprite(const std::string& path) {
    return "sprite:" + path;
}

void SetChestPictures(const qb::MetaLootboxesOptions* table) {
    gChests = table;
}

// Type() is a bare number whose meaning depends on ResourceType(): a chest id, a hero or a
// currency. It must be cast only inside the matching case.
std::string RewardSprite(const qb::IResource& reward) {
    switch (reward.ResourceType()) {
        case qb::ResourceType::lootbox:
            return "lootbox:" + std::to_string(reward.Type());
        case qb::ResourceType::cards:
            return PortraitSprite(qb::Heroes(reward.Type()));
        case qb::ResourceType::currency:
            return CurrencySprite(qb::CurrencyType(reward.Type()));
    }
    // A type outside the cases gives a string without a colon, which PaintMetaPicture refuses by
    // returning false.
    return {};
}

std::string RewardText(const qb::IResource& reward) {
    // The fraction is cut off, not rounded: 99.9 reads as "99". Chests don't show the amount at
    // all.
    const std::string amount = std::to_string(int(reward.Amount()));
    switch (reward.ResourceType()) {
        case qb::ResourceType::lootbox:
            return "Chest";
        case qb::ResourceType::cards:
            return amount + " " + HeroDisplayName(qb::Heroes(reward.Type())) + " cards";
        case qb::ResourceType::currency: {
            switch (qb::CurrencyType(reward.Type())) {
                case qb::CurrencyType::currency_soft_core:
                    return amount + " Gold";
                case qb::CurrencyType::currency_soft_buildings:
                    return amount + " Silver";
                case qb::CurrencyType::currency_hard:
                    return amount + " Gems";
                case qb::CurrencyType::seasonPoints:
                    return amount + " Season points";
                default:
                    return amount;
            }
        }
    }
    return amount;
}

const std::string& HeroDisplayName(qb::Heroes hero) {
    return FaceOf(hero).name;
}

const std::string& HeroDescription(qb::Heroes hero) {
    static const std::string none;
    const auto& heroes = Presentation().heroCards.heroes;
    auto it = heroes.find(hero);
    return it == heroes.end() ? none : it->second.heroDescription;
}

// A faction without a configured colour gets a slate grey. The colour text is parsed on every
// call.
Rgba FactionColour(qb::Faction faction) {
    const auto& colours = Presentation().heroCards.factionColors;
    auto it = colours.find(faction);
    return it == colours.end() ? Rgba{108, 120, 144, 255} : ParseColor(it->second);
}

engine::ui::Color ToUiColor(Rgba c) {
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
}

bool PaintMetaPicture(Painter& p, const std::string& sprite, const engine::ui::Rect& r, bool grey,
                      float alpha) {
    // Splits at the first colon, so "league:League1" gives the kind "league" and the name
    // "League1", and a further colon would stay in the name.
    auto colon = sprite.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = sprite.substr(0, colon), name = sprite.substr(colon + 1);
    // Every colour drawn here goes through this: greyed first if asked, then faded. The portrait
    // passes grey and alpha on to PaintHeroFace instead.
    auto ink = [&](Rgba c) { return WithAlpha(grey ? GreyOf(c) : c, alpha); };
    const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f, radius = std::min(r.w, r.h) * 0.5f;
    if (kind == "portrait") {
        auto hero = qb::EnumFromName<qb::Heroes>(name);
        if (!hero) return false;
        PaintHeroFace(p, *hero, cx, cy, radius * 2, grey, alpha);
        return true;
    }
    if (kind == "currency") {
        const Rgba c = CurrencyColour(name);
        if (Icon(p, UiPicture(name), r, ink(c))) return true;
        p.Circle(cx, cy, radius * 0.8f, ink(c), 16);
        return true;
    }
    if (kind == "league") {
        p.Circle(cx, cy, radius, ink({52, 62, 86, 255}), 24);
        // Without an icon the badge shows the last character of the name, \"1\" for \"League1\".
        // The size check keeps the start index valid for an empty name.
        if (!Icon(p, UiPicture(name), r, ink({255, 209, 102, 255}), 0.66f))
            p.Text(name.substr(name.size() > 1 ? name.size() - 1 : 0), cx, cy, int(radius * 0.8f),
                   ink({255, 209, 102, 255}), Align::Center, true);
        return true;
    }
    if (kind == "sprite" || kind == "lootbox") {
        // A chest in a reward list shows its own closed picture when the table is known.
        std::string path = name;
        // With the table set, the chest id is exchanged for the path of its closed picture.
        // Without it the path stays the bare id, which normally matches no sprite, so the chest
        // falls through to the common picture below.
        if (kind == "lootbox" && gChests) {
            path.clear();
            for (const auto& c : gChests->lootboxesList)
                if (std::to_string(c.id) == name) {
                    path = c.closedSprite;
                    break;
                }
        }
        const auto& sprites = Presentation().pictures.sprites;
        if (auto it = sprites.find(path); it != sprites.end()) {
            const Rgba c = ParseColor(it->second.color);
            if (Icon(p, it->second.icon, r, ink(c))) return true;
            p.RoundRect(r.x + r.w * 0.15f, r.y + r.h * 0.2f, r.w * 0.7f, r.h * 0.6f, 8, ink(c));
            return true;
        }
        // An unknown asset path is reported to the caller, while a chest goes on to the common
        // chest picture.
        if (kind == "sprite") return false;
    }
    if (kind == "lootbox") {
        if (Icon(p, UiPicture("lootbox"), r, ink({214, 150, 72, 255}))) return true;
        p.RoundRect(r.x + r.w * 0.15f, r.y + r.h * 0.25f, r.w * 0.7f, r.h * 0.55f, 6,
                    ink({170, 110, 50, 255}));
        return true;
    }
    if (kind == "icon") {
        // The name may be a key of the ui table or an icon's own name; the table wins. This kind
        // has no drawn shape, so a missing icon returns false.
        return Icon(p, UiPicture(name).empty() ? name : UiPicture(name), r, ink({255, 255, 255, 255}));
    }
    return false;
}

}  // namespace frontend
