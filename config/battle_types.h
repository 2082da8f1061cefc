// The battle's vocabulary: the enumerations and small records the battle shares with the meta
// game and the analytics. The numbers are stored in profiles and analytics payloads, so they
// never change; the names are what data files and logs use.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

enum class Heroes {
    Tank = 0,
    Ranger = 1,
    Pyroman = 2,
    Freezer = 3,
    Manacula = 4,
    Healer = 5,
    Bomber = 6,
    Giant = 7,
    Berserker = 8,
    Shotgun = 9,
    Spearman = 10,
    OrbMaster = 11,
    Peasant = 12,
};
inline constexpr int kHeroKindCount = 13;

enum class Team { red = 0, blue = 1 };
enum class Rarity { Common = 0, Rare = 1, Mythic = 2, Legendary = 3 };
enum class Role { MeleeDamager = 0, RangeDamager = 1, Tank = 2, MageDamager = 3, Support = 4 };
// Always from the blue side's view.
enum class Result { win = 0, lose = 1, draw = 2 };
enum class Product { buyHero = 0, buyCastleUpgrade = 1 };
enum class UnitType { Building = 0, Unit = 1 };
enum class Faction { White = 0, Red = 1, Green = 2, Blue = 3, Yellow = 4, Orange = 5, Purple = 6 };
enum class Params {
    MaxMergeLevel = 0,
    AllDmg = 1,
    RedCritDmg = 2,
    GreenCritDmg = 3,
    BlueCritDmg = 4,
    YellowCritDmg = 5,
    OrangeCritDmg = 6,
    PurpleCritDmg = 7,
};

inline Team Other(Team t) {
    return t == Team::red ? Team::blue : Team::red;
}

// Name <-> value tables. Data files name enum members by their authored names.
template <typename E>
struct EnumNames;

#define QB_ENUM_NAMES(E, ...)                                          \
    template <>                                                        \
    struct EnumNames<E> {                                              \
        static constexpr std::string_view names[] = {__VA_ARGS__};     \
        static constexpr int count = sizeof(names) / sizeof(names[0]); \
    };

QB_ENUM_NAMES(Heroes, "Tank", "Ranger", "Pyroman", "Freezer", "Manacula", "Healer", "Bomber", "Giant",
              "Berserker", "Shotgun", "Spearman", "OrbMaster", "Peasant")
QB_ENUM_NAMES(Team, "red", "blue")
QB_ENUM_NAMES(Rarity, "Common", "Rare", "Mythic", "Legendary")
QB_ENUM_NAMES(Role, "MeleeDamager", "RangeDamager", "Tank", "MageDamager", "Support")
QB_ENUM_NAMES(Result, "win", "lose", "draw")
QB_ENUM_NAMES(Product, "buyHero", "buyCastleUpgrade")
QB_ENUM_NAMES(UnitType, "Building", "Unit")
QB_ENUM_NAMES(Faction, "White", "Red", "Green", "Blue", "Yellow", "Orange", "Purple")
QB_ENUM_NAMES(Params, "MaxMergeLevel", "AllDmg", "RedCritDmg", "GreenCritDmg", "BlueCritDmg", "YellowCritDmg",
              "OrangeCritDmg", "PurpleCritDmg")
#undef QB_ENUM_NAMES

template <typename E>
std::string_view EnumName(E value) {
    int i = static_cast<int>(value);
    if (i < 0 || i >= EnumNames<E>::count) return "?";
    return EnumNames<E>::names[i];
}

template <typename E>
std::optional<E> EnumFromName(std::string_view name) {
    for (int i = 0; i < EnumNames<E>::count; ++i)
        if (EnumNames<E>::names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// One deck entry handed from the meta game to a match: the hero kind and its card level from the
// collection (not the merge level on the board).
struct HeroesInfoForCore {
    Heroes hero = Heroes::Tank;
    int level = 1;
    bool operator==(const HeroesInfoForCore&) const = default;
};

// One meta parameter handed to a match; the damage parameters are percentages.
struct ParametersValue {
    Params type = Params::AllDmg;
    float value = 0;
    bool operator==(const ParametersValue&) const = default;
};

}  // namespace qb
