// `quillbarrow simulate`: seeded matches headless, frame by frame at the fixed frame time, from
// the scene's start to the result. One match prints its result; several print one line each and
// a summary that does not depend on how many workers ran them.
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "config/battle_data.h"
#include "config/battle_data_loader.h"
#include "config/meta_data.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "game/batch_runner.h"
#include "game/match_record.h"
#include "game/match_runner.h"
#include "meta/village/village_file.h"

namespace qb::app {

namespace {
// The parser writes straight into these fields. blueDeck, village and fightIndex are kept apart
// from match and moved into it by the callback, since the first two are text that must be parsed
// or loaded and can fail.
struct SimulateArgs {
    MatchOptions match;
    int matches = 1;
    int jobs = 1;
    bool json = false;
    bool verbose = false;
    std::string dataDir;
    std::string record;
    // Stays empty unless the option is given, since zero and negative numbers are valid indexes
    // and could not mark its absence.
    std::optional<int> fightIndex;
    std::string blueDeck;
    std::string village;
};

}  // namespace

void RegisterSimulate(CLI::App& app) {
    auto* cmd = app.add_subcommand("simulate", "Run seeded matches headless and print their results");
    // The options keep references to these fields and parsing happens after this function returns,
    // so the arguments live on the heap and the callback's copy of the pointer keeps them alive.
    auto a = std::make_shared<SimulateArgs>();
    // With seed 10 and three matches the batch plays seeds 10, 11 and 12, so the second can be
    // played again alone with --seed 11.
    cmd->add_option("--seed", a->match.seed, "Seed of the first match (match i uses seed + i)")
        ->default_val(1);
    // Every report of a batch is kept for the summary, so the batch size is bounded like the data.
    cmd->add_option("--matches", a->matches, "Number of matches")
        ->default_val(1)
        ->check(CLI::Range(1, kMaxBatchMatches));
    // Zero passes the check and is replaced by a real thread count just before the batch starts. A
    // recorded match does not go through the batch runner and ignores this option.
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
    cmd->add_option("--village", a->village,
                    "The player's village: a profile (preferences.json or its folder) or a file with a "
                    "\"paramsValues\" list (default: no village)");
    cmd->add_option("--data", a->dataDir, "Data folder (default: the shipped data)");
    cmd->add_flag("--json", a->json, "Print JSON");
    cmd->add_flag("--verbose", a->verbose, "Keep the game's log lines");
    cmd->add_option("--record", a->record,
                    "Store the seed and every command of the blue side in this file (one match)");
    // Inputs are checked and loaded first, then one of two paths is taken: a single recorded
    // match, or a batch of one or more. Failures go to stderr with exit code 2; a finished run
    // sets 0 whoever won.
    cmd->callback([a] {
        if (!a->verbose) engine::log::SetLevel(engine::log::Level::Warn);
        a->match.predefinedFightIndex = a->fightIndex;
        std::string error;
        if (!a->blueDeck.empty()) {
            auto deck = ParseDeckText(a->blueDeck, &error);
            if (!deck) {
                std::cerr << "simulate: --blue-deck: " << error << "\n";
                SetExitCode(2);
                return;
            }
            a->match.blueDeck = *deck;
        }
        auto data = LoadShippedData(a->dataDir, &error);
        if (!data) {
            std::cerr << error;
            SetExitCode(2);
            return;
        }
        // A match gets the village parameters together with the faction table, and both are set
        // only after both have loaded.
        if (!a->village.empty()) {
            auto params = ReadVillageParameters(a->village, &error);
            if (!params) {
                std::cerr << "simulate: --village: " << error << "\n";
                SetExitCode(2);
                return;
            }
            // Which bonus each faction's heroes take is the meta game's table.
            engine::AssetProvider assets(a->dataDir.empty() ? engine::AssetProvider::DefaultRoot()
                                                            : std::filesystem::path(a->dataDir));
            DataErrors errors;
            auto meta = LoadMetaData(assets, errors);
            if (!meta) {
                std::cerr << "simulate: --village: the meta data does not load\n";
                SetExitCode(2);
                return;
            }
            a->match.villageParameters = *params;
            a->match.factionInfo = meta->metaGameOptions.factionInfo;
            // Left out with --json, so this line does not end up in front of the JSON on stdout.
            if (!a->json) std::cout << "village: " << VillageParametersText(*params) << "\n";
        }
        if (!a->record.empty()) {
            if (a->matches != 1) {
                std::cerr << "simulate: --record stores one match; drop --matches\n";
                SetExitCode(2);
                return;
            }
            std::vector<BattleCommand> commands;
            // The copy carries the pointer to the local command list. a->match stays without it,
            // so the options stored in the record below do not point at a vector that dies with
            // this call.
            MatchOptions o = a->match;
            o.record = &commands;
            MatchReport r = RunMatch(*data, o);
            if (!r.error.empty()) {
                std::cerr << "simulate: " << r.error << "\n";
                SetExitCode(2);
                return;
            }
            MatchRecord record;
            record.options = a->match;
            record.dataHash = DataFolderHash(a->dataDir.empty() ? engine::AssetProvider::DefaultRoot()
                                                                : std::filesystem::path(a->dataDir));
            record.commands = commands;
            record.result = r.result;
            record.stateHash = HashText(r.stateHash);
            // Opened only after the match has succeeded, since opening truncates the file: a
            // failed match leaves an earlier record untouched.
            std::ofstream out(a->record);
            out << MatchRecordToJson(record).dump() << "\n";
            // A failed open also leaves the stream in a failed state, so this test after the write
            // reports a path that cannot be opened.
            if (!out) {
                std::cerr << "simulate: cannot write " << a->record << "\n";
                SetExitCode(2);
                return;
            }
            std::cout << (a->json ? r.ToJson().dump(2) : r.ToText()) << "\n";
            SetExitCode(0);
            return;
        }
        // hardware_concurrency may return 0 when the count is unknown, and the max turns that into
        // one worker. With --jobs 0 on eight hardware threads this gives 8; --jobs 3 stays 3.
        int jobs = a->jobs > 0 ? a->jobs : int(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<MatchReport> reports = RunBatch(*data, a->match, a->matches, jobs);
        // One failed match fails the whole batch before any match result is printed. With several
        // failures the one with the lowest index is reported.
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
                // Report i must belong to seed + i, here and in the text output. The position in
                // the vector is the only link, so reports have to stay in match order whichever
                // worker finished first.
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
