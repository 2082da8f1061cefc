/*
 * Keeps each ranking twice under one lock: a hash map from account to current value and version,
 * and an ordered tree that answers rank and range queries. Writes change both together, so a tree
 * key can always be rebuilt from the map. RankIndex hands one shared set of removal marks to the
 * rankings it creates, and removals set the mark before erasing entries.
 */
#include "server/rank_index.h"

#include <algorithm>

namespace qb::server {

void RemovedAccounts::Add(int64_t account, Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        marks_[account] = now;
        order_.emplace_back(now, account);
    }
    // Prune takes the same non-recursive mutex, so the block above has to release it first.
    Prune(now);
}

void RemovedAccounts::Prune(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    while (!order_.empty() && order_.front().first + kKeep < now) {
        auto it = marks_.find(order_.front().second);
        // An account added again has a newer mark than this queue entry. Added at 0 s and 400 s,
        // it keeps its mark when the first entry expires and loses it with the second.
        if (it != marks_.end() && it->second == order_.front().first) marks_.erase(it);
        order_.pop_front();
    }
}

bool RemovedAccounts::Contains(int64_t account) const {
    std::lock_guard lock(mutex_);
    return marks_.count(account) > 0;
}

size_t RemovedAccounts::Size() const {
    std::lock_guard lock(mutex_);
    return marks_.size();
}

// Apply checks the mark under the ranking's lock and Remove marks before it takes that lock, so
// a write and a removal racing each other always end with the entry gone.
void StatisticRanking::Apply(int64_t account, int64_t value, int64_t version) {
    std::unique_lock lock(mutex_);
    if (removed_->Contains(account)) return;
    auto it = current_.find(account);
    if (it != current_.end()) {
        if (it->second.version >= version) return;
        // The old key must go while the old value is still known: 50 to 80 for account 7 erases
        // (-50, 7) and inserts (-80, 7).
        tree_.erase(Key{-it->second.value, account});
        it->second = {value, version};
    } else {
        current_.emplace(account, Current{value, version});
    }
    tree_.insert(Key{-value, account});
}

void StatisticRanking::Remove(int64_t account) {
    removed_->Add(account);
    Erase(account);
}

void StatisticRanking::Erase(int64_t account) {
    std::unique_lock lock(mutex_);
    auto it = current_.find(account);
    if (it == current_.end()) return;
    tree_.erase(Key{-it->second.value, account});
    current_.erase(it);
}

std::optional<RankedEntry> StatisticRanking::Find(int64_t account) const {
    std::shared_lock lock(mutex_);
    auto it = current_.find(account);
    if (it == current_.end()) return std::nullopt;
    // Counts the keys strictly before this one: among (-90, 3), (-50, 7) and (-50, 9), account 9
    // gets position 2.
    auto position = static_cast<int64_t>(tree_.order_of_key(Key{-it->second.value, account}));
    return RankedEntry{account, it->second.value, position};
}

std::vector<RankedEntry> StatisticRanking::Range(int64_t start, int64_t count) const {
    std::vector<RankedEntry> out;
    std::shared_lock lock(mutex_);
    if (start < 0 || count <= 0 || static_cast<size_t>(start) >= tree_.size()) return out;
    auto it = tree_.find_by_order(static_cast<size_t>(start));
    for (int64_t pos = start; it != tree_.end() && pos < start + count; ++it, ++pos)
        out.push_back({it->second, -it->first, pos});
    return out;
}

size_t StatisticRanking::Size() const {
    std::shared_lock lock(mutex_);
    return tree_.size();
}

StatisticRanking& RankIndex::Get(const std::string& statistic) {
    {
        std::shared_lock lock(mutex_);
        auto it = rankings_.find(statistic);
        if (it != rankings_.end()) return *it->second;
    }
    std::unique_lock lock(mutex_);
    // Another thread may have created the ranking between the two locks; only an empty slot is
    // filled.
    auto& slot = rankings_[statistic];
    if (!slot) slot = std::make_unique<StatisticRanking>(removed_);
    return *slot;
}

const StatisticRanking* RankIndex::Find(const std::string& statistic) const {
    std::shared_lock lock(mutex_);
    auto it = rankings_.find(statistic);
    return it == rankings_.end() ? nullptr : it->second.get();
}

void RankIndex::RemoveAccount(int64_t account) {
    // Marking first means a ranking created after the loop also refuses late writes for this
    // account.
    removed_->Add(account);
    std::shared_lock lock(mutex_);
    for (auto& [name, ranking] : rankings_) ranking->Erase(account);
}

}  // namespace qb::server
