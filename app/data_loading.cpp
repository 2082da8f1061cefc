/*
 * Loads the battle data from a chosen or the shipped folder and flattens the collected faults into
 * text.
 */
#include "app/data_loading.h"

#include "engine/assets.h"

namespace qb::app {

std::optional<BattleData> LoadShippedData(const std::string& dir, std::string* error) {
    engine::AssetProvider assets(dir.empty() ? engine::AssetProvider::DefaultRoot()
                                             : std::filesystem::path(dir));
    DataErrors errors;
    auto data = LoadBattleData(assets, errors);
    if (!data && error) {
        for (const auto& e : errors.all()) *error += e.ToString() + "\n";
        // A load can fail without recording a fault; the caller still gets a reason to print.
        if (errors.empty()) *error = "cannot load the battle data from " + assets.root().string() + "\n";
    }
    return data;
}

}  // namespace qb::app
