// `quillbarrow simulate`: seeded matches headless, frame by frame at the fixed frame time, from
// the scene's start to the result. One match prints its result; several print one line each and
// a summary that does not depend on how many workers ran them.
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "battle/batch_runner.h"
#include "battle/match_runner.h"
#include "config/battle_data.h"
#include "config/battle_data_loader.h"
#include "engine/log.h"

namespace qb::app {

nlohmann::json RecordToJson(const MatchOptions& o, const BlueActionLog& log, const MatchReport& r);

namespace {
struct SimulateArgs {
    MatchOptions match;
    int matches = 1;
    int jobs = 1;
    bool json = false;
    bool verbose = false;
    std::string dataDir;
    std::string record;
    std::optional<int> fightIndex;
    std::string blueDeck;
};

// "Tank:1,Ranger:3,..." (kind:card level, the level defaulting to 1) into a deck; false with a
// message on a fault.
bool ParseBlueDeck(const std::string& text, std::vector<HeroesInfoForCore>* deck, std::string* error) {
    deck->clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        HeroesInfoForCore entry;
        size_t colon = item.find(':');
        std::string name = item.substr(0, colon);
        auto kind = EnumFromName<Heroes>(name);
        if (!kind) {
            *error = "simulate: --blue-deck: unknown hero kind '" + name + "'\n";
            return false;
        }
        entry.hero = *kind;
        if (colon != std::string::npos) {
            const std::string level = item.substr(colon + 1);
            size_t used = 0;
            try {
                entry.level = std::stoi(level, &used);
            } catch (...) {
                used = 0;
            }
            if (used == 0 || used != level.size()) {
                *error = "simulate: --blue-deck: bad card level in '" + item + "'\n";
                return false;
            }
            // The same range a deck in the data may hold.
            if (entry.level < 1 || entry.level > kHighestCardLevel) {
                *error = "simulate: --blue-deck: card level must be 1 to " +
                         std::to_string(kHighestCardLevel) + " in '" + item + "'\n";
                return false;
            }
        }
        deck->push_back(entry);
    }
    if (deck->empty()) {
        *error = "simulate: --blue-deck: no hero given\n";
        return false;
    }
    if (deck->size() > size_t(kDeckSize)) {
        *error = "simulate: --blue-deck: a deck holds at most " + std::to_string(kDeckSize) +
                 " heroes, got " + std::to_string(deck->size()) + "\n";
        return false;
    }
    return true;
}
}  // namespace

void RegisterSimulate(CLI::App& app) {
    auto* cmd = app.add_subcommand("simulate", "Run seeded matches headless and print their results");
    auto a = std::make_shared<SimulateArgs>();
    cmd->add_option("--seed", a->match.seed, "Seed of the first match (match i uses seed + i)")
        ->default_val(1);
    // Every report of a batch is kept for the summary, so the batch size is bounded like the data.
    cmd->add_option("--matches", a->matches, "Number of matches")
        ->default_val(1)
        ->check(CLI::Range(1, kMaxBatchMatches));
    cmd->add_option("--jobs", a->jobs, "Worker threads (0: one per core)")
        ->default_val(1)
        ->check(CLI::Range(0, 256));
    cmd->add_option("--rating", a->match.rating, "The player's rating (picks the opponent's deck)")
        ->default_val(0)
        ->check(CLI::Range(0, kRatingCeiling));
    cmd->add_option("--fights", a->match.fightCount, "Fights the player has completed")
        ->default_val(5)
        ->check(CLI::Range(0, 1000000));
    cmd->add_option("--lose-streak", a->match.loseStreak, "The player's losses in a row")
        ->default_val(0)
        ->check(CLI::Range(0, 1000000));
    cmd->add_option(
           "--fight-index", a->fightIndex,
           "Predefined fight index (default: past the predefined decks, so the deck follows the rating)")
        ->check(CLI::Range(-1000000, 1000000));
    cmd->add_option("--blue-deck", a->blueDeck,
                    "The player's deck as Kind:level,... (default: the opponent's base deck)");
    cmd->add_option("--data", a->dataDir, "Data folder (default: the shipped data)");
    cmd->add_flag("--json", a->json, "Print JSON");
    cmd->add_flag("--verbose", a->verbose, "Keep the game's log lines");
    cmd->add_option("--record", a->record, "Store the seed and every blue action in this file (one match)");
    cmd->callback([a] {
        if (!a->verbose) engine::log::SetLevel(engine::log::Level::Warn);
        a->match.predefinedFightIndex = a->fightIndex;
        std::string error;
        if (!a->blueDeck.empty() && !ParseBlueDeck(a->blueDeck, &a->match.blueDeck, &error)) {
            std::cerr << error;
            SetExitCode(2);
            return;
        }
        auto data = LoadShippedData(a->dataDir, &error);
        if (!data) {
            std::cerr << error;
            SetExitCode(2);
            return;
        }
        if (!a->record.empty()) {
            if (a->matches != 1) {
                std::cerr << "simulate: --record stores one match; drop --matches\n";
                SetExitCode(2);
                return;
            }
            BlueActionLog log;
            MatchOptions o = a->match;
            o.record = &log;
            MatchReport r = RunMatch(*data, o);
            std::ofstream out(a->record);
            out << RecordToJson(o, log, r).dump() << "\n";
            if (!out) {
                std::cerr << "simulate: cannot write " << a->record << "\n";
                SetExitCode(2);
                return;
            }
            std::cout << (a->json ? r.ToJson().dump(2) : r.ToText()) << "\n";
            SetExitCode(0);
            return;
        }
        int jobs = a->jobs > 0 ? a->jobs : int(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<MatchReport> reports = RunBatch(*data, a->match, a->matches, jobs);
        for (const auto& r : reports)
            if (!r.error.empty()) {
                std::cerr << "simulate: " << r.error << "\n";
                SetExitCode(2);
                return;
            }
        if (a->matches == 1) {
            std::cout << (a->json ? reports[0].ToJson().dump(2) : reports[0].ToText()) << "\n";
            SetExitCode(0);
            return;
        }
        BatchSummary summary = Summarize(reports, data->scene.endsInTimer);
        if (a->json) {
            nlohmann::ordered_json out;
            out["matches"] = nlohmann::ordered_json::array();
            for (size_t i = 0; i < reports.size(); ++i) {
                nlohmann::ordered_json m = reports[i].ToJson();
                m["seed"] = a->match.seed + i;
                out["matches"].push_back(m);
            }
            out["summary"] = summary.ToJson();
            std::cout << out.dump(2) << "\n";
        } else {
            for (size_t i = 0; i < reports.size(); ++i)
                std::cout << "seed " << a->match.seed + i << ": " << reports[i].ToText() << "\n";
            std::cout << summary.ToText() << "\n";
        }
        SetExitCode(0);
    });
}

}  // namespace qb::app
