/*
 * Turns a recorded match into JSON and back, fingerprints the data folder it was played with, and
 * reads a deck typed as text. The writer and reader must agree on key names, entry layouts and the
 * version number, since the reader refuses any version but the current one. Both parsers report
 * failure the same way: an empty optional, with the reason in error when the caller passed one.
 * Nothing is replayed or compared here; the hashes and result are only carried along.
 */
#include "game/match_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "config/battle_data_loader.h"

namespace qb {

// Padding to 16 digits keeps the texts equal in length: 255 becomes 00000000000000ff.
std::string HashText(uint64_t hash) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
    return buf;
}

// Only .json files count, so other files in the folder do not change the hash. Directory order is
// unspecified, hence the sort, and generic_string gives forward slashes on each platform. A folder
// that cannot be opened yields the hash of no files.
std::string DataFolderHash(const std::filesystem::path& dataDir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dataDir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json")
            files.push_back(std::filesystem::relative(it->path(), dataDir).generic_string());
    std::sort(files.begin(), files.end());
    // FNV-1a over "path NUL bytes NUL" of every file.
    uint64_t h = 1469598103934665603ull;
    // The closing zero byte marks where a path or content ends, so "ab" then "c" mixes differently
    // from "a" then "bc". The xor with 0 changes nothing, but the multiplication still does.
    auto mix = [&h](const std::string& bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0) * 1099511628211ull;
    };
    for (const auto& file : files) {
        // Binary mode keeps line endings as they are on disk, so the hash covers the exact bytes.
        std::ifstream in(dataDir / file, std::ios::binary);
        mix(file);
        mix(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return HashText(h);
}

// The version written is the current one, whatever record.version holds. An unset
// predefinedFightIndex is left out, which the reader turns back into unset. Faction info is
// written only along with village parameters, and the reader looks for it only there.
nlohmann::json MatchRecordToJson(const MatchRecord& record) {
    const MatchOptions& o = record.options;
    nlohmann::json j;
    j["version"] = kMatchRecordVersion;
    j["seed"] = o.seed;
    j["rating"] = o.rating;
    j["fightCount"] = o.fightCount;
    j["loseStreak"] = o.loseStreak;
    if (o.predefinedFightIndex) j["predefinedFightIndex"] = *o.predefinedFightIndex;
    j["tutorialFinished"] = o.tutorialFinished;
    j["blueDeck"] = nlohmann::json::array();
    for (const auto& entry : o.blueDeck)
        j["blueDeck"].push_back({std::string(EnumName(entry.hero)), entry.level});
    j["maxFrames"] = o.maxFrames;
    // A village only when there was one, so records without one read as before.
    if (!o.villageParameters.empty()) {
        j["village"] = nlohmann::json::array();
        for (const auto& p : o.villageParameters)
            j["village"].push_back({std::string(EnumName(p.type)), p.value});
        j["factionInfo"] = nlohmann::json::array();
        for (const auto& f : o.factionInfo)
            j["factionInfo"].push_back(
                {std::string(EnumName(f.faction)), std::string(EnumName(f.parameter)), f.parameterDelta});
    }
    j["dataHash"] = record.dataHash;
    j["commands"] = nlohmann::json::array();
    for (const auto& c : record.commands) j["commands"].push_back(c.ToJson());
    j["result"] = record.result;
    j["stateHash"] = record.stateHash;
    return j;
}

std::optional<MatchRecord> MatchRecordFromJson(const nlohmann::json& j, std::string* error) {
    auto fail = [error](const std::string& what) -> std::optional<MatchRecord> {
        if (error) *error = what;
        return std::nullopt;
    };
    // "actions" is accepted here so that an older record gets as far as the version check and its
    // clearer message.
    if (!j.is_object() || !j.contains("seed") || (!j.contains("commands") && !j.contains("actions")))
        return fail("not a recorded match");
    MatchRecord r;
    try {
        // A record without a version counts as version 1.
        r.version = j.value("version", 1);
        if (r.version > kMatchRecordVersion)
            return fail("record version " + std::to_string(r.version) +
                        " is newer than this game reads (up to " + std::to_string(kMatchRecordVersion) + ")");
        if (r.version < kMatchRecordVersion)
            return fail("record version " + std::to_string(r.version) +
                        " holds pointer positions of the screen it was made on, which this game no longer "
                        "replays; record the match again (version " +
                        std::to_string(kMatchRecordVersion) + " holds commands)");
        if (!j.contains("commands") || !j["commands"].is_array()) return fail("not a recorded match");
        MatchOptions& o = r.options;
        o.seed = j.at("seed").get<uint64_t>();
        // Absent keys fall back to these defaults, but a key of the wrong type throws, and the
        // catch below turns that into a failure.
        o.rating = j.value("rating", 0);
        o.fightCount = j.value("fightCount", 5);
        o.loseStreak = j.value("loseStreak", 0);
        if (j.contains("predefinedFightIndex"))
            o.predefinedFightIndex = j.at("predefinedFightIndex").get<int>();
        o.tutorialFinished = j.value("tutorialFinished", true);
        o.maxFrames = j.value("maxFrames", 0);
        if (o.rating < 0 || o.rating > kRatingCeiling || o.fightCount < 0 || o.loseStreak < 0 ||
            o.maxFrames < 0)
            return fail("rating, fights, lose streak or frame cap out of range");
        if (j.contains("blueDeck")) {
            const auto& deck = j.at("blueDeck");
            if (!deck.is_array() || deck.size() > size_t(kDeckSize))
                return fail("blueDeck: expected up to 5 entries");
            for (const auto& e : deck) {
                if (!e.is_array() || e.size() != 2)
                    return fail("blueDeck: expected [kind, card level] entries");
                auto kind = EnumFromName<Heroes>(e[0].get<std::string>());
                int level = e[1].get<int>();
                if (!kind) return fail("blueDeck: unknown hero kind '" + e[0].get<std::string>() + "'");
                if (level < 1 || level > kHighestCardLevel)
                    return fail("blueDeck: card level must be 1 to " + std::to_string(kHighestCardLevel));
                o.blueDeck.push_back({*kind, level});
            }
        }
        if (j.contains("village")) {
            for (const auto& e : j.at("village")) {
                // The shape is tested before any element is read. A wrong shape and an unknown
                // name both leave type empty, so one check covers both.
                auto type = e.is_array() && e.size() == 2 ? EnumFromName<Params>(e[0].get<std::string>())
                                                          : std::nullopt;
                if (!type) return fail("village: expected [parameter, value] entries");
                o.villageParameters.push_back({*type, e[1].get<float>()});
            }
            for (const auto& e : j.value("factionInfo", nlohmann::json::array())) {
                auto faction = e.is_array() && e.size() == 3 ? EnumFromName<Faction>(e[0].get<std::string>())
                                                             : std::nullopt;
                // An empty faction makes param empty too, so testing param alone makes both safe
                // to dereference.
                auto param = faction ? EnumFromName<Params>(e[1].get<std::string>()) : std::nullopt;
                if (!param) return fail("factionInfo: expected [faction, parameter, delta] entries");
                o.factionInfo.push_back({*faction, *param, e[2].get<float>()});
            }
        }
        r.dataHash = j.value("dataHash", "");
        r.result = j.value("result", "");
        r.stateHash = j.value("stateHash", "");
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
    uint64_t lastFrame = 0;
    for (const auto& cj : j["commands"]) {
        std::string why;
        auto c = BattleCommand::FromJson(cj, &why);
        if (!c) return fail(why);
        // Several commands may share a frame, but none may go back: 10, 10, 12 passes and 10, 9
        // fails.
        if (c->frame < lastFrame) return fail("commands out of frame order: " + cj.dump());
        lastFrame = c->frame;
        r.commands.push_back(*c);
    }
    return r;
}

// Reads "name:level" items split by commas, in order and with duplicates kept. Empty items are
// skipped, so a trailing comma does no harm. For "A:3,B" the first item ends at 3 and start
// becomes 4; the second runs to the end, 5, and start becomes 6, which stops the loop. An item
// without a colon keeps the default level of HeroesInfoForCore.
std::optional<std::vector<HeroesInfoForCore>> ParseDeckText(const std::string& text, std::string* error) {
    auto fail = [error](const std::string& what) -> std::optional<std::vector<HeroesInfoForCore>> {
        if (error) *error = what;
        return std::nullopt;
    };
    std::vector<HeroesInfoForCore> deck;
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
        if (!kind) return fail("unknown hero kind '" + name + "'");
        entry.hero = *kind;
        if (colon != std::string::npos) {
            const std::string level = item.substr(colon + 1);
            size_t used = 0;
            try {
                entry.level = std::stoi(level, &used);
            } catch (...) {
                used = 0;
            }
            // The whole text must be a number: "3x" uses 1 of 2 characters and fails. Text with no
            // number, or one too large for int, makes stoi throw and ends up here with used at 0.
            if (used == 0 || used != level.size()) return fail("bad card level in '" + item + "'");
            // The same range a deck in the data may hold.
            if (entry.level < 1 || entry.level > kHighestCardLevel)
                return fail("card level must be 1 to " + std::to_string(kHighestCardLevel) + " in '" + item +
                            "'");
        }
        deck.push_back(entry);
    }
    if (deck.empty()) return fail("no hero given");
    // Checked after parsing, so a bad item is reported before an oversized deck.
    if (deck.size() > size_t(kDeckSize))
        return fail("a deck holds at most " + std::to_string(kDeckSize) + " heroes, got " +
                    std::to_string(deck.size()));
    return deck;
}

}  // namespace qb
