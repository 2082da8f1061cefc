// The subcommands of the quillbarrow executable. Each registers its options and its callback.
#pragma once

#include <CLI/CLI.hpp>

namespace qb::app {

void RegisterCommands(CLI::App& app);
// The exit code the subcommand that ran asked for.
int ExitCode();
void SetExitCode(int code);

void RegisterPlay(CLI::App& app);
void RegisterSimulate(CLI::App& app);
void RegisterCheckData(CLI::App& app);
void RegisterReplay(CLI::App& app);
void RegisterBench(CLI::App& app);
void RegisterOpenChests(CLI::App& app);
void RegisterEconomy(CLI::App& app);

}  // namespace qb::app
