// The season: the season road's level and the bank that battle season points are drawn from.
// The road and the bank's refill come with the season; the state the profile carries is here.
#pragma once

#include "config/meta_options.h"

namespace qb {

class SeasonManager {
public:
    SeasonOptions seasonOptions;
    float seasonPointsBank = 200;
    float currentTime = 0;  // seconds since the bank's last refill
    int currentLevel = 1;
    int lastClaimedLevel = 0;
};

}  // namespace qb
