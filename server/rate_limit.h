// Token buckets by key (a client address, an account): each key may spend `rate` requests a
// second on average and save up at most `burst`. Keys whose bucket is full again are forgotten, so
// the table holds only the clients active lately.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qb::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // rate <= 0: no limit.
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst < 1 ? 1 : burst) {}

    // Spends one token of key. 0 when allowed, else the whole seconds to wait before one is there.
    int64_t Take(const std::string& key, Clock::time_point now = Clock::now());
    bool Enabled() const { return rate_ > 0; }
    size_t Tracked() const;

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    void Sweep(Clock::time_point now);

    double rate_;
    double burst_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point last_sweep_{};
};

}  // namespace qb::server
