// What the battle tells the player about their own play: the one tip of a lost battle, chosen
// from what they did, and the idle hint's words, naming the step they skipped. Pure rules over a
// few counts the presenter keeps, so a table of cases checks them without a window.
#pragma once

#include <string>

#include "config/presentation_data.h"

namespace frontend {

// What the player did in this battle, as the screen saw it.
struct MatchFacts {
    int heroesReleased = 0;  // heroes of ours that stood on the field
    int merges = 0;
    int castleUpgrades = 0;
    int manaLeft = 0;
    int heroPrice = 50;
    int towersLost[2] = {0, 0};  // by side: red, blue
};

// A few heroes are a start; fewer than this is a tip of its own.
inline constexpr int kFewHeroes = 3;

inline bool TipHolds(const std::string& when, const MatchFacts& f) {
    if (when == "noHeroReleased") return f.heroesReleased == 0;
    if (when == "fewHeroesReleased") return f.heroesReleased < kFewHeroes;
    if (when == "noMerge") return f.merges == 0;
    if (when == "noCastleUpgrade") return f.castleUpgrades == 0;
    if (when == "manaLeft") return f.manaLeft >= 2 * f.heroPrice;
    return when == "always";
}

// The first tip of the list whose condition holds; empty when none does.
inline std::string DefeatTipFor(const MatchFacts& f, const qb::TipsOptions& tips) {
    for (const qb::DefeatTip& t : tips.defeatTips)
        if (TipHolds(t.when, f)) return t.text;
    return {};
}

// The idle hint the tutorial asked for, in words that name what the player left out: a player
// with cards who never sent one is told to drag, one with two equal cards to merge them, and
// only a player with nothing to use is told to buy.
enum class IdleHint { Buy, Release };
inline const std::string& IdleHintText(IdleHint shown, int cardsOnBoard, int heroesReleased,
                                       bool twinsOnBoard, const qb::TipsOptions& tips) {
    if (shown == IdleHint::Release) return tips.releaseHint;
    if (cardsOnBoard > 0 && heroesReleased == 0) return tips.releaseHint;
    if (twinsOnBoard) return tips.mergeHint;
    return tips.buyHint;
}

}  // namespace frontend
