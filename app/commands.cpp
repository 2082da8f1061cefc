/*
 * Registers the subcommands and keeps the one exit code that their callbacks set for the caller, 0
 * until set.
 */
#include "app/commands.h"

namespace qb::app {

namespace {
int g_exitCode = 0;
}

int ExitCode() {
    return g_exitCode;
}
void SetExitCode(int code) {
    g_exitCode = code;
}

void RegisterCommands(CLI::App& app) {
    RegisterPlay(app);
    RegisterSimulate(app);
    RegisterCheckData(app);
    RegisterReplay(app);
    RegisterBench(app);
    RegisterOpenChests(app);
    RegisterEconomy(app);
}

}  // namespace qb::app
