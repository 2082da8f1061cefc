/*
 * Turns a player rating into an opponent deck. GetAIDeckHeroes picks a pattern, draws a distinct
 * hero for each role and passes the kinds, at card level 1, to FindHeroesLevels, which raises them
 * towards the figure from TargetPower. That figure scales the base deck's power by the bracket
 * BracketFor selects. Init has to run first, since the patterns are read from the copy it makes.
 */
#include "battle/opponent/ai_deck_manager.h"

#include <algorithm>
#include <string>

#include "battle/unit_power.h"
#include "config/battle_data_loader.h"
#include "engine/log.h"
#include "engine/world.h"

namespace qb {

void AIDeckManager::Init() {
    teamPatterns = data_->deckPatternsOptions.teamPatterns;
}

std::optional<std::vector<HeroesInfoForCore>> AIDeckManager::GetAIDeckHeroes(int rating) {
    engine::Random& rng = world().random;

    std::vector<const DeckPatterns*> allowed;
    for (const auto& p : teamPatterns)
        if (p.ratingMin <= rating) allowed.push_back(&p);
    if (allowed.empty()) return std::nullopt;
    const DeckPatterns& pattern = *allowed[rng.Range(0, int(allowed.size()))];

    std::vector<Heroes> kinds;
    for (Role role : pattern.pattern) {
        std::vector<Heroes> candidates;
        for (const auto& h : data_->gameOptions.allHeroesTransforms)
            if (h.heroRole == role && h.availableForAiRating <= rating) candidates.push_back(h.hero);
        // Draw without putting back until a kind the deck does not hold yet comes up; a role whose
        // candidates are all taken adds nothing and the deck comes out short.
        while (!candidates.empty()) {
            const int i = rng.Range(0, int(candidates.size()));
            const Heroes pick = candidates[i];
            candidates.erase(candidates.begin() + i);
            if (std::find(kinds.begin(), kinds.end(), pick) == kinds.end()) {
                kinds.push_back(pick);
                break;
            }
        }
    }
    // A role without a free candidate and a pattern of another length both end here; the match
    // then uses its basic deck.
    if (kinds.size() != size_t(kDeckSize)) return std::nullopt;

    std::vector<HeroesInfoForCore> deck;
    for (Heroes h : kinds) deck.push_back({h, 1});
    // Without brackets TargetPower would return 0 and leave the whole deck at level 1, so no deck
    // is returned instead.
    if (!BracketFor(rating)) return std::nullopt;
    return FindHeroesLevels(std::move(deck), TargetPower(rating));
}

const DeckPowersDeltaByRating* AIDeckManager::BracketFor(int rating) const {
    // The first match wins, so brackets must be listed by ascending rating. With tops 100 and 300,
    // a rating of 100 takes the first and 101 the second.
    const auto& brackets = data_->deckPatternsOptions.decksPowersRatingPercent;
    for (const auto& b : brackets)
        if (b.rating >= rating) return &b;
    // Ratings keep climbing after the last bracket; the deck keeps that bracket's strength rather
    // than finding no bracket at all.
    return brackets.empty() ? nullptr : &brackets.back();
}

float AIDeckManager::TargetPower(int rating) const {
    const DeckPowersDeltaByRating* bracket = BracketFor(rating);
    if (!bracket) return 0;
    const double basePower = Tools::GetMetaDeckPower(*data_, data_->gameOptions.aiBaseDeck, 1);
    // Past the last bracket the target stays at that bracket's top; inside a bracket it grows in
    // proportion to the rating.
    const double share = bracket->rating > 0 ? std::min(1.0, double(rating) / bracket->rating) : 1.0;
    // With deltaPercent 120, a bracket top of 500, a rating of 250 and a base power of 1000: 120 *
    // 0.5 * 1000 / 100 = 600.
    return float(double(bracket->deltaPercent) * share * basePower / 100.0);
}

std::vector<HeroesInfoForCore> AIDeckManager::FindHeroesLevels(std::vector<HeroesInfoForCore> deck,
                                                               float targetPower) const {
    std::vector<int> levels(deck.size(), 1), caps(deck.size(), 1);
    for (size_t i = 0; i < deck.size(); ++i) caps[i] = Tools::GetHighestCardLevel(*data_, deck[i].hero);
    auto total = [&] {
        float power = 0;
        for (size_t i = 0; i < deck.size(); ++i)
            power += Tools::GetUnitPowerByMetaLevel(*data_, deck[i].hero, levels[i]);
        return power;
    };

    if (targetPower > 0 && !deck.empty()) {
        bool reached = false, raised = true;
        while (!reached && raised) {
            // A pass that raises nobody ends the loop, which is how it stops once all heroes are
            // at their caps.
            raised = false;
            for (size_t i = 0; i < deck.size(); ++i) {
                // Checked before each single raise, so the deck stops at the first raise that
                // reaches the target. Levels 1, 1, 1 become 2, 1, 1, then 2, 2, 1.
                if (total() >= targetPower) {
                    reached = true;
                    break;
                }
                if (levels[i] < caps[i]) {
                    ++levels[i];
                    raised = true;
                }
            }
        }
        if (!reached && total() < targetPower)
            engine::log::Info("AI deck stays below its target power " + std::to_string(targetPower) +
                              ": every hero is at the highest level its growth table defines");
    }
    for (size_t i = 0; i < deck.size(); ++i) deck[i].level = levels[i];
    return deck;
}

}  // namespace qb
