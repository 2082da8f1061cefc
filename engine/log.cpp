/*
 * Sends each line first to the calling thread's captures, then, if it meets the process-wide
 * level, to spdlog.
 */
#include "engine/log.h"

#include <atomic>

#include <spdlog/spdlog.h>

namespace engine::log {

namespace {
std::atomic<Level> g_level{Level::Info};
// Innermost live capture of this thread; previous_ leads to the enclosing ones.
thread_local Capture* t_capture = nullptr;
}  // namespace

void SetLevel(Level level) {
    g_level = level;
}
Level GetLevel() {
    return g_level;
}

void Write(Level level, std::string_view line) {
    for (Capture* c = t_capture; c; c = c->previous_) c->lines_.emplace_back(line);
    // With the threshold at Warn (2), Info (1) stops here, already captured.
    if (level < g_level.load(std::memory_order_relaxed)) return;
    switch (level) {
        case Level::Debug:
            spdlog::debug("{}", line);
            break;
        case Level::Info:
            spdlog::info("{}", line);
            break;
        case Level::Warn:
            spdlog::warn("{}", line);
            break;
        case Level::Error:
            spdlog::error("{}", line);
            break;
        case Level::Off:
            break;
    }
}

Capture::Capture() : previous_(t_capture) {
    t_capture = this;
}
Capture::~Capture() {
    // Captures must end in reverse order of construction, on their own thread.
    t_capture = previous_;
}

bool Capture::Contains(std::string_view text) const {
    return Count(text) > 0;
}

// Counts lines, not occurrences: text found twice in one line adds one.
size_t Capture::Count(std::string_view text) const {
    size_t n = 0;
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace engine::log
