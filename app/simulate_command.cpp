// `quillbarrow simulate`: one match headless, frame by frame at the fixed frame time, from the
// scene's start to its result.
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/data_loading.h"
#include "battle/match_runner.h"

namespace qb::app {

void RegisterSimulate(CLI::App& app) {
    auto* cmd = app.add_subcommand("simulate", "Run a match headless and print its result");
    auto opts = std::make_shared<MatchOptions>();
    auto json = std::make_shared<bool>(false);
    auto dataDir = std::make_shared<std::string>();
    cmd->add_option("--seed", opts->seed, "Seed of the match's random generator")->default_val(1);
    cmd->add_option("--rating", opts->rating, "The player's rating (picks the opponent)")->default_val(0);
    cmd->add_option("--fights", opts->fightCount, "Fights the player has completed")->default_val(5);
    cmd->add_option("--data", *dataDir, "Data folder (default: the shipped data)");
    cmd->add_flag("--json", *json, "Print the result as JSON");
    cmd->callback([opts, json, dataDir] {
        std::string error;
        auto data = LoadShippedData(*dataDir, &error);
        if (!data) {
            std::cerr << error;
            SetExitCode(2);
            return;
        }
        MatchReport report = RunMatch(*data, *opts);
        if (!report.error.empty()) {
            std::cerr << "simulate: " << report.error << "\n";
            SetExitCode(2);
            return;
        }
        if (*json)
            std::cout << report.ToJson().dump(2) << "\n";
        else
            std::cout << report.ToText() << "\n";
        SetExitCode(0);
    });
}

}  // namespace qb::app
