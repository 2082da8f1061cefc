// The season: the season road's level and the bank that battle season points are drawn from.
#pragma once

#include "config/meta_options.h"

namespace qb {

class SeasonManager {
public:
    SeasonOptions seasonOptions;
    float seasonPointsBank = 200;
    int currentLevel = 1;
    int lastClaimedLevel = 0;
};

}  // namespace qb
