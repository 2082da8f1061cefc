/*
 * Appends events as JSON lines to a size-limited log once a dependency check has passed.
 * Initialize runs the check and switches collection on or throws; until it succeeds, Record only
 * counts events as skipped. Record formats the line, lets RotateIfNeeded make room, then writes,
 * and a failed write switches collection off again.
 */
#include "analytics/app_analytic.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "engine/log.h"
#include "engine/wall_clock.h"

namespace qb::analytics {

namespace fs = std::filesystem;

const char* DependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::FolderMissing:
            return "UnavailableFolderMissing";
        case DependencyStatus::NotWritable:
            return "UnavailableNotWritable";
        case DependencyStatus::NoSpaceLeft:
            return "UnavailableNoSpaceLeft";
    }
    return "Unknown";
}

AppAnalytic::AppAnalytic(AppAnalyticOptions options) : options_(std::move(options)) {
    if (!options_.now) options_.now = [] { return engine::SystemClock().Now(); };
}

DependencyStatus AppAnalytic::CheckDependencies() const {
    std::error_code ec;
    // Fixing what can be fixed: a folder that is not there yet is made.
    fs::create_directories(options_.folder, ec);
    if (!fs::is_directory(options_.folder, ec)) return DependencyStatus::FolderMissing;
    if (::access(options_.folder.c_str(), W_OK) != 0) return DependencyStatus::NotWritable;
    {
        // Append mode creates a missing log but keeps an existing one; opening it for plain output
        // would wipe the events already collected.
        std::ofstream probe(file(), std::ios::app);
        if (!probe) return DependencyStatus::NotWritable;
    }
    auto space = fs::space(options_.folder, ec);
    if (ec || space.available < options_.minFreeBytes) return DependencyStatus::NoSpaceLeft;
    return DependencyStatus::Available;
}

void AppAnalytic::Initialize() {
    DependencyStatus status = CheckDependencies();
    if (status == DependencyStatus::Available) {
        collectionEnabled_ = true;
        return;
    }
    // Cleared before the throw, so a repeated Initialize that fails also stops collection that was
    // on.
    collectionEnabled_ = false;
    throw AppAnalyticException(std::string("Could not resolve all app analytics dependencies: ") +
                               DependencyStatusName(status) + " (" + options_.folder.string() + ")");
}

std::string AppAnalytic::LineOf(const AnalyticsEvent& e, int64_t at) {
    nlohmann::ordered_json line;
    line["at"] = at;
    line["event"] = e.name;
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    for (auto it = e.parameters.begin(); it != e.parameters.end(); ++it) {
        const auto& v = it.value();
        // Integers are tested first because is_number is true for them too. Whatever is not a
        // number is labelled "string".
        const char* type = v.is_number_integer() ? "int" : v.is_number() ? "float" : "string";
        params.push_back({{"name", it.key()}, {"type", type}, {"value", v}});
    }
    line["params"] = std::move(params);
    return line.dump();
}

void AppAnalytic::RotateIfNeeded(size_t incoming) {
    std::error_code ec;
    auto size = fs::file_size(file(), ec);
    // An empty log is never rotated, so a single line longer than the limit is still written. A
    // log that lands exactly on the limit stays.
    if (ec || size + incoming <= options_.maxFileBytes || size == 0) return;
    auto rotated = [&](int i) { return fs::path(file().string() + "." + std::to_string(i)); };
    fs::remove(rotated(options_.keepRotated), ec);
    // Goes from the oldest down so that no file is overwritten before it has moved. With
    // keepRotated 3, .3 is removed, .2 becomes .3, .1 becomes .2, and the log becomes .1. Gaps
    // only set ec, which is ignored.
    for (int i = options_.keepRotated - 1; i >= 1; --i) fs::rename(rotated(i), rotated(i + 1), ec);
    if (options_.keepRotated >= 1)
        fs::rename(file(), rotated(1), ec);
    else
        fs::remove(file(), ec);
}

void AppAnalytic::Record(const AnalyticsEvent& e) {
    if (!collectionEnabled_) {
        ++skipped_;
        return;
    }
    std::string line = LineOf(e, options_.now()) + "\n";
    RotateIfNeeded(line.size());
    std::ofstream out(file(), std::ios::app | std::ios::binary);
    out << line;
    // The stream buffers, so a full disk may show only after the flush; the test below relies on
    // it.
    out.flush();
    if (!out) {
        // The disk went away under us: stop, say so once, and let the game go on.
        collectionEnabled_ = false;
        ++skipped_;
        engine::log::Error("AppAnalyticException: cannot write " + file().string() + "; app analytics off");
        return;
    }
    ++written_;
}

}  // namespace qb::analytics
