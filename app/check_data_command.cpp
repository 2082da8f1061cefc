/*
 * Adds the check-data subcommand, which runs the data check on the given or the shipped folder,
 * prints to standard output and makes the result the exit code.
 */
#include <iostream>
#include <memory>

#include "app/commands.h"
#include "config/check_data.h"
#include "engine/assets.h"
#include "meta/ui/meta_screens.h"

namespace qb::app {

void RegisterCheckData(CLI::App& app) {
    auto* cmd = app.add_subcommand("check-data", "Load and validate every data file");
    auto dir = std::make_shared<std::string>();
    cmd->add_option("DIR", *dir, "Data folder (default: the shipped data)");
    cmd->callback([dir] {
        auto root = dir->empty() ? engine::AssetProvider::DefaultRoot() : std::filesystem::path(*dir);
        SetExitCode(RunCheckData(root, std::cout, kMetaScreenNames));
    });
}

}  // namespace qb::app
