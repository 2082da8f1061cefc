// Everything the meta game reads from data/, loaded and checked in one go, the same way as the
// battle's data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/chest_data.h"
#include "config/data_errors.h"
#include "config/meta_options.h"
#include "config/meta_ui_options.h"
#include "config/village_options.h"

namespace engine {
class AssetProvider;
}

namespace qb {

struct MetaData {
    MetaGameOptions metaGameOptions;
    MetaSceneOptions sceneOptions;
    ConfigAsset config;
    CardsUpgradeOptions cardsUpgradeOptions;
    RatingOptions ratingOptions;
    MetaResourcesOptions metaResourcesOptions;
    SeasonOptions seasonOptions;
    BuildingsOptions buildingsOptions;
    VillageLayout villageLayout;
    MetaUiOptions uiOptions;
    ChestData chests;  // the chest table, the shop's catalogue, slots and offers
};

// Asset paths of the meta records.
inline constexpr const char* kMetaGameOptionsPath = "Options/Meta/MetaGameOptions";
inline constexpr const char* kMetaSceneOptionsPath = "Options/Meta/MetaScene";
inline constexpr const char* kConfigAssetPath = "Options/Meta/Config";
inline constexpr const char* kMetaResourcesPath = "Options/Meta/MetaResources";
inline constexpr const char* kRatingOptionsPath = "Options/Meta/RatingOptions";
inline constexpr const char* kSeasonOptionsPath = "Options/Meta/SeasonOptions";
inline constexpr const char* kCardsUpgradePath = "Options/Upgrades/CardsUpgrade";

// Highest hero card level; the upgrade table covers the levels up to it.
inline constexpr int kMaxHeroCardLevel = 15;
inline constexpr int kMetaDeckSize = 5;

std::vector<std::string> MetaDataFiles();

// Loads and validates every meta record. On any fault returns nullopt and fills `errors`.
std::optional<MetaData> LoadMetaData(const engine::AssetProvider& assets, DataErrors& errors);

// Single records, for the code that loads one asset by path (the static data service).
std::optional<MetaResourcesOptions> ReadMetaResourcesOptions(const nlohmann::json& value,
                                                             const std::string& file, DataErrors& errors);
std::optional<CardsUpgradeOptions> ReadCardsUpgradeOptions(const nlohmann::json& value,
                                                           const std::string& file, DataErrors& errors);

}  // namespace qb
