// The server's log: one line per event on standard error, as text or as JSON objects (one per
// line, for a log shipper). A line that repeats is folded: the first is written at once, and the
// ones like it within the window are counted and written as one line when the window ends, so a
// failing disk that fails every request writes a few lines a window, not thousands.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace qb::server {

enum class LogFormat { Text, Json };

class FoldingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    FoldingSink(std::ostream& out, LogFormat format,
                std::chrono::milliseconds window = std::chrono::seconds(10), Clock clock = {});
    // The counts still open are written: a process that stops says what it folded last.
    ~FoldingSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    // Writes the counts of every window that has ended (spdlog's periodic flush calls it).
    void flush_() override;

private:
    struct Seen {
        std::chrono::steady_clock::time_point since;
        spdlog::level::level_enum level;
        int64_t repeats = 0;
    };
    void Write(spdlog::level::level_enum level, const std::string& text,
               std::chrono::system_clock::time_point when);
    void FlushEnded(std::chrono::steady_clock::time_point now);

    std::ostream& out_;
    LogFormat format_;
    std::chrono::milliseconds window_;
    Clock clock_;
    std::map<std::string, Seen> seen_;  // by message text, for the lines of the current windows
};

// Makes the default logger write through a FoldingSink to standard error, flushed every second.
void ConfigureServerLog(LogFormat format, spdlog::level::level_enum level);

}  // namespace qb::server
