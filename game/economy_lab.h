// The economy lab's player: one persona's sessions, day after day, through the real game (the
// autoplay, the meta rules, the in-process services) on a simulated clock, and what each day
// left in the profile. `quillbarrow economy` runs many of them and sums them up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/economy_personas.h"

namespace qb {

struct LabPlayer {
    Persona persona;
    int index = 0;      // the player's number within its persona
    uint64_t seed = 1;  // every session's seed and start time come from it
    int days = 30;
    int64_t start = 0;              // Unix time of day 0's midnight (UTC)
    std::filesystem::path dir;      // the player's own folder: profile and services database
    std::filesystem::path dataDir;  // empty: the shipped data
};

struct LabHooks {
    // Asked between frames: true ends the player's run after the session under way is saved.
    std::function<bool()> stop;
    // After each simulated day.
    std::function<void(int day)> dayDone;
    // Starts the player's in-process services with their database in `profileDir`, on `clock`
    // (Unix seconds), and sets `url`; what it returns keeps them running. None: offline.
    std::function<std::shared_ptr<void>(const std::filesystem::path& profileDir,
                                        std::function<int64_t()> clock, std::string* url)>
        startServices;
};

// The player's record: {"persona", "player", "seed", "days": [one object a day, see the
// README of the lab], "complete": whether every day was played}.
nlohmann::ordered_json PlayLabPlayer(const LabPlayer& player, const LabHooks& hooks = {});

// The persona's purchases as the autoplay takes them.
struct AutoplaySpending;
void ApplySpending(const PersonaSpending& from, AutoplaySpending& to);

}  // namespace qb
