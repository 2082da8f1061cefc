#include "server/rank_index.h"

#include <algorithm>

namespace qb::server {

void StatisticRanking::Apply(int64_t account, int64_t value, int64_t version) {
    std::unique_lock lock(mutex_);
    if (removed_.count(account)) return;
    auto it = current_.find(account);
    if (it != current_.end()) {
        if (it->second.version >= version) return;
        tree_.erase(Key{-it->second.value, account});
        it->second = {value, version};
    } else {
        current_.emplace(account, Current{value, version});
    }
    tree_.insert(Key{-value, account});
}

void StatisticRanking::Remove(int64_t account) {
    std::unique_lock lock(mutex_);
    removed_.insert(account);
    auto it = current_.find(account);
    if (it == current_.end()) return;
    tree_.erase(Key{-it->second.value, account});
    current_.erase(it);
}

void StatisticRanking::ForgetAll(const std::unordered_set<int64_t>& accounts) {
    std::unique_lock lock(mutex_);
    removed_.insert(accounts.begin(), accounts.end());
}

std::optional<RankedEntry> StatisticRanking::Find(int64_t account) const {
    std::shared_lock lock(mutex_);
    auto it = current_.find(account);
    if (it == current_.end()) return std::nullopt;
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
    auto& slot = rankings_[statistic];
    if (!slot) {
        slot = std::make_unique<StatisticRanking>();
        slot->ForgetAll(removed_);
    }
    return *slot;
}

const StatisticRanking* RankIndex::Find(const std::string& statistic) const {
    std::shared_lock lock(mutex_);
    auto it = rankings_.find(statistic);
    return it == rankings_.end() ? nullptr : it->second.get();
}

void RankIndex::RemoveAccount(int64_t account) {
    std::unique_lock lock(mutex_);
    removed_.insert(account);
    for (auto& [name, ranking] : rankings_) ranking->Remove(account);
}

}  // namespace qb::server
