/*
 * Folds repeated log messages by exact text and writes them to a stream as text or JSON lines. A
 * new text is written and remembered in a map; the same text again only raises its count. Messages
 * and flushes first close the windows that have ended, which writes their counts. FlushEnded and
 * Write expect the sink's mutex to be held.
 */
#include "server/logging.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <nlohmann/json.hpp>

namespace qb::server {

FoldingSink::FoldingSink(std::ostream& out, LogFormat format, std::chrono::milliseconds window, Clock clock)
    : out_(out), format_(format), window_(window), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

FoldingSink::~FoldingSink() {
    // The base sink locks around sink_it_ and flush_, but not around destruction. The max() time
    // then makes every open window count as ended.
    std::lock_guard lock(mutex_);
    FlushEnded(std::chrono::steady_clock::time_point::max());
    out_.flush();
}

void FoldingSink::sink_it_(const spdlog::details::log_msg& msg) {
    auto now = clock_();
    FlushEnded(now);
    std::string text(msg.payload.data(), msg.payload.size());
    auto [it, first] = seen_.try_emplace(text, Seen{now, msg.level, 0});
    // try_emplace leaves an existing entry untouched, so the window runs from the first message
    // and repeats don't extend it.
    if (!first) {
        ++it->second.repeats;
        return;
    }
    Write(msg.level, text, msg.time);
}

void FoldingSink::flush_() {
    FlushEnded(clock_());
    out_.flush();
}

void FoldingSink::FlushEnded(std::chrono::steady_clock::time_point now) {
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (now - it->second.since < window_) {
            ++it;
            continue;
        }
        // With the default window, five equal messages give the first line, then "(repeated 4
        // times in 10 s)"; a text seen once ends silently.
        if (it->second.repeats > 0)
            Write(it->second.level,
                  fmt::format("{} (repeated {} times in {} s)", it->first, it->second.repeats,
                              std::chrono::duration_cast<std::chrono::seconds>(window_).count()),
                  std::chrono::system_clock::now());
        it = seen_.erase(it);
    }
}

void FoldingSink::Write(spdlog::level::level_enum level, const std::string& text,
                        std::chrono::system_clock::time_point when) {
    auto level_name = spdlog::level::to_string_view(level);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::string time = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z",
                                   fmt::gmtime(std::chrono::system_clock::to_time_t(when)), ms);
    if (format_ == LogFormat::Json) {
        // Message text may hold a client's bytes (a path): replaced, never a broken line.
        out_ << nlohmann::json{{"time", time},
                               {"level", std::string_view(level_name.data(), level_name.size())},
                               {"msg", text}}
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
             << '\n';
    } else {
        out_ << '[' << time << "] [" << std::string_view(level_name.data(), level_name.size()) << "] " << text
             << '\n';
    }
}

void ConfigureServerLog(LogFormat format, spdlog::level::level_enum level) {
    auto sink = std::make_shared<FoldingSink>(std::cerr, format);
    auto logger = std::make_shared<spdlog::logger>("quillbarrow-server", sink);
    logger->set_level(level);
    // No message forces a flush; the timer below does, and so writes ended counts even when
    // nothing new is logged.
    logger->flush_on(spdlog::level::off);
    spdlog::set_default_logger(logger);
    spdlog::flush_every(std::chrono::seconds(1));
}

}  // namespace qb::server
