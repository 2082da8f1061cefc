// In-memory order-statistic index of every leaderboard, so a player's rank among a million is a
// logarithmic walk instead of a COUNT(*) over the table. The database stays the truth: the index is
// rebuilt from it at start and every committed write is applied here with its commit version.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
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

// Accounts deleted lately, shared by every statistic of an index. A write that committed just before
// its account was deleted can reach the index just after; the mark keeps it from reviving the
// entry. Such a write is in flight for milliseconds, so a mark is dropped after kKeep: one entry
// per recent deletion, not one per deletion and statistic for ever.
class RemovedAccounts {
public:
    static constexpr std::chrono::seconds kKeep{600};
    using Clock = std::chrono::steady_clock;

    void Add(int64_t account, Clock::time_point now = Clock::now());
    bool Contains(int64_t account) const;
    size_t Size() const;
    void Prune(Clock::time_point now);

private:
    mutable std::mutex mutex_;
    std::unordered_map<int64_t, Clock::time_point> marks_;
    std::deque<std::pair<Clock::time_point, int64_t>> order_;
};

// One statistic. Higher values rank first; equal values keep the older account first, so positions
// are distinct and stable between reads.
class StatisticRanking {
public:
    StatisticRanking() : removed_(std::make_shared<RemovedAccounts>()) {}
    explicit StatisticRanking(std::shared_ptr<RemovedAccounts> removed) : removed_(std::move(removed)) {}

    // Applies a committed value unless a later version of this player's value is already here.
    void Apply(int64_t account, int64_t value, int64_t version);
    // Removes the account's entry and keeps late writes for it out.
    void Remove(int64_t account);
    // Removes the entry only; the caller has marked the account removed already.
    void Erase(int64_t account);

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
    std::shared_ptr<RemovedAccounts> removed_;
};

class RankIndex {
public:
    StatisticRanking& Get(const std::string& statistic);
    const StatisticRanking* Find(const std::string& statistic) const;
    void RemoveAccount(int64_t account);
    const RemovedAccounts& Removed() const { return *removed_; }

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::unique_ptr<StatisticRanking>> rankings_;
    std::shared_ptr<RemovedAccounts> removed_ = std::make_shared<RemovedAccounts>();
};

}  // namespace qb::server
