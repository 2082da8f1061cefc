// In-memory order-statistic index of every leaderboard, so a player's rank among a million is a
// logarithmic walk instead of a COUNT(*) over the table. The database stays the truth: the index is
// rebuilt from it at start and every committed write is applied here with its commit version.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qb::server {

struct RankedEntry {
    int64_t account = 0;
    int64_t value = 0;
    int64_t position = 0;  // 0-based
};

// One statistic. Higher values rank first; equal values keep the older account first, so positions
// are distinct and stable between reads.
class StatisticRanking {
public:
    // Applies a committed value unless a later version of this player's value is already here.
    void Apply(int64_t account, int64_t value, int64_t version);
    void Remove(int64_t account);
    void ForgetAll(const std::unordered_set<int64_t>& accounts);

    std::optional<RankedEntry> Find(int64_t account) const;
    std::vector<RankedEntry> Range(int64_t start, int64_t count) const;
    size_t Size() const;

private:
    // Key (-value, account): ascending order is descending score.
    using Key = std::pair<int64_t, int64_t>;
    using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;
    struct Current {
        int64_t value;
        int64_t version;
    };

    mutable std::shared_mutex mutex_;
    Tree tree_;
    std::unordered_map<int64_t, Current> current_;
    // Deleted accounts never come back (ids are not reused), so a late write cannot revive them.
    std::unordered_set<int64_t> removed_;
};

class RankIndex {
public:
    StatisticRanking& Get(const std::string& statistic);
    const StatisticRanking* Find(const std::string& statistic) const;
    void RemoveAccount(int64_t account);

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::unique_ptr<StatisticRanking>> rankings_;
    std::unordered_set<int64_t> removed_;
};

}  // namespace qb::server
