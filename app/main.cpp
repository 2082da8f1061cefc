// quillbarrow: the game and its tools in one executable.
//   quillbarrow play        start the game
//   quillbarrow simulate    run matches headless (balance runs)
//   quillbarrow check-data  validate the shipped (or another) data folder
//   quillbarrow bench       the behaviour signature of a fixed set of matches
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Quillbarrow: a castle duel with a merge board of hero cards"};
    app.require_subcommand(1);
    qb::app::RegisterCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return qb::app::ExitCode();
}
