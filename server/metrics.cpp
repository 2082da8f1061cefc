/*
 * Collects request counts and latencies in two maps under one mutex, and failure counts in atomics
 * that need no lock. Request handling adds to them through CountRequest and the small counting
 * methods; Render turns the current totals into Prometheus text and appends the caller's gauges.
 * Nothing is reset by a scrape, so the totals grow for the life of the process.
 */
#include "server/metrics.h"

#include <fmt/format.h>

namespace qb::server {

Metrics& Metrics::Global() {
    static Metrics metrics;
    return metrics;
}

void Metrics::CountRequest(std::string_view method, std::string_view route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{std::string(method), std::string(route), status}];
    Latency& l = latency_[{std::string(method), std::string(route)}];
    // Buckets are cumulative, as the histogram format wants: 0.03 s raises 0.05 and every larger
    // bound, seven in all. A 12 s request raises none and shows only in the count.
    for (size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
}

namespace {

// Label values come from route patterns and methods the server itself knows, but a method is the
// client's text: escape what the format reserves.
std::string Label(std::string_view text) {
    // Backslash and quote get a backslash before them and a newline becomes two characters, so a"b
    // gives a\"b and a label cannot end early or split its line.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string GaugeText(std::string_view name, std::string_view help, double value) {
    return fmt::format("# HELP {0} {1}\n# TYPE {0} gauge\n{0} {2}\n", name, help, value);
}

std::string Metrics::Render(const std::string& gauges) const {
    std::string out;
    {
        // Held for both maps, so a request's count and latency appear together; the atomics are
        // read after it is released.
        std::lock_guard lock(mutex_);
        out += "# HELP qb_http_requests_total Requests answered, by method, route and status.\n";
        out += "# TYPE qb_http_requests_total counter\n";
        for (const auto& [key, n] : requests_) {
            const auto& [method, route, status] = key;
            out += fmt::format("qb_http_requests_total{{method=\"{}\",route=\"{}\",code=\"{}\"}} {}\n",
                               Label(method), Label(route), status, n);
        }
        out += "# HELP qb_http_request_duration_seconds Time from a request's last byte to its answer.\n";
        out += "# TYPE qb_http_request_duration_seconds histogram\n";
        for (const auto& [key, l] : latency_) {
            std::string labels =
                fmt::format("method=\"{}\",route=\"{}\"", Label(key.first), Label(key.second));
            for (size_t i = 0; i < kBuckets.size(); ++i)
                out += fmt::format("qb_http_request_duration_seconds_bucket{{{},le=\"{}\"}} {}\n", labels,
                                   kBuckets[i], l.buckets[i]);
            // The +Inf bucket is the total count, which includes requests slower than the last
            // bound.
            out += fmt::format("qb_http_request_duration_seconds_bucket{{{},le=\"+Inf\"}} {}\n", labels,
                               l.count);
            out += fmt::format("qb_http_request_duration_seconds_sum{{{}}} {}\n", labels, l.sum);
            out += fmt::format("qb_http_request_duration_seconds_count{{{}}} {}\n", labels, l.count);
        }
    }
    auto counter = [&](std::string_view name, std::string_view help, uint64_t value) {
        out += fmt::format("# HELP {0} {1}\n# TYPE {0} counter\n{0} {2}\n", name, help, value);
    };
    counter("qb_storage_errors_total", "Requests that failed on the database.", storage_errors_.load());
    counter("qb_redis_errors_total", "Redis commands that failed or timed out.", redis_errors_.load());
    counter("qb_refused_connections_total", "Connections closed at once: a per-address or total cap.",
            refused_connections_.load());
    // Appended unchecked, so the text must already be whole lines.
    out += gauges;
    return out;
}

}  // namespace qb::server
