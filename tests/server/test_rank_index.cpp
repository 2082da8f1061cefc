/*
 * Checks the ranking against a plain sorted list, then pins two rules with hand-picked writes: a
 * lower version does not replace a higher one, and a removed account cannot be written again. The
 * random run feeds the same operations to both sides and compares order, values, positions and
 * lookups once at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "server/rank_index.h"

namespace qb::server {
namespace {

// Reference order: score descending, then account ascending.
std::vector<std::pair<int64_t, int64_t>> Sorted(const std::map<int64_t, int64_t>& scores) {
    std::vector<std::pair<int64_t, int64_t>> v;
    // Negating the score lets the pair's ascending order put high scores first and break ties by
    // the smaller account: score 50 of account 3 becomes (-50, 3).
    for (auto [account, score] : scores) v.emplace_back(-score, account);
    std::sort(v.begin(), v.end());
    return v;
}

TEST(RankIndex, MatchesASortedListThroughRandomUpdatesAndRemovals) {
    StatisticRanking ranking;
    std::map<int64_t, int64_t> truth;
    // The fixed seed makes a failing run repeat exactly.
    std::mt19937 rng(7);
    std::set<int64_t> deleted;
    int64_t version = 0;
    for (int step = 0; step < 5000; ++step) {
        int64_t account = rng() % 300;
        if (rng() % 40 == 0) {
            ranking.Remove(account);
            truth.erase(account);
            deleted.insert(account);
            continue;
        }
        int64_t score = rng() % 50;
        ranking.Apply(account, score, ++version);
        // Deleted accounts stay out for good, as deleted accounts do.
        if (!deleted.count(account)) truth[account] = score;
    }
    // Guards against a comparison of nearly empty boards.
    ASSERT_GT(truth.size(), 100u);
    auto sorted = Sorted(truth);
    ASSERT_EQ(ranking.Size(), sorted.size());
    // Asking for five more than exist checks that the range stops at the last entry.
    auto all = ranking.Range(0, static_cast<int64_t>(sorted.size()) + 5);
    ASSERT_EQ(all.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(all[i].account, sorted[i].second);
        EXPECT_EQ(all[i].value, -sorted[i].first);
        EXPECT_EQ(all[i].position, static_cast<int64_t>(i));
        auto found = ranking.Find(sorted[i].second);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->position, static_cast<int64_t>(i));
    }
}

TEST(RankIndex, LateOlderWritesAndWritesAfterRemovalAreIgnored) {
    StatisticRanking ranking;
    ranking.Apply(1, 50, 10);
    ranking.Apply(1, 20, 9);  // committed earlier, arrived later
    EXPECT_EQ(ranking.Find(1)->value, 50);
    ranking.Remove(1);
    ranking.Apply(1, 70, 11);
    EXPECT_FALSE(ranking.Find(1));
    EXPECT_EQ(ranking.Size(), 0u);

    RankIndex index;
    index.Get("A").Apply(5, 1, 1);
    index.RemoveAccount(5);
    index.Get("B").Apply(5, 1, 2);  // a board created after the removal
    EXPECT_FALSE(index.Find("B")->Find(5));
}

}  // namespace
}  // namespace qb::server
