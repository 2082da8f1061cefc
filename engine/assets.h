// Loads configuration assets by path: Load("Options/Meta/MetaResources") reads
// <data root>/Options/Meta/MetaResources.json. The data root is chosen once, at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class AssetProvider {
public:
    explicit AssetProvider(std::filesystem::path root);

    // The shipped data folder: $QUILLBARROW_DATA if set, else data/ next to the executable's
    // folder, else the source tree's data/.
    static std::filesystem::path DefaultRoot();

    const std::filesystem::path& root() const { return root_; }

    // The parsed asset, or nullopt when the file is missing or does not parse; `error` (if given)
    // then says which.
    std::optional<nlohmann::json> Load(const std::string& path, std::string* error = nullptr) const;

    // Asset paths (without ".json") of every file directly inside `folder`, sorted.
    std::vector<std::string> List(const std::string& folder) const;

    std::filesystem::path FileOf(const std::string& path) const { return root_ / (path + ".json"); }

private:
    std::filesystem::path root_;
};

}  // namespace engine
