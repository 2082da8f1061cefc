// The economy lab's players, as designers write them (data/Economy/Personas.json): when a
// persona plays, for how long, and how it spends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

struct PersonaSpending {
    // The purchases of a meta visit in order, each once: "chests", "cards", "village".
    std::vector<std::string> order = {"chests", "cards", "village"};
    bool buyChests = true;
    bool gemsForGold = true;
    int housesPerVisit = 1;
    bool saveGoldForCards = false;
};

struct Persona {
    std::string name;
    // The hours of the day (UTC, 0 to 24) its sessions start at, one a session, rising.
    std::vector<float> sessionHours;
    float sessionMinutes = 10;
    // Each session starts up to this many minutes later than its hour, drawn from the seed.
    float startJitterMinutes = 0;
    PersonaSpending spending;
};

inline constexpr const char* kPersonasPath = "Economy/Personas";

std::vector<std::string> EconomyDataFiles();
std::optional<std::vector<Persona>> LoadPersonas(const engine::AssetProvider& assets, DataErrors& errors);

}  // namespace qb
