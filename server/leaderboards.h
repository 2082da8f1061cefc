// Where the service keeps leaderboard order. One process can keep it in memory (RankIndex); a
// fleet of server instances sharing one database keeps it in Redis so every instance answers with
// the same positions. Either way the database stays the truth and every committed statistic is
// applied here with its commit version, so a write that arrives late never hides a newer one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/rank_index.h"
#include "server/storage.h"

namespace qb::server {

// The ranks cannot be read now (their store is unreachable, or being rebuilt after it lost its
// data). Everything else of the service goes on; the caller answers 503 for this one feature.
class RanksUnavailable : public StorageError {
public:
    using StorageError::StorageError;
};

// How a dependency stands, for the readiness check: "up", "down" or "rebuilding".
struct DependencyState {
    std::string state = "up";
    std::string detail;
};

class Leaderboards {
public:
    virtual ~Leaderboards() = default;

    // Where a store outside the process can be filled again from: every committed statistic.
    using Replay = std::function<void(const std::function<void(const StatRecord&)>&)>;
    // Starts keeping the store in step with the database in the background (the first fill, and
    // every repair after). An in-process index is filled by its owner instead.
    virtual void StartRepair(Replay) {}
    // Something may have committed without reaching the ranks (a request that failed after or
    // around its commit): refill from the database soon.
    virtual void RequestRepair() {}
    virtual DependencyState State() const { return {}; }

    // Applies committed values. A value whose version is not newer than the one held for that
    // player and statistic is dropped, and so is any value of a deleted account.
    virtual void Apply(const std::vector<StatRecord>& written) = 0;
    // Removes the account from every leaderboard for good (account ids are never reused).
    virtual void RemoveAccount(AccountId account) = 0;

    // Higher values first; equal values keep the older (smaller) account id first.
    virtual std::optional<RankedEntry> Find(const std::string& statistic, AccountId account) const = 0;
    virtual std::vector<RankedEntry> Range(const std::string& statistic, int64_t start,
                                           int64_t count) const = 0;
};

// The in-process index: one order-statistic tree per statistic.
class LocalLeaderboards final : public Leaderboards {
public:
    void Apply(const std::vector<StatRecord>& written) override {
        for (const auto& s : written) index_.Get(s.name).Apply(s.account, s.value, s.version);
    }
    void RemoveAccount(AccountId account) override { index_.RemoveAccount(account); }
    std::optional<RankedEntry> Find(const std::string& statistic, AccountId account) const override {
        const StatisticRanking* ranking = index_.Find(statistic);
        return ranking ? ranking->Find(account) : std::nullopt;
    }
    std::vector<RankedEntry> Range(const std::string& statistic, int64_t start,
                                   int64_t count) const override {
        const StatisticRanking* ranking = index_.Find(statistic);
        return ranking ? ranking->Range(start, count) : std::vector<RankedEntry>{};
    }

    const RankIndex& Index() const { return index_; }

private:
    RankIndex index_;
};

}  // namespace qb::server
