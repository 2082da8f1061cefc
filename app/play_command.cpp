#include <iostream>

#include "app/commands.h"

namespace qb::app {

void RegisterPlay(CLI::App& app) {
    auto* cmd = app.add_subcommand("play", "Start the game");
    cmd->callback([] {
        std::cout << "quillbarrow play: the window is not built yet; run `quillbarrow simulate --seed 1` "
                     "to watch a headless match.\n";
        SetExitCode(0);
    });
}

}  // namespace qb::app
