// `quillbarrow bench`: plays a fixed set of seeded matches and folds their final state hashes
// into one signature. The signature stored in the repository (bench/signature.txt) is what the
// shipped game does; any change of battle behaviour moves it, so such a change is always a
// deliberate commit that stores the new signature and says why. The speed figure next to it is
// for a quick look only; bench/battle_bench measures speed properly.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "config/battle_data.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "game/match_runner.h"

namespace qb::app {

namespace {

struct BenchMatch {
    uint64_t seed;
    int rating;
    int fights;
    bool tutorialFinished;
    std::optional<int> fightIndex;            // none: the opponent's deck follows the rating
    std::vector<HeroesInfoForCore> blueDeck;  // empty: the opponent's base deck
};

using H = Heroes;

// A spread of the situations the battle meets: both tutorial fights, the predefined opponents,
// ratings from the bottom to the top brackets, and decks of every hero kind at several card
// levels. Changing this table moves the signature like any behaviour change does.
std::vector<BenchMatch> BenchMatches() {
    const std::vector<HeroesInfoForCore> starter = {
        {H::Tank, 3}, {H::Ranger, 3}, {H::Pyroman, 2}, {H::Freezer, 2}, {H::Healer, 1}};
    const std::vector<HeroesInfoForCore> heavy = {
        {H::Giant, 5}, {H::Berserker, 4}, {H::Shotgun, 4}, {H::Spearman, 3}, {H::OrbMaster, 3}};
    const std::vector<HeroesInfoForCore> tricky = {
        {H::Bomber, 2}, {H::Manacula, 2}, {H::Peasant, 1}, {H::Ranger, 6}, {H::Freezer, 3}};
    const std::vector<HeroesInfoForCore> veteran = {
        {H::Healer, 8}, {H::Giant, 8}, {H::Pyroman, 7}, {H::Shotgun, 7}, {H::Manacula, 6}};
    return {
        {1, 0, 0, false, std::nullopt, {}},
        {2, 0, 1, false, std::nullopt, {}},
        {3, 0, 2, true, 0, {}},
        {4, 20, 3, true, 1, starter},
        {5, 60, 4, true, 2, tricky},
        {6, 0, 5, true, std::nullopt, {}},
        {7, 150, 8, true, std::nullopt, starter},
        {8, 300, 12, true, std::nullopt, heavy},
        {9, 450, 20, true, std::nullopt, tricky},
        {10, 700, 30, true, std::nullopt, starter},
        {11, 900, 40, true, std::nullopt, heavy},
        {12, 1200, 55, true, std::nullopt, veteran},
        {13, 1600, 70, true, std::nullopt, tricky},
        {14, 2000, 90, true, std::nullopt, veteran},
        {15, 2600, 120, true, std::nullopt, heavy},
        {16, 3500, 200, true, std::nullopt, veteran},
        {101, 100, 6, true, std::nullopt, {}},
        {202, 500, 25, true, std::nullopt, starter},
        {303, 1000, 50, true, std::nullopt, heavy},
        {404, 1800, 80, true, std::nullopt, tricky},
    };
}

std::string Hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// The first line that is neither empty nor a comment; empty when there is none or no file.
std::string ReadStoredSignature(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] != '#') return line;
    }
    return {};
}

bool WriteSignature(const std::filesystem::path& file, const std::string& signature) {
    std::ofstream out(file);
    out << "# What `quillbarrow bench` prints after \"Bench: \" for the shipped data. A commit that\n"
           "# changes battle behaviour stores the new value (build/quillbarrow bench --update) and\n"
           "# says in its message why the behaviour changed.\n"
        << signature << "\n";
    return bool(out);
}

struct BenchArgs {
    std::string dataDir;
    std::string signatureFile;
    bool update = false;
    bool verbose = false;
};

void RunBench(const BenchArgs& a) {
    engine::log::SetLevel(engine::log::Level::Warn);
    std::string error;
    auto data = LoadShippedData(a.dataDir, &error);
    if (!data) {
        std::cerr << error;
        SetExitCode(2);
        return;
    }
    // Another data folder has a signature of its own: it is checked only against a file named
    // on the command line.
    std::filesystem::path file = a.signatureFile;
    if (file.empty() && a.dataDir.empty())
        file = engine::AssetProvider::DefaultRoot().parent_path() / "bench" / "signature.txt";

    uint64_t signature = 1469598103934665603ull;
    auto mix = [&signature](uint64_t v) {
        for (int i = 0; i < 8; ++i) signature = (signature ^ ((v >> (8 * i)) & 0xff)) * 1099511628211ull;
    };
    long long frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const BenchMatch& m : BenchMatches()) {
        MatchOptions o;
        o.seed = m.seed;
        o.rating = m.rating;
        o.fightCount = m.fights;
        o.tutorialFinished = m.tutorialFinished;
        o.predefinedFightIndex = m.fightIndex;
        o.blueDeck = m.blueDeck;
        MatchReport r = RunMatch(*data, o);
        if (!r.error.empty()) {
            std::cerr << "bench: seed " << m.seed << ": " << r.error << "\n";
            SetExitCode(2);
            return;
        }
        mix(r.stateHash);
        mix(uint64_t(r.frames));
        frames += r.frames;
        if (a.verbose) std::cout << "seed " << m.seed << ": " << r.ToText() << "\n";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string now = Hex(signature);
    std::printf("%zu matches, %lld frames in %.2f s: %.0f frames/s, %.1f us per frame\n",
                BenchMatches().size(), frames, seconds, seconds > 0 ? double(frames) / seconds : 0.0,
                frames > 0 ? seconds * 1e6 / double(frames) : 0.0);
    std::printf("Bench: %s\n", now.c_str());
    std::fflush(stdout);

    if (file.empty()) {
        SetExitCode(0);
        return;
    }
    if (a.update) {
        if (!WriteSignature(file, now)) {
            std::cerr << "bench: cannot write " << file.string() << "\n";
            SetExitCode(2);
            return;
        }
        std::cout << "bench: stored the signature in " << file.string() << "\n";
        SetExitCode(0);
        return;
    }
    const std::string stored = ReadStoredSignature(file);
    if (stored == now) {
        SetExitCode(0);
        return;
    }
    if (stored.empty())
        std::cerr << "bench: no stored signature in " << file.string() << "\n";
    else
        std::cerr << "bench: the battle behaves differently: stored signature " << stored << ", this build "
                  << now << " (" << file.string() << ")\n";
    std::cerr << "bench: if the change is meant, store the new signature with\n"
                 "    build/quillbarrow bench --update\n"
                 "and say in the commit message why the battle's behaviour changed. If it is not meant,\n"
                 "the change broke determinism or altered outcomes: compare `build/quillbarrow bench "
                 "--verbose` with the last good build.\n";
    SetExitCode(1);
}

}  // namespace

void RegisterBench(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "bench",
        "Play a fixed set of seeded matches, print their signature and check it against the stored one");
    auto a = std::make_shared<BenchArgs>();
    cmd->add_flag("--update", a->update, "Store this build's signature as the expected one");
    cmd->add_option("--signature", a->signatureFile,
                    "Signature file (default: bench/signature.txt beside the shipped data)");
    cmd->add_option("--data", a->dataDir,
                    "Data folder (default: the shipped data; no check unless --signature)");
    cmd->add_flag("--verbose", a->verbose, "Print every match's result and state hash");
    cmd->callback([a] { RunBench(*a); });
}

}  // namespace qb::app
