/*
 * Reads the building and ground records of the village and checks them. The two public readers
 * fill their options through an ObjectReader, while the ReadValue overloads handle the nested
 * records and check what one entry can show by itself: ranges, names and colours. Rules that need
 * the whole record, such as an entry's position or a cell's place on the grid, are checked by the
 * public readers afterwards. Those return nothing, so the caller must look at the reported errors
 * before using the filled options.
 */
#include <set>

#include "config/village_data.h"

namespace qb {

namespace {
constexpr double kMaxSeconds = 7 * 24 * 3600;  // a week: anything longer is a typo
constexpr double kMaxIncome = 1e7;
// Bounds both the grid's sides and the coordinates, so the highest coordinate a cell can have is
// 63.
constexpr int kMaxGrid = 64;

bool IsColour(const std::string& s) {
    // The length is tested first, so "#fff" is refused and the index accesses stay in range.
    // Digits may be of either case.
    if (s.size() != 7 || s[0] != '#') return false;
    // isxdigit is undefined for negative values, which a plain char can hold for non-ASCII bytes;
    // hence the cast.
    for (size_t i = 1; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Looks only at keys that were read: a missing required colour is not reported a second time as
// malformed, and the built-in defaults are not checked. Call it after the key's read.
void CheckColour(ObjectReader& r, std::string_view key, const std::string& value) {
    if (r.WasRead(key) && !IsColour(value)) r.Member(key).Error("expected a colour like \"#6f8f4e\"");
}
// An enum member by its name. Read by hand here: the shared enum reader, inlined into this small
// file, sets off a false -Wrestrict in GCC 12.
template <typename E>
bool ReadEnum(ObjectReader& r, std::string_view key, E& out) {
    std::string name;
    if (!r.Required(key, name)) return false;
    if (auto v = EnumFromName<E>(name)) {
        out = *v;
        return true;
    }
    r.Member(key).Error("'" + name + "' is not one of " +
                        EnumChoices(EnumNames<E>::names, EnumNames<E>::count));
    return false;
}
}  // namespace

// A single cell does not know its layout, so only the widest possible range is checked here;
// ReadVillageLayout compares the cells with the real width and height.
static bool ReadValue(const JsonNode& node, GridCoords& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("x", out.x, Between(0, kMaxGrid - 1));
    return r.Required("y", out.y, Between(0, kMaxGrid - 1)) && ok;
}

static bool ReadValue(const JsonNode& node, BuildingInfo& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = ReadEnum(r, "type", out.type);
    // Zero is allowed here because this entry may be the citadel; ReadBuildingsOptions demands
    // more of houses, as it knows the positions.
    ok = r.Required("coolDown", out.coolDown, Between(0, kMaxSeconds)) && ok;
    ok = r.Required("income", out.income, Between(0, kMaxIncome)) && ok;
    r.Optional("go", out.go);
    return ok;
}

static bool ReadValue(const JsonNode& node, BuildingColor& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = ReadEnum(r, "faction", out.faction);
    ok = r.Required("material", out.material) && ok;
    ok = r.Required("uiColor", out.uiColor) && ok;
    r.Optional("factionIcon", out.factionIcon);
    CheckColour(r, "material", out.material);
    CheckColour(r, "uiColor", out.uiColor);
    return ok;
}

void ReadBuildingsOptions(ObjectReader& r, BuildingsOptions& o) {
    if (r.Required("buildingInfo", o.buildingInfo)) {
        // A merge takes the entry after the target's by position, so entry T must be type T and
        // every level must be there.
        const int count = EnumNames<BuildingType>::count;
        // A wrong size does not end the checks, so misplaced entries are still reported along with
        // it.
        if (int(o.buildingInfo.size()) != count)
            r.Member("buildingInfo")
                .Error("expected " + std::to_string(count) +
                       " entries (the citadel, then houses of level 1 to 7), got " +
                       std::to_string(o.buildingInfo.size()));
        for (size_t i = 0; i < o.buildingInfo.size(); ++i) {
            // With the citadel followed directly by House_Level_2, entry 1 holds type 2 and is
            // reported as having to be House_Level_1. In a list that is too long, entry 8 matches
            // no type; the clamp to 7 keeps the name lookup within the eight names.
            if (int(o.buildingInfo[i].type) != int(i))
                r.Member("buildingInfo")
                    .Element(i)
                    .Member("type")
                    .Error("entry " + std::to_string(i) + " must be " +
                           std::string(EnumName(BuildingType(std::min<int>(int(i), count - 1)))));
            // Entry 0, the citadel, is exempt: its cooldown is a building time and may be 0.
            if (i > 0 && o.buildingInfo[i].coolDown <= 0)
                r.Member("buildingInfo")
                    .Element(i)
                    .Member("coolDown")
                    .Error("a house needs a cooldown above 0");
        }
    }
    r.Required("buildingColors", o.buildingColors);
}

void ReadVillageLayout(ObjectReader& r, VillageLayout& o) {
    // The sizes are read before the cells are checked, since `inside` below compares against them.
    r.Required("width", o.width, Between(4, kMaxGrid));
    r.Required("height", o.height, Between(4, kMaxGrid));
    r.Required("citadelMin", o.citadelMin);
    r.Required("citadelMax", o.citadelMax);
    r.Optional("lockedCells", o.lockedCells);
    r.Optional("houseBoxSize", o.houseBoxSize, Between(0.5, 8));
    r.Optional("yoffset", o.yoffset, Between(0, 50));
    r.Optional("yPosition", o.yPosition, Between(0, 50));
    r.Optional("holdTime", o.holdTime, Between(0.05, 10));
    r.Optional("baseCellColor", o.baseCellColor);
    r.Optional("freeCellColor", o.freeCellColor);
    r.Optional("ocuppiedCellColor", o.ocuppiedCellColor);
    r.Optional("workerSpeed", o.workerSpeed, Between(0.1, 50));
    r.Optional("workerArriveDistance", o.workerArriveDistance, Between(0.1, 20));
    r.Optional("serverClockWaitSeconds", o.serverClockWaitSeconds, Between(0, 3600));
    CheckColour(r, "baseCellColor", o.baseCellColor);
    CheckColour(r, "freeCellColor", o.freeCellColor);
    CheckColour(r, "ocuppiedCellColor", o.ocuppiedCellColor);
    // Only the upper bounds are tested, because reading a GridCoords already refuses negatives.
    // With a width of 14, x = 13 is inside and 14 is not.
    auto inside = [&](const GridCoords& c) { return c.x < o.width && c.y < o.height; };
    if (!inside(o.citadelMin) || !inside(o.citadelMax))
        r.Member("citadelMax").Error("the citadel must stand on the grid");
    // Each axis is compared separately, so a minimum x of 9 against a maximum of 8 fails whatever
    // the y values are. Equal corners pass.
    if (o.citadelMin.x > o.citadelMax.x || o.citadelMin.y > o.citadelMax.y)
        r.Member("citadelMin").Error("citadelMin must not lie beyond citadelMax");
    for (size_t i = 0; i < o.lockedCells.size(); ++i)
        if (!inside(o.lockedCells[i])) r.Member("lockedCells").Element(i).Error("outside the grid");
}

}  // namespace qb
