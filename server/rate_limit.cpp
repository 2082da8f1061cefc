/*
 * Refills happen lazily, inside Take, from the time elapsed since the key's last call. Take also
 * runs Sweep now and then while holding the mutex, which Sweep itself doesn't lock.
 */
#include "server/rate_limit.h"

#include <cmath>

namespace qb::server {

int64_t RateLimiter::Take(const std::string& key, Clock::time_point now) {
    if (rate_ <= 0) return 0;
    std::lock_guard lock(mutex_);
    auto since = now - last_sweep_;
    if (since > std::chrono::seconds(10) || (buckets_.size() > 100'000 && since > std::chrono::seconds(1)))
        Sweep(now);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        double elapsed = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // Rounds up so the token is there after the wait: 0.25 tokens at rate 0.5 need 1.5 s, reported
    // as 2.
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil((1 - b.tokens) / rate_)));
}

void RateLimiter::Sweep(Clock::time_point now) {
    last_sweep_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        double elapsed = std::chrono::duration<double>(now - it->second.at).count();
        // Forgetting a full bucket loses nothing, because a new key starts with burst_ tokens too.
        if (it->second.tokens + elapsed * rate_ >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

size_t RateLimiter::Tracked() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace qb::server
