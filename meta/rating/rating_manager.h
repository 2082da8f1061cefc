// The player's rating and league. A match result changes the rating by the league's amounts.
#pragma once

#include "config/meta_options.h"

namespace qb {

class RatingManager {
public:
    RatingOptions ratingOptions;
    int Rating = 0;
    int lastClaimedRaiting = 0;
    int League = 0;

    void Init(int rating, int lastClaimedRating);
    int GetCurrentLeague(int rating) const;
    // The change a result would make now. A loss at rating 0 changes nothing.
    int GetRatingDeltaByResult(bool isWin) const;
    // Applies a match result to the rating.
    void RequestToChangeRating(bool isWin);
};

}  // namespace qb
