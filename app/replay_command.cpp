// `quillbarrow replay FILE`: plays back a match recorded with `simulate --record FILE` and
// prints its final state hash, which matches the recorded one when nothing changed.
#include <fstream>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "battle/match_runner.h"
#include "config/battle_data.h"
#include "engine/log.h"

namespace qb::app {

namespace {
std::string HashText(uint64_t h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}
}  // namespace

nlohmann::json RecordToJson(const MatchOptions& o, const BlueActionLog& log, const MatchReport& r) {
    nlohmann::json j;
    j["seed"] = o.seed;
    j["rating"] = o.rating;
    j["fightCount"] = o.fightCount;
    j["loseStreak"] = o.loseStreak;
    if (o.predefinedFightIndex) j["predefinedFightIndex"] = *o.predefinedFightIndex;
    j["actions"] = nlohmann::json::array();
    for (const auto& a : log.actions) j["actions"].push_back(a.ToJson());
    j["result"] = r.result;
    j["stateHash"] = HashText(r.stateHash);
    return j;
}

void RegisterReplay(CLI::App& app) {
    auto* cmd = app.add_subcommand("replay", "Play back a recorded match and print its final state hash");
    auto file = std::make_shared<std::string>();
    auto dataDir = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "A file written by simulate --record")->required();
    cmd->add_option("--data", *dataDir, "Data folder (default: the shipped data)");
    cmd->callback([file, dataDir] {
        engine::log::SetLevel(engine::log::Level::Warn);
        std::ifstream in(*file);
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (!in || j.is_discarded() || !j.is_object() || !j.contains("seed") || !j.contains("actions") ||
            !j["actions"].is_array()) {
            std::cerr << "replay: " << *file << " is not a recorded match\n";
            SetExitCode(2);
            return;
        }
        MatchOptions o;
        std::vector<BlueAction> actions;
        try {
            o.seed = j.at("seed").get<uint64_t>();
            o.rating = j.value("rating", 0);
            o.fightCount = j.value("fightCount", 5);
            o.loseStreak = j.value("loseStreak", 0);
            if (j.contains("predefinedFightIndex"))
                o.predefinedFightIndex = j.at("predefinedFightIndex").get<int>();
        } catch (const nlohmann::json::exception& e) {
            std::cerr << "replay: " << *file << ": " << e.what() << "\n";
            SetExitCode(2);
            return;
        }
        for (const auto& aj : j["actions"]) {
            std::string error;
            auto a = BlueAction::FromJson(aj, &error);
            if (!a) {
                std::cerr << "replay: " << *file << ": " << error << "\n";
                SetExitCode(2);
                return;
            }
            actions.push_back(*a);
        }
        std::string error;
        auto data = LoadShippedData(*dataDir, &error);
        if (!data) {
            std::cerr << error;
            SetExitCode(2);
            return;
        }
        o.replay = &actions;
        MatchReport r = RunMatch(*data, o);
        std::string hash = HashText(r.stateHash);
        std::cout << "result " << r.result << "  stateHash " << hash << "\n";
        std::string recorded = j.value("stateHash", "");
        if (!recorded.empty() && recorded != hash) {
            std::cout << "replay: the recorded match ended with " << recorded
                      << ": the game has changed since\n";
            SetExitCode(1);
            return;
        }
        if (r.replayFailures) {
            std::cout << "replay: " << r.replayFailures << " recorded actions could not be played\n";
            SetExitCode(1);
            return;
        }
        SetExitCode(0);
    });
}

}  // namespace qb::app
