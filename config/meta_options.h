// Tuning records of the meta game: the meta controller's options and its scene settings, the
// name generator, card upgrade costs, leagues and the trophy road, the resource views and the
// season. Each is one JSON file under data/ (see meta_data_loader.h for the paths).
#pragma once

#include <string>
#include <vector>

#include "config/battle_types.h"

namespace qb {

// The numbers are stored in profiles and analytics; the names are what data files use.
enum class CurrencyType {
    currency_hard = 0,            // gems
    currency_soft_core = 1,       // gold
    currency_soft_buildings = 2,  // silver
    real = 3,                     // not a balance
    notCurrency = 4,              // not a balance
    seasonPoints = 5,
};
enum class ResourceType { currency = 0, cards = 1, lootbox = 2 };
enum class CardType { newHero = 0, card = 1 };
enum class DropFromLootboxCondition { all = 0, onlyCardsIfFound = 1, dontDrop = 2 };

template <>
struct EnumNames<CurrencyType> {
    static constexpr std::string_view names[] = {
        "currency_hard", "currency_soft_core", "currency_soft_buildings",
        "real",          "notCurrency",        "seasonPoints"};
    static constexpr int count = 6;
};
template <>
struct EnumNames<ResourceType> {
    static constexpr std::string_view names[] = {"currency", "cards", "lootbox"};
    static constexpr int count = 3;
};
template <>
struct EnumNames<CardType> {
    static constexpr std::string_view names[] = {"newHero", "card"};
    static constexpr int count = 2;
};
template <>
struct EnumNames<DropFromLootboxCondition> {
    static constexpr std::string_view names[] = {"all", "onlyCardsIfFound", "dontDrop"};
    static constexpr int count = 3;
};

// True for the four currencies that have a balance.
inline bool IsBalance(CurrencyType t) {
    return t == CurrencyType::currency_hard || t == CurrencyType::currency_soft_core ||
           t == CurrencyType::currency_soft_buildings || t == CurrencyType::seasonPoints;
}

struct FactionInfo {
    Faction faction = Faction::White;
    Params parameter = Params::MaxMergeLevel;
    float parameterDelta = 0;
};

struct FactionName {
    Faction faction = Faction::White;
    std::string factionName;
};

struct MetaGameOptions {
    int startCurrencySoftCore = 0;
    int baseBuildingCost = 0;
    std::vector<int> citadelPricesByLevel;  // the upgrade from level L costs entry L-1 silver
    std::vector<FactionInfo> factionInfo;
    std::vector<bool> mergeUpgradeLevels;   // entry L-1: reaching citadel level L raises MaxMergeLevel
    std::vector<int> incomeGoldFromBattle;  // indexed by the result code: 0 defeat, 1 win, 2 draw
    std::vector<Heroes> baseDeck;
    std::vector<FactionName> factionNames;
};

// The meta controller's own settings and the starting meta parameters.
struct MetaSceneOptions {
    int maxCitadelLevel = 4;
    int defaultBuildingsLevel = 3;
    float dragOffsetForBuildings = 2;
    float waitingInTheHouseTime = 5;
    // One entry per meta parameter, in member order.
    std::vector<ParametersValue> paramsValues;
};

// The player name generator.
struct ConfigAsset {
    std::vector<std::string> NamesGenerator;
    std::string formatName = "{0} {1} {2:00000}";
    int countNumbersInName = 99999;
};

struct CardsLevel {
    int level = 0;
    int cardsRequired = 0;
    int softRequired = 0;
};

struct CardsUpgrade {
    Heroes hero = Heroes::Tank;
    std::vector<CardsLevel> levelRequirements;  // the entry with level L: the cost of reaching L
};

struct CardsUpgradeOptions {
    std::vector<CardsUpgrade> cardsUpgrade;
};

struct League {
    int leagueId = 0;
    int rating_min = 0;
    int rating_max = 0;
    int winRatingDelta = 0;
    int loseRatingDelta = 0;
    std::string leagueIcon;
    std::string name;
};

struct TrophyRoadItem {
    int rating = 0;
    ResourceType resourceType = ResourceType::currency;
    int type = 0;  // a chest id, a Heroes value or a CurrencyType value, by resourceType
    int amount = 0;
};

struct RatingOptions {
    std::vector<League> leagues;
    std::vector<TrophyRoadItem> trophyRoad;  // in rising rating order
};

struct HeroesCardsView {
    Heroes hero = Heroes::Tank;
    Rarity rarity = Rarity::Common;
    std::string heroSprite;
    DropFromLootboxCondition condition = DropFromLootboxCondition::all;
};

struct CurrenciesDropView {
    float value = 0;  // the picture shows for amounts from this value up
    std::string sprite_drop;
};

struct CurrenciesView {
    CurrencyType type = CurrencyType::currency_hard;
    std::string templateSmall;
    std::string templateBig;
    std::vector<CurrenciesDropView> sprite_drop;
    std::string sprite_price;
};

struct MetaResourcesOptions {
    std::vector<HeroesCardsView> heroesCardsViewList;
    std::vector<CurrenciesView> currenciesViewList;
};

// One level of the season road: reached at `seasonPoints` in all, it pays its reward once.
// `type` is the chest id for a chest, else the hero kind or the CurrencyType number.
struct SeasonRoadItem {
    int level = 1;
    ResourceType resourceType = ResourceType::currency;
    int type = 0;
    int amount = 0;
    int seasonPoints = 0;
};

struct SeasonOptions {
    int seasonPointByWin = 15;
    int seasonPointByDraw = 8;
    int seasonPointsCap = 200;
    int seasonPointsAdd = 20;
    float updateTime = 8640;
    std::vector<SeasonRoadItem> seasonRoad;  // levels 1, 2, 3... in order, thresholds rising
};

}  // namespace qb
