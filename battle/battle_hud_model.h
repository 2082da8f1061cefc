// What the battle HUD shows, as the match controller writes it. The HUD view (window or test)
// reads these fields; nothing here draws.
#pragma once

#include <string>

namespace qb {

struct BattleHudModel {
    int manaCounter = 0;
    std::string timerText = "00:00";
    bool buyButtonInteractable = false;
    int castleLevel = 1;
    std::string castlePriceText;  // price of the next upgrade, empty at "Max"
    std::string castleLevelText = "1";
    bool castleButtonInteractable = true;
    // The castle button's group; the first guided battle keeps it away until it is explained.
    bool castleGroupShown = true;
    bool doubleManaShown = false;
    bool finalCountdownShown = false;
    // The result panel: -1 while the match runs, else the result code (0 defeat, 1 win, 2 draw).
    int resultPanel = -1;
    int resultGold = 0;
    int resultRating = 0;
    int resultSeasonPoints = 0;
};

}  // namespace qb
