#include <iostream>

#include "app/commands.h"

namespace qb::app {

void RegisterSimulate(CLI::App& app) {
    auto* cmd = app.add_subcommand("simulate", "Run a match headless and print its result");
    cmd->callback([] {
        std::cout << "quillbarrow simulate: the battle is not built yet.\n";
        SetExitCode(1);
    });
}

}  // namespace qb::app
