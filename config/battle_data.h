// Everything the battle reads from data/, loaded and cross-checked in one go.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/battle_options.h"
#include "config/battle_scene.h"
#include "config/data_errors.h"
#include "config/templates.h"

namespace engine {
class AssetProvider;
}

namespace qb {

struct HeroKind;

struct BattleData {
    GameOptions gameOptions;
    UpgradeOptions upgradeOptions;
    UpgradesByRowOptions upgradesByRowOptions;
    HeroParametersByUpgradeOptions heroParametersByUpgradeOptions;
    DeckPatternsOptions deckPatternsOptions;
    std::map<std::string, UnitsOptions> unitsOptions;  // by asset path
    TemplateLibrary templates;
    BattleSceneData scene;

    const UnitsOptions* FindUnitsOptions(const std::string& path) const {
        auto it = unitsOptions.find(path);
        return it == unitsOptions.end() ? nullptr : &it->second;
    }
    // First catalogue entry of the kind, or null.
    const HeroesTransforms* FindHero(Heroes hero) const {
        for (const auto& h : gameOptions.allHeroesTransforms)
            if (h.hero == hero) return &h;
        return nullptr;
    }
};

// Asset paths of the battle's records.
inline constexpr const char* kGameOptionsPath = "Options/Battle/GameOptions";
inline constexpr const char* kUpgradeOptionsPath = "Options/Battle/UpgradeOptions";
inline constexpr const char* kUpgradesByRowOptionsPath = "Options/Battle/UpgradesByRowOptions";
inline constexpr const char* kHeroParametersByUpgradeOptionsPath =
    "Options/Battle/HeroParametersByUpgradeOptions";
inline constexpr const char* kDeckPatternsOptionsPath = "Options/Battle/DeckPatternsOptions";
inline constexpr const char* kBattleScenePath = "Scenes/Battle";
inline constexpr const char* kTemplatesFolder = "Templates";  // every data/Templates/*.json

// Loads and validates every battle record. On any fault returns nullopt and fills `errors`.
std::optional<BattleData> LoadBattleData(const engine::AssetProvider& assets, DataErrors& errors);
// The same against another table of hero kinds than the game's (HeroKinds()).
std::optional<BattleData> LoadBattleData(const engine::AssetProvider& assets, DataErrors& errors,
                                         std::span<const HeroKind> kinds);

// The battle data of a folder (empty: the shipped data); on faults, nullopt and one line per
// fault in `error`. What the tools and benchmarks load.
std::optional<BattleData> LoadShippedData(const std::string& dir, std::string* error);

}  // namespace qb
