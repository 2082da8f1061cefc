// What the battle screen draws for each kind of thing and how much it shows at once in a crowd,
// read from data/Presentation. Pictures are icon names of the game's icon set; the window draws
// its plain shapes for anything without one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/battle_types.h"
#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

// A picture the game's data names by its asset path (a chest's closed and open pictures, the
// currency packs by size, the price icons): an icon of the set in a colour.
struct SpritePicture {
    std::string icon;
    std::string color;  // "#rrggbb"
};

struct PicturesOptions {
    std::map<Heroes, std::string> heroes;            // every hero kind, on the field and on cards
    std::map<std::string, std::string> units;        // wave units by kind ("Swordsman")
    std::map<std::string, std::string> structures;   // "Tower", "Gates"
    std::map<std::string, std::string> projectiles;  // by template name ("ProjectileFireball")
    std::map<std::string, std::string> ui;           // screen uses ("mana", "sound", ...)
    std::map<std::string, SpritePicture> sprites;    // by asset path ("Chests/WoodenClosed")
};

// Limits that keep a crowded battle readable.
struct CrowdOptions {
    int maxFloatingNumbers = 24;  // alive at once; the oldest plain damage goes first
    float mergeSeconds = 0.6f;    // a number on the same target this young takes the new amount
    int crowdUnits = 60;          // from this many units on the field it is a crowd
    bool levelsInCrowd = false;   // the units' level badges in a crowd
};

// What a hero card says about its hero, and the colour of each faction on cards.
struct HeroCardText {
    std::string heroName;
    std::string heroDescription;
};
struct HeroCardsView {
    std::map<Faction, std::string> factionColors;  // "#rrggbb"
    std::map<Heroes, HeroCardText> heroes;
};

struct PresentationData {
    PicturesOptions pictures;
    CrowdOptions crowd;
    HeroCardsView heroCards;
};

inline constexpr const char* kPicturesPath = "Presentation/Pictures";
inline constexpr const char* kCrowdPath = "Presentation/Crowd";
inline constexpr const char* kHeroCardsPath = "Presentation/HeroCards";

std::vector<std::string> PresentationDataFiles();

// Loads and validates both records. On any fault returns nullopt and fills `errors`.
std::optional<PresentationData> LoadPresentationData(const engine::AssetProvider& assets, DataErrors& errors);

// Icon names are lower case words joined by dashes ("crossed-swords").
bool IsIconName(const std::string& name);

}  // namespace qb
