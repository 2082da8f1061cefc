// The file `simulate --record` and `play --battle --record` write and `replay` plays back: every
// input that shapes a match (seed, the player's progress, both decks' sources, the village's
// bonuses, the data set it ran on) and the blue side's commands with their frames, with the
// result and final state hash to compare against.
//
// Format (JSON object): "version" (3), "seed", "rating", "fightCount", "loseStreak",
// "predefinedFightIndex" (optional), "tutorialFinished", "blueDeck" (list of [kind, card level];
// empty for the base deck), "village" (optional list of [parameter, value]) with "factionInfo"
// (list of [faction, parameter, delta]),
// "maxFrames" (the frames the match was played for, or 0 for a whole match), "dataHash",
// "commands" (see battle/commands.h), "result", "stateHash". Versions 1 and 2 stored screen
// pixels of the window they were made in instead of commands; they are refused with a reason, as
// is a version above the reader's rather than half understood.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/commands.h"
#include "game/match_runner.h"

namespace qb {

inline constexpr int kMatchRecordVersion = 3;

struct MatchRecord {
    int version = kMatchRecordVersion;
    MatchOptions options;  // record and replay pointers unset
    std::string dataHash;  // empty in version 1 records
    std::vector<BattleCommand> commands;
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
