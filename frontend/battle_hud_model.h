// What the battle HUD shows, worked out from the match as it stands: the numbers and texts of the
// mana counter, the timer, the castle button and the result panel. The simulation keeps the
// state; only the front end turns it into text.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "battle/game_manager.h"

namespace frontend {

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

// "mm:ss" of the seconds left, rounded down; never below "00:00".
inline std::string TimerText(float secondsLeft) {
    const float t = std::max(0.0f, secondsLeft);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", int(std::floor(t / 60)),
                  int(std::floor(std::fmod(t, 60.0f))));
    return buf;
}

inline BattleHudModel HudModelOf(const qb::GameManager& g) {
    BattleHudModel m;
    m.manaCounter = g.blueMana;
    m.timerText = TimerText(g.endsInTimer);
    m.buyButtonInteractable = g.blueMana >= g.heroPrice;
    m.castleLevel = g.blueCastleLevel;
    if (g.blueCastleLevel >= 5) {
        m.castleButtonInteractable = false;
        m.castleLevelText = "Max";
        m.castlePriceText.clear();
    } else {
        m.castleButtonInteractable = true;
        m.castleLevelText = std::to_string(g.blueCastleLevel);
        const int next = g.blueCastleLevel - 1;
        m.castlePriceText = next >= 0 && next < int(g.castleUpgradeCosts.size())
                                ? std::to_string(g.castleUpgradeCosts[size_t(next)])
                                : std::string();
    }
    m.castleGroupShown = g.display.castleGroupShown;
    m.doubleManaShown = g.display.doubleManaShown;
    m.finalCountdownShown = g.display.finalCountdownShown;
    if (g.result) {
        m.resultPanel = *g.result == qb::Result::lose ? 0 : (*g.result == qb::Result::win ? 1 : 2);
        m.resultGold = g.display.rewards.gold;
        m.resultRating = g.display.rewards.rating;
        m.resultSeasonPoints = g.display.rewards.seasonPoints;
    }
    return m;
}

}  // namespace frontend
