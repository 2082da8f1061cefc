/*
 * Finds the data root and reads JSON assets beneath it, with Load and List both resolving against
 * root_ so that a path from List can go straight to Load.
 */
#include "engine/assets.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace engine {

AssetProvider::AssetProvider(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path AssetProvider::DefaultRoot() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("QUILLBARROW_DATA"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Climbs from the executable's folder and stops short of the filesystem root:
        // /opt/app/bin/game tries /opt/app/bin/data, /opt/app/data, then /opt/data.
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
            auto candidate = dir / "data";
            // Requiring Options inside keeps an unrelated data folder from matching.
            if (std::filesystem::exists(candidate / "Options", ec)) return candidate;
        }
    }
    return QB_SOURCE_DATA_DIR;
}

std::optional<nlohmann::json> AssetProvider::Load(const std::string& path, std::string* error) const {
    auto file = FileOf(path);
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "missing file";
        return std::nullopt;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
    return parsed;
}

std::vector<std::string> AssetProvider::List(const std::string& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    // With ec passed, a folder that cannot be opened gives an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(root_ / folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            out.push_back(folder + "/" + entry.path().stem().string());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace engine
