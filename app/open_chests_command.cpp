// `quillbarrow open-chests --chest ID --count N --seed S [--profile FILE] [--json]`: the drop-table
// checker for designers. Opens N chests with the game's own chest code against the collection of a
// profile (a new player's when none is given) and prints, per reward kind and rarity, the share
// observed beside the share the table configures, then the mean of every amount per chest. The
// profile is only read: every opening starts from the same collection, as the table describes one
// opening.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "config/chest_data.h"
#include "config/meta_data.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "meta/chests/drop_checker.h"
#include "meta/core/save_manager.h"
#include "meta/core/session.h"

namespace qb::app {

namespace {

// The defaults make a run without --count and --seed repeatable: 1000 openings from seed 1. The
// chest default is never used, because --chest is required.
struct Options {
    int chest = 0;
    long count = 1000;
    uint64_t seed = 1;
    std::string profile;
    std::string data;
    bool json = false;
};

// Reads the profile without writing anything back. Returns nullopt with the reason in `error`,
// which must not be null, since the parse and content checks write through it directly.
std::optional<Save> ReadProfile(const std::string& file, std::string* error) {
    engine::PreferencesStore store(file);
    if (!store.Load(error)) return std::nullopt;
    std::string text = store.GetString(SaveManager::LocalSavePrefKey);
    nlohmann::json j;
    try {
        // A preferences file holds the profile as text under its key; a bare profile record is
        // taken as it is.
        j = text.empty() ? nlohmann::json::parse(store.rawText()) : nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        *error = file + ": not a profile (" + e.what() + ")";
        return std::nullopt;
    }
    // Valid JSON of another kind is refused here; without this check it would go on to be read as
    // a profile with no heroes collection.
    if (!j.is_object() || !j.contains("heroesCollection")) {
        *error = file + ": no profile record in it";
        return std::nullopt;
    }
    std::vector<std::string> faults;
    Save s = SaveFromJson(j, &faults);
    // Faults in single fields are reported but do not stop the run; the save is used as
    // SaveFromJson returned it.
    for (const auto& f : faults) std::cerr << file << ": " << f << "\n";
    return s;
}

// Sets up just enough of a game session to open chests, runs the check and prints it as JSON or as
// a table. The order matters: the options and chest tables must be in place before the id is
// checked and the collection filled. Returns 1 when the data does not load, 2 for an unknown chest
// or an unreadable profile, and 0 otherwise, however large the deviation is.
int Run(const Options& o) {
    auto root = o.data.empty() ? engine::AssetProvider::DefaultRoot() : std::filesystem::path(o.data);
    engine::AssetProvider assets(root);
    DataErrors errors;
    auto meta = LoadMetaData(assets, errors);
    if (!meta) {
        for (const auto& e : errors.all()) std::cerr << e.ToString() << "\n";
        if (errors.empty()) std::cerr << "cannot load the data from " << root.string() << "\n";
        return 1;
    }
    Session session;
    session.meta.metaGameOptions = meta->metaGameOptions;
    // Points into the same session object, so the session must stay where it is while the
    // collection is in use.
    session.collection.metaGameOptions = &session.meta.metaGameOptions;
    // Receives addresses inside `meta`, which lives until the end of this function and so outlasts
    // the openings.
    session.resources.lootboxesManager.Init(&meta->chests.lootboxes, &meta->metaResourcesOptions);
    const auto& chests = session.resources.lootboxesManager;
    if (!chests.Exists(o.chest)) {
        std::cerr << "open-chests: no chest has the id " << o.chest << " (ids:";
        // Lists the ids the table does have, so that a mistyped one can be corrected from the
        // message.
        for (const auto& b : meta->chests.lootboxes.lootboxesList) std::cerr << " " << b.id;
        std::cerr << ")\n";
        return 2;
    }
    std::string profileName = "a new profile";
    if (!o.profile.empty()) {
        std::string error;
        auto save = ReadProfile(o.profile, &error);
        if (!save) {
            std::cerr << "open-chests: " << error << "\n";
            return 2;
        }
        // The hero collection is the one part of the save used here; the rest of the profile has
        // no influence on the result.
        session.collection.LoadHeroesListFromSave(save->heroesCollection);
        profileName = o.profile;
    } else {
        // Without a profile the openings see the base collection of a new player.
        session.collection.InitBaseCollection();
    }

    // The one call that opens chests; both output forms below read from its result, so they report
    // the same numbers.
    DropCheck check = RunDropCheck(chests, session.collection, o.chest, o.count, o.seed);
    const LootboxSettings& box = check.chest;
    const int boxesPerChest = check.boxesPerChest;
    const auto& rows = check.shares;
    const double maxDeviation = check.maxDeviation;
    if (o.json) {
        // The ordered variant keeps the keys in the order they are added, where the plain one
        // would sort them.
        nlohmann::ordered_json j;
        j["chest"] = {{"id", box.id}, {"name", box.name}};
        j["count"] = o.count;
        j["seed"] = o.seed;
        j["profile"] = profileName;
        j["boxesPerChest"] = boxesPerChest;
        j["shares"] = nlohmann::ordered_json::array();
        for (const auto& r : rows) {
            nlohmann::ordered_json row{{"reward", r.reward}, {"rarity", r.rarity}};
            // A row without a configured share gets an explicit null, so each row has the same
            // keys.
            row["configured"] =
                r.configured ? nlohmann::ordered_json(*r.configured) : nlohmann::ordered_json();
            row["observed"] = r.observed;
            j["shares"].push_back(row);
        }
        j["means"] = nlohmann::ordered_json::array();
        for (const auto& [key, mean] : check.means) j["means"].push_back({{"reward", key}, {"mean", mean}});
        j["maxDeviation"] = maxDeviation;
        std::cout << j.dump(2) << "\n";
        return 0;
    }
    std::printf("Chest %d \"%s\": %ld openings (%d box%s each), seed %llu, on %s\n", box.id, box.name.c_str(),
                o.count, boxesPerChest, boxesPerChest == 1 ? "" : "es", (unsigned long long)o.seed,
                profileName.c_str());
    std::printf("  %-40s %-16s %10s %10s\n", "reward", "rarity / band", "configured", "observed");
    for (const auto& r : rows) {
        // The dash stays when the table configures no share for the row. Shares are already
        // percentages and are printed unscaled: 12.5 shows as "12.50%".
        char conf[32] = "-";
        if (r.configured) std::snprintf(conf, sizeof conf, "%.2f%%", *r.configured);
        std::printf("  %-40s %-16s %10s %9.2f%%\n", r.reward.c_str(), r.rarity.c_str(), conf, r.observed);
    }
    std::printf("  largest difference: %.2f points\n", maxDeviation);
    std::printf("  mean per chest:\n");
    for (const auto& [key, mean] : check.means) std::printf("    %-24s %.3f\n", key.c_str(), mean);
    return 0;
}

}  // namespace

void RegisterOpenChests(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("open-chests", "Open chests with the game's drop code and compare with the table");
    // Kept alive by the callback's copy of the pointer; the parser writes into it after this
    // function has returned.
    auto o = std::make_shared<Options>();
    cmd->add_option("--chest", o->chest, "Chest id of the chest table")->required();
    // A count outside the range is rejected during parsing, so Run never sees zero or a negative
    // number.
    cmd->add_option("--count", o->count, "How many chests to open")->check(CLI::Range(1L, 100000000L));
    cmd->add_option("--seed", o->seed, "Seed of the random generator");
    // The file must exist at parsing time; whether it holds a profile is decided later in
    // ReadProfile.
    cmd->add_option("--profile", o->profile, "A profile (preferences.json) whose collection the chests see")
        ->check(CLI::ExistingFile);
    cmd->add_option("--data", o->data, "Data folder (default: the shipped data)");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o] {
        // Raises the log threshold before the run, so informational messages from the game code do
        // not clutter the report.
        engine::log::SetLevel(engine::log::Level::Warn);
        SetExitCode(Run(*o));
    });
}

}  // namespace qb::app
