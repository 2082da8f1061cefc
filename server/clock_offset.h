// A shift of the services' clock for staging servers and tests: "1d6h", "-2d", "90m", "45s", "0".
// Only the operator sets it, when the services start; no request can move it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::server {

// Seconds of a written offset: an optional sign, then one or more whole numbers each followed by
// d, h, m or s (each unit at most once, largest first). "0" alone is no offset. Anything else
// gives nullopt with the reason in `error`.
std::optional<int64_t> ParseClockOffset(std::string_view text, std::string* error = nullptr);

// The written form of an offset, for log lines: "+1d6h", "-45s", "0".
std::string FormatClockOffset(int64_t seconds);

}  // namespace qb::server
