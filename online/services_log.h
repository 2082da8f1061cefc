// Every line of the online layer goes to the engine's log behind a fixed tag, so the services'
// lines can be found (and filtered) in a busy log. Messages use positional "{0}" placeholders.
#pragma once

#include <spdlog/fmt/fmt.h>

#include <string>
#include <string_view>

#include "engine/log.h"

namespace qb::online {

inline constexpr std::string_view kServicesTag = "[Services] ";
inline constexpr std::string_view kErrorTag = "[Services][Error] ";
// Second tag of the leaderboard backend's lines, after the services tag.
inline constexpr std::string_view kBackendTag = "[Leaderboards] ";

template <typename... Args>
std::string Format(std::string_view msg, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return std::string(msg);
    } else {
        try {
            return fmt::vformat(msg, fmt::make_format_args(args...));
        } catch (const fmt::format_error&) {
            return std::string(msg);
        }
    }
}

template <typename... Args>
void Log(std::string_view msg, Args&&... args) {
    engine::log::Info(std::string(kServicesTag) + Format(msg, std::forward<Args>(args)...));
}

template <typename... Args>
void Error(std::string_view msg, Args&&... args) {
    engine::log::Error(std::string(kErrorTag) + Format(msg, std::forward<Args>(args)...));
}

}  // namespace qb::online
