// Tuning records of the meta game that the battle reads at a match's end.
#pragma once

#include <string>
#include <vector>

#include "config/battle_types.h"

namespace qb {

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
    float startCurrencySoftCore = 0;
    int baseBuildingCost = 0;
    std::vector<float> citadelPricesByLevel;
    std::vector<bool> mergeUpgradeLevels;
    std::vector<int> incomeGoldFromBattle;  // indexed by the result code: 0 defeat, 1 win, 2 draw
    std::vector<Heroes> baseDeck;
    std::vector<FactionInfo> factionInfo;
    std::vector<FactionName> factionNames;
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

struct RatingOptions {
    std::vector<League> leagues;
};

struct SeasonOptions {
    int seasonPointByWin = 15;
    int seasonPointByDraw = 8;
    int seasonPointsCap = 200;
    int seasonPointsAdd = 20;
    float updateTime = 8640;
};

}  // namespace qb
