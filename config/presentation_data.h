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
    // A token's width in units of its template's size: heroes stand out from the waves.
    float heroTokenScale = 2.3f;
    float unitTokenScale = 1.5f;
};

// What a hero card says about its hero, and the colour of each faction on cards.
struct HeroCardText {
    std::string heroName;
    std::string heroDescription;
    // The hero's one colour on every screen ("#rrggbb"; its faction's when empty), the one word
    // of what it does, shown to a new player, and the outline of its token on the field.
    std::string color;
    std::string role;
    std::string outline = "circle";
};
struct HeroCardsView {
    std::map<Faction, std::string> factionColors;  // "#rrggbb"
    std::map<Heroes, HeroCardText> heroes;
};

// How the battle moves on screen. Every length is in seconds of real time and every distance in
// pixels at the field's middle distance; a zero turns that motion off.
struct MotionOptions {
    float walkBobPixels = 2.5f;  // a walker's hop
    float walkBobPerSecond = 2.2f;
    float attackLungePixels = 5;  // toward the target, once per attack
    float hitFlashSeconds = 0.15f;
    float deathFadeSeconds = 0.6f;  // a fallen unit fades and a puff spreads from it
    float trailSeconds = 0.12f;     // how far back a projectile's trail reaches
    float mergeBurstSeconds = 0.5f;
    float gateShakePixels = 4;
    float gateShakeSeconds = 0.3f;
    float manaFullSeconds = 0.8f;      // the mana counter's pulse when a hero becomes affordable
    float resultBannerSeconds = 1.6f;  // the WIN or DEFEAT banner before the panel
};

// Where the battle camera looks: it keeps our castle in view and reaches as far as the fight.
struct CameraFramingOptions {
    float pitchDegrees = 58;     // how steeply it looks down
    float minSpan = 14;          // the least length of field it shows
    float aheadMargin = 4;       // field shown beyond the front line
    float behindMargin = 2.5f;   // field shown behind our gates
    float followSeconds = 0.8f;  // how quickly it catches up with the front (real time)
    float topMarginPixels = 60;  // kept clear for the timer bar
};

// What the battle tells a new player: the one-word roles for their first fights, the idle hints,
// and the tip of a lost battle, the first whose condition holds.
struct DefeatTip {
    std::string when;  // one of kDefeatTipConditions
    std::string text;
};
struct TipsOptions {
    int rolesUntilFights = 5;  // roles show while the player has fought fewer battles than this
    std::string buyHint = "Buy a hero!";
    std::string releaseHint = "Drag a hero onto the field!";
    std::string mergeHint = "Drag a card onto its twin to merge!";
    std::vector<DefeatTip> defeatTips;
};
inline constexpr const char* kDefeatTipConditions[] = {"noHeroReleased",  "fewHeroesReleased", "noMerge",
                                                       "noCastleUpgrade", "manaLeft",          "always"};

struct PresentationData {
    PicturesOptions pictures;
    CrowdOptions crowd;
    HeroCardsView heroCards;
    MotionOptions motion;
    CameraFramingOptions camera;
    TipsOptions tips;
};

inline constexpr const char* kPicturesPath = "Presentation/Pictures";
inline constexpr const char* kCrowdPath = "Presentation/Crowd";
inline constexpr const char* kHeroCardsPath = "Presentation/HeroCards";
inline constexpr const char* kMotionPath = "Presentation/Motion";
inline constexpr const char* kTipsPath = "Presentation/Tips";
// The token outlines a hero kind may have.
inline constexpr const char* kHeroOutlines[] = {"circle",  "square",  "diamond",
                                                "hexagon", "octagon", "pentagon"};

std::vector<std::string> PresentationDataFiles();

// Loads and validates both records. On any fault returns nullopt and fills `errors`.
std::optional<PresentationData> LoadPresentationData(const engine::AssetProvider& assets, DataErrors& errors);

// Icon names are lower case words joined by dashes ("crossed-swords").
bool IsIconName(const std::string& name);

}  // namespace qb
