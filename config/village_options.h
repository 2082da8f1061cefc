// Tuning records of the village: every building type's cooldown and income, each faction's
// colours and icon, and the ground the houses stand on. Loaded with the meta records from
// Options/Meta/BuildingsOptions and Options/Meta/Village.
#pragma once

#include <string>
#include <vector>

#include "config/battle_types.h"

namespace qb {

// House levels as building types; a house of level L has the type whose value is L. Stored in
// profiles as these numbers.
enum class BuildingType {
    Citadel = 0,
    House_Level_1 = 1,
    House_Level_2 = 2,
    House_Level_3 = 3,
    House_Level_4 = 4,
    House_Level_5 = 5,
    House_Level_6 = 6,
    House_Level_7 = 7,
};
template <>
struct EnumNames<BuildingType> {
    static constexpr std::string_view names[] = {"Citadel",       "House_Level_1", "House_Level_2",
                                                 "House_Level_3", "House_Level_4", "House_Level_5",
                                                 "House_Level_6", "House_Level_7"};
    static constexpr int count = 8;
};

// A cell of the village grid: x across, y along the ground's depth.
struct GridCoords {
    int x = 0;
    int y = 0;
    bool operator==(const GridCoords&) const = default;
};

struct BuildingInfo {
    BuildingType type = BuildingType::Citadel;
    float coolDown = 0;  // seconds; for the citadel, the time to build a bought house
    int income = 0;      // silver per cooldown, whole as balances are
    std::string go;      // the picture of the building
};

struct BuildingColor {
    Faction faction = Faction::White;
    std::string material;  // the house's colour on the board, "#rrggbb"
    std::string uiColor;   // the faction's colour in panels, "#rrggbb"
    std::string factionIcon;
};

struct BuildingsOptions {
    // Entry T is building type T: entry 0 the citadel, entry 1 a level-1 house, and so on.
    std::vector<BuildingInfo> buildingInfo;
    std::vector<BuildingColor> buildingColors;
};

// The ground of the village and how houses sit and move on it.
struct VillageLayout {
    int width = 14;   // cells across (x)
    int height = 16;  // cells deep (y)
    GridCoords citadelMin{5, 6};
    GridCoords citadelMax{8, 9};
    std::vector<GridCoords> lockedCells;  // scenery: never built on
    float houseBoxSize = 1.96f;           // a house's box edge; it covers round(edge) cells a side
    float yoffset = 2;                    // height of a house taken from the citadel's marker
    float yPosition = 4;                  // height of a lifted house
    float holdTime = 1;                   // seconds of pressing that lift a house
    std::string baseCellColor = "#6f8f4e";
    std::string freeCellColor = "#8fd46a";
    std::string ocuppiedCellColor = "#d4604f";
    float workerSpeed = 2.5f;
    float workerArriveDistance = 2;  // a worker this close to its end goes inside
    // Seconds of real time the rebuild waits for the server's clock before it counts from the
    // device's (services out of reach: the game plays on offline); 0 waits for ever.
    float serverClockWaitSeconds = 10;
};

}  // namespace qb
