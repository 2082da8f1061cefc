// What the battle HUD shows, worked out from the match as it stands: the numbers and texts of the
// mana counter, the timer, the castle button and the result panel. The simulation keeps the
// state; only the front end turns it into text.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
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

inline BattleHudModel HudModelOf(const qb::MatchState& match, const qb::MatchEconomy& economy) {
    using qb::Team;
    BattleHudModel m;
    const int level = match.CastleLevel(Team::blue);
    m.manaCounter = economy.Mana(Team::blue);
    m.timerText = TimerText(match.EndsInTimer());
    m.buyButtonInteractable = economy.Mana(Team::blue) >= economy.HeroPrice();
    m.castleLevel = level;
    if (level >= economy.CastleMaxLevel()) {
        m.castleButtonInteractable = false;
        m.castleLevelText = "Max";
        m.castlePriceText.clear();
    } else {
        m.castleButtonInteractable = true;
        m.castleLevelText = std::to_string(level);
        const std::optional<int> price = economy.CastleUpgradePrice(level);
        m.castlePriceText = price ? std::to_string(*price) : std::string();
    }
    const qb::MatchDisplay& d = match.Display();
    m.castleGroupShown = d.castleGroupShown;
    m.doubleManaShown = d.doubleManaShown;
    m.finalCountdownShown = d.finalCountdownShown;
    if (const auto& result = match.Outcome()) {
        m.resultPanel = *result == qb::Result::lose ? 0 : (*result == qb::Result::win ? 1 : 2);
        m.resultGold = d.rewards.gold;
        m.resultRating = d.rewards.rating;
        m.resultSeasonPoints = d.rewards.seasonPoints;
    }
    return m;
}

inline BattleHudModel HudModelOf(const qb::GameManager& g) {
    return HudModelOf(g.match(), g.economy());
}

}  // namespace frontend
