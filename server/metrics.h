// What an operator scrapes from GET /metrics, in the Prometheus text format: requests by route and
// status, their latency, storage and Redis failures. Counters are process-wide, as a scraper
// expects of one process; the gauges of a server (connections, queued handlers) are added by the
// server that answers the scrape.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace qb::server {

class Metrics {
public:
    static Metrics& Global();

    // One answered request: the route pattern it matched ("-" when none was matched: refused
    // before routing, or unknown), its status and the seconds from its last byte to the answer.
    void CountRequest(std::string_view method, std::string_view route, int status, double seconds);
    void CountStorageError() { storage_errors_.fetch_add(1, std::memory_order_relaxed); }
    void CountRedisError() { redis_errors_.fetch_add(1, std::memory_order_relaxed); }
    void CountRefusedConnection() { refused_connections_.fetch_add(1, std::memory_order_relaxed); }

    uint64_t StorageErrors() const { return storage_errors_.load(); }
    uint64_t RedisErrors() const { return redis_errors_.load(); }

    // The text exposition of every counter and histogram; `gauges` (already in the format) is
    // appended as it is.
    std::string Render(const std::string& gauges = {}) const;

    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 11> kBuckets = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                        0.25,  0.5,   1,    2.5,   10};

private:
    struct Latency {
        std::array<uint64_t, kBuckets.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, int>, uint64_t> requests_;
    std::map<std::pair<std::string, std::string>, Latency> latency_;
    std::atomic<uint64_t> storage_errors_{0};
    std::atomic<uint64_t> redis_errors_{0};
    std::atomic<uint64_t> refused_connections_{0};
};

// A gauge line block: "# TYPE name gauge\nname value\n".
std::string GaugeText(std::string_view name, std::string_view help, double value);

}  // namespace qb::server
