/*
 * Plays a batch of matches on several threads and condenses the reports into counts and averages.
 * Every match has a fixed slot and a seed derived from its index, so neither depends on the number
 * of threads or on which one finishes first. Summarize then reduces the reports to a BatchSummary,
 * which prints itself as JSON or text.
 */
#include "game/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

namespace qb {

// Too large a request plays nothing and returns a single report carrying the error, so callers
// must look at it before averaging. Zero or fewer matches give an empty list.
std::vector<MatchReport> RunBatch(const BattleData& data, const MatchOptions& base, int matches, int jobs) {
    if (matches > kMaxBatchMatches) {
        MatchReport r;
        r.error = "a batch runs at most " + std::to_string(kMaxBatchMatches) + " matches, asked for " +
                  std::to_string(matches);
        return {r};
    }
    // Sized before any thread starts and never resized, so threads can write their separate slots
    // without a lock.
    std::vector<MatchReport> reports(size_t(std::max(0, matches)));
    std::atomic<int> next{0};
    // The atomic counter hands out each index once. A thread takes the next match when it is done,
    // so one long match does not hold up the rest.
    auto worker = [&] {
        // Each thread has its own game objects (the per-thread statics), so matches never share.
        for (int i = next++; i < matches; i = next++) {
            MatchOptions o = base;
            // With base seed 100, match 3 runs with seed 103 and can be replayed alone.
            o.seed = base.seed + uint64_t(i);
            reports[size_t(i)] = RunMatch(data, o);
        }
    };
    // Eight jobs for three matches become three, and zero becomes one. The inner max keeps the
    // upper bound from falling below the lower when there are no matches.
    jobs = std::clamp(jobs, 1, std::max(1, matches));
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread works too; one job starts no extra thread.
    for (int j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
    // The workers refer to this function's locals, so all must end before it returns.
    for (auto& t : threads) t.join();
    return reports;
}

// The mean fields hold sums until the final division; the early return for an empty list avoids
// dividing by zero.
BatchSummary Summarize(const std::vector<MatchReport>& reports, float matchTime) {
    BatchSummary s;
    s.matches = int(reports.size());
    if (reports.empty()) return s;
    for (const MatchReport& r : reports) {
        if (r.result == "win")
            ++s.wins;
        else if (r.result == "lose")
            ++s.losses;
        else if (r.result == "draw")
            ++s.draws;
        else
            ++s.unfinished;
        // Fallen gates are inferred from a decided match ending over a millisecond early: with a
        // match time of 180, 179.5 counts and 179.9995 does not.
        if (r.result != "none" && r.timeFromStart < matchTime - 1e-3f) ++s.gatesFallen;
        s.meanDuration += r.timeFromStart;
        s.meanBlueMerges += r.blueMerges;
        s.meanRedMerges += r.redMerges;
        s.meanBlueReleases += r.blueReleases;
        s.meanRedReleases += r.redReleases;
        s.meanBlueCastleLevel += r.blueCastleLevel;
        s.meanRedCastleLevel += r.redCastleLevel;
        s.meanBlueGatesHp += r.blueGatesHp;
        s.meanRedGatesHp += r.redGatesHp;
    }
    double n = double(reports.size());
    // A new mean must be added to this list as well, or it stays a sum.
    for (double* v :
         {&s.meanDuration, &s.meanBlueMerges, &s.meanRedMerges, &s.meanBlueReleases, &s.meanRedReleases,
          &s.meanBlueCastleLevel, &s.meanRedCastleLevel, &s.meanBlueGatesHp, &s.meanRedGatesHp})
        *v /= n;
    return s;
}

namespace {
// Two decimals are plenty for designers and keep the output stable across platforms.
double Round2(double v) {
    return double(std::llround(v * 100)) / 100;
}
}  // namespace

// Keys keep the order of insertion. The win rate is a fraction of all matches, draws and
// unfinished ones included: 3 wins of 8 give 0.38 here and 38% in ToText.
nlohmann::ordered_json BatchSummary::ToJson() const {
    nlohmann::ordered_json j;
    j["matches"] = matches;
    j["wins"] = wins;
    j["losses"] = losses;
    j["draws"] = draws;
    j["unfinished"] = unfinished;
    j["winRate"] = matches ? Round2(double(wins) / matches) : 0.0;
    j["decidedByGates"] = gatesFallen;
    j["meanDuration"] = Round2(meanDuration);
    j["meanMerges"] = {{"blue", Round2(meanBlueMerges)}, {"red", Round2(meanRedMerges)}};
    j["meanReleases"] = {{"blue", Round2(meanBlueReleases)}, {"red", Round2(meanRedReleases)}};
    j["meanCastleLevel"] = {{"blue", Round2(meanBlueCastleLevel)}, {"red", Round2(meanRedCastleLevel)}};
    j["meanGatesHp"] = {{"blue", Round2(meanBlueGatesHp)}, {"red", Round2(meanRedGatesHp)}};
    return j;
}

std::string BatchSummary::ToText() const {
    char buf[512];
    std::snprintf(
        buf, sizeof buf,
        "%d matches: %d wins, %d losses, %d draws, %d unfinished (blue win rate %.0f%%, %d decided by "
        "gates)\n"
        "mean duration %.1f s; merges blue %.1f red %.1f; releases blue %.1f red %.1f\n"
        "mean castle level blue %.2f red %.2f; mean gates hp blue %.0f red %.0f",
        matches, wins, losses, draws, unfinished, matches ? 100.0 * wins / matches : 0.0, gatesFallen,
        meanDuration, meanBlueMerges, meanRedMerges, meanBlueReleases, meanRedReleases, meanBlueCastleLevel,
        meanRedCastleLevel, meanBlueGatesHp, meanRedGatesHp);
    return buf;
}

}  // namespace qb
