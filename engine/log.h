// The engine's log. Game and online code write their lines here; the lines go to stderr through
// spdlog unless the level filters them, and a test can capture what its own thread wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

// Process-wide threshold for what reaches stderr (captures always see every line).
void SetLevel(Level level);
Level GetLevel();

void Write(Level level, std::string_view line);
inline void Debug(std::string_view line) {
    Write(Level::Debug, line);
}
inline void Info(std::string_view line) {
    Write(Level::Info, line);
}
inline void Warn(std::string_view line) {
    Write(Level::Warn, line);
}
inline void Error(std::string_view line) {
    Write(Level::Error, line);
}

// Records every line written on the constructing thread while it lives. Captures nest.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    bool Contains(std::string_view text) const;
    size_t Count(std::string_view text) const;

private:
    friend void Write(Level, std::string_view);
    std::vector<std::string> lines_;
    Capture* previous_ = nullptr;
};

}  // namespace engine::log
