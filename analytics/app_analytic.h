// Our own app analytics: every event appended as one JSON line to a log in the player's data
// directory, rotated by size. Before it collects anything it checks what it depends on (the
// folder exists or can be made, a file there can be written, the disk has room); when that
// fails, Initialize throws AppAnalyticException naming the status, and collection stays off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "analytics/analytics.h"

namespace qb::analytics {

class AppAnalyticException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DependencyStatus { Available, FolderMissing, NotWritable, NoSpaceLeft };
const char* DependencyStatusName(DependencyStatus s);

struct AppAnalyticOptions {
    std::filesystem::path folder;            // the log lives here as events.jsonl
    uintmax_t maxFileBytes = 1 << 20;        // a log that would grow past this is rotated
    int keepRotated = 3;                     // events.jsonl.1 (newest) .. .N (oldest)
    uintmax_t minFreeBytes = 4 * (1 << 20);  // below this much free space nothing is collected
    std::function<int64_t()> now;            // Unix seconds; the device clock by default
};

class AppAnalytic : public RecordingProvider, public IInitializable {
public:
    static constexpr const char* kFileName = "events.jsonl";

    explicit AppAnalytic(AppAnalyticOptions options);
    void Initialize() override;
    void Record(const AnalyticsEvent& e) override;

    DependencyStatus CheckDependencies() const;
    bool collectionEnabled() const { return collectionEnabled_; }
    std::filesystem::path file() const { return options_.folder / kFileName; }
    int64_t written() const { return written_; }
    int64_t skipped() const { return skipped_; }

    // One event as its log line: {"at":..,"event":..,"params":[{"name","type","value"},...]}.
    static std::string LineOf(const AnalyticsEvent& e, int64_t at);

private:
    void RotateIfNeeded(size_t incoming);
    AppAnalyticOptions options_;
    bool collectionEnabled_ = false;
    int64_t written_ = 0;
    int64_t skipped_ = 0;
};

}  // namespace qb::analytics
