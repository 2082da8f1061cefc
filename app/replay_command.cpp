// `quillbarrow replay FILE`: plays back a match recorded with `simulate --record FILE` or
// `play --battle --record FILE` and prints its final state hash, which matches the recorded one when the game
// has not changed. A record made on other data is refused before it is played: its hash could never match,
// and that says nothing about the game.
#include <fstream>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "config/battle_data.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "game/match_record.h"
#include "game/match_runner.h"

namespace qb::app {

void RegisterReplay(CLI::App& app) {
    auto* cmd = app.add_subcommand("replay", "Play back a recorded match and print its final state hash");
    auto file = std::make_shared<std::string>();
    auto dataDir = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "A file written by simulate --record or play --battle --record")
        ->required();
    cmd->add_option("--data", *dataDir, "Data folder (default: the shipped data)");
    cmd->callback([file, dataDir] {
        engine::log::SetLevel(engine::log::Level::Warn);
        std::ifstream in(*file);
        auto j = nlohmann::json::parse(in, nullptr, false);
        std::string error;
        std::optional<MatchRecord> record;
        if (!in || j.is_discarded())
            error = "not a recorded match";
        else
            record = MatchRecordFromJson(j, &error);
        if (!record) {
            std::cerr << "replay: " << *file << ": " << error << "\n";
            SetExitCode(2);
            return;
        }
        const std::filesystem::path dir =
            dataDir->empty() ? engine::AssetProvider::DefaultRoot() : std::filesystem::path(*dataDir);
        const std::string dataHash = DataFolderHash(dir);
        if (!record->dataHash.empty() && record->dataHash != dataHash) {
            std::cerr << "replay: " << *file << " was recorded on other data (data hash " << record->dataHash
                      << "; " << dir.string() << " has " << dataHash
                      << "): give the folder it was recorded on with --data\n";
            SetExitCode(2);
            return;
        }
        auto data = LoadShippedData(*dataDir, &error);
        if (!data) {
            std::cerr << error;
            SetExitCode(2);
            return;
        }
        MatchOptions o = record->options;
        o.replay = &record->commands;
        MatchReport r = RunMatch(*data, o);
        if (!r.error.empty()) {
            std::cerr << "replay: " << r.error << "\n";
            SetExitCode(2);
            return;
        }
        std::string hash = HashText(r.stateHash);
        std::cout << "result " << r.result << "  stateHash " << hash << "\n";
        if (!record->stateHash.empty() && record->stateHash != hash) {
            std::cout << "replay: the recorded match ended with " << record->stateHash
                      << ": the game has changed since\n";
            SetExitCode(1);
            return;
        }
        if (r.replayFailures) {
            std::cout << "replay: " << r.replayFailures << " recorded commands could not be played\n";
            SetExitCode(1);
            return;
        }
        SetExitCode(0);
    });
}

}  // namespace qb::app
