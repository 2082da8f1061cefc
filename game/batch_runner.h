// Many seeded matches at once for balance runs: match i uses seed S + i, each on its own world,
// spread over worker threads. Results come back in match order, so the summary is the same for
// any number of workers.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "game/match_runner.h"

namespace qb {

struct BatchSummary {
    int matches = 0;
    int wins = 0, losses = 0, draws = 0, unfinished = 0;
    double meanDuration = 0;
    double meanBlueMerges = 0, meanRedMerges = 0;
    double meanBlueReleases = 0, meanRedReleases = 0;
    double meanBlueCastleLevel = 0, meanRedCastleLevel = 0;
    double meanBlueGatesHp = 0, meanRedGatesHp = 0;
    int gatesFallen = 0;  // matches decided by a fall rather than the timer

    nlohmann::ordered_json ToJson() const;
    std::string ToText() const;
};

// The largest batch: every report is kept until the summary, so a mistyped count must not
// allocate far past the machine before the first match.
inline constexpr int kMaxBatchMatches = 1000000;

// More than kMaxBatchMatches gives one report that carries the error.
std::vector<MatchReport> RunBatch(const BattleData& data, const MatchOptions& base, int matches, int jobs);
BatchSummary Summarize(const std::vector<MatchReport>& reports, float matchTime);

}  // namespace qb
