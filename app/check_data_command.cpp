#include <iostream>

#include "app/commands.h"

namespace qb::app {

void RegisterCheckData(CLI::App& app) {
    auto* cmd = app.add_subcommand("check-data", "Load and validate every data file");
    cmd->callback([] {
        std::cout << "quillbarrow check-data: the data loader is not built yet.\n";
        SetExitCode(1);
    });
}

}  // namespace qb::app
