#include "meta/rating/rating_manager.h"

namespace qb {

void RatingManager::Init(int rating, int lastClaimedRating) {
    Rating = rating;
    lastClaimedRaiting = lastClaimedRating;
    League = GetCurrentLeague(rating);
}

int RatingManager::GetCurrentLeague(int rating) const {
    int id = 0;
    for (const auto& l : ratingOptions.leagues)
        if (l.rating_min <= rating && rating <= l.rating_max) id = l.leagueId;
    return id;
}

int RatingManager::GetRatingDeltaByResult(bool isWin) const {
    if (!isWin && Rating == 0) return 0;
    int league = GetCurrentLeague(Rating);
    int delta = 0;
    for (const auto& l : ratingOptions.leagues)
        if (l.leagueId == league) delta = isWin ? l.winRatingDelta : l.loseRatingDelta;
    return delta;
}

void RatingManager::RequestToChangeRating(bool isWin) {
    // The leaderboard submission joins here once the online services exist.
    Rating += GetRatingDeltaByResult(isWin);
    League = GetCurrentLeague(Rating);
}

}  // namespace qb
