// The file `simulate --record` writes and `replay` plays back: every input that shapes a match
// (seed, the player's progress, both decks' sources, the data set it ran on) and the blue side's
// actions, with the result and final state hash to compare against.
//
// Format (JSON object): "version" (this reader understands 1 and 2; a file without one is 1),
// "seed", "rating", "fightCount", "loseStreak", "predefinedFightIndex" (optional),
// "tutorialFinished", "blueDeck" (list of [kind, card level]; empty for the base deck),
// "maxFrames", "dataHash", "actions", "result", "stateHash". Newer versions may add keys; a
// version above the reader's is refused rather than half understood.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/board/blue_actions.h"
#include "game/match_runner.h"

namespace qb {

inline constexpr int kMatchRecordVersion = 2;

struct MatchRecord {
    int version = kMatchRecordVersion;
    MatchOptions options;  // record and replay pointers unset
    std::string dataHash;  // empty in version 1 records
    std::vector<BlueAction> actions;
    std::string result;
    std::string stateHash;
};

// 16 hex digits of a 64-bit hash.
std::string HashText(uint64_t hash);

// A hash of every JSON file under the data folder (relative path and bytes, in path order): the
// identity of the data set a match ran on.
std::string DataFolderHash(const std::filesystem::path& dataDir);

nlohmann::json MatchRecordToJson(const MatchRecord& record);
// The record, or nullopt with `error` saying what is wrong.
std::optional<MatchRecord> MatchRecordFromJson(const nlohmann::json& j, std::string* error);

// "Tank:1,Ranger:3" (kind:card level, the level defaulting to 1) into a deck of 1 to 5 entries
// with levels 1 to the highest card level; nullopt with `error` on a fault.
std::optional<std::vector<HeroesInfoForCore>> ParseDeckText(const std::string& text, std::string* error);

}  // namespace qb
