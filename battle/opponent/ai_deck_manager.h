// Chooses the opponent's deck of five heroes and their card levels from the player's rating, so
// that stronger players meet stronger decks: a deck shape (a list of roles) allowed at the rating,
// a distinct hero kind for each role, and card levels raised in turn until the deck reaches the
// power its rating bracket asks for. One per match, on the opponent's object.
#pragma once

#include <optional>
#include <vector>

#include "battle/game_manager.h"
#include "config/battle_data.h"
#include "engine/game_object.h"

namespace qb {

class AIDeckManager : public engine::Component, public IAIDeckBuilder {
public:
    explicit AIDeckManager(const BattleData* data) : data_(data) {}

    std::vector<DeckPatterns> teamPatterns;

    void Init() override;
    // None when no pattern is allowed at the rating or a pattern finds too few distinct kinds;
    // the match then falls back to the base deck.
    std::optional<std::vector<HeroesInfoForCore>> GetAIDeckHeroes(int rating) override;
    // The deck with its card levels raised, position by position in turn, until its power reaches
    // `targetPower`. A hero never goes past the highest level its growth table defines, so a target
    // beyond the tables' reach leaves the deck at the top levels instead of searching forever.
    std::vector<HeroesInfoForCore> FindHeroesLevels(std::vector<HeroesInfoForCore> deck,
                                                    float targetPower) const;

    // The bracket that sizes a deck at the rating: the first whose top rating is at or above it,
    // and the last one for ratings beyond every bracket. Null without brackets.
    const DeckPowersDeltaByRating* BracketFor(int rating) const;
    // The power the deck of a player at the rating should have.
    float TargetPower(int rating) const;

private:
    const BattleData* data_;
};

}  // namespace qb
