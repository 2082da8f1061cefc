/*
 * Turns a written clock offset into signed seconds and back. Both directions walk the same units
 * from days down to seconds, so what the formatter writes for an offset within the limit is read
 * back as the same number. The text itself may differ: 90m parses to 5400, which is formatted as
 * +1h30m.
 */
#include "server/clock_offset.h"

#include <cctype>
#include <limits>

namespace qb::server {

namespace {
// Ten years either way is far beyond any test of days and seasons, and keeps every sum in range.
constexpr int64_t kMaxOffsetSeconds = 10LL * 366 * 86400;

void Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}
}  // namespace

std::optional<int64_t> ParseClockOffset(std::string_view text, std::string* error) {
    const std::string shown(text);
    if (text == "0") return 0;
    int64_t sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        Fail(error, "clock offset '" + shown + "' is empty; write it like 1d6h, 90m or -2d");
        return std::nullopt;
    }
    constexpr std::string_view kUnits = "dhms";
    constexpr int64_t kUnitSeconds[] = {86400, 3600, 60, 1};
    size_t nextUnit = 0;  // units come largest first, each once
    int64_t total = 0;
    while (!text.empty()) {
        size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        // Nine digits at most keep stoll and the multiplication in range: 999999999 days is about
        // 8.6e13 seconds. The last test catches a number without a unit, such as 90.
        if (digits == 0 || digits > 9 || digits == text.size()) {
            Fail(error, "clock offset '" + shown + "': expected a whole number followed by d, h, m or s");
            return std::nullopt;
        }
        int64_t number = std::stoll(std::string(text.substr(0, digits)));
        size_t unit = kUnits.find(text[digits]);
        // In 1h2d, h has index 1 and sets nextUnit to 2; d has index 0 and is refused, as a
        // repeated unit would be.
        if (unit == std::string_view::npos || unit < nextUnit) {
            Fail(error, "clock offset '" + shown + "': units are d, h, m, s, each once, largest first");
            return std::nullopt;
        }
        total += number * kUnitSeconds[unit];
        if (total > kMaxOffsetSeconds) {
            Fail(error, "clock offset '" + shown + "' is more than ten years");
            return std::nullopt;
        }
        nextUnit = unit + 1;
        text.remove_prefix(digits + 1);
    }
    // The sign covers the whole offset: -1d6h is -(86400 + 21600) = -108000.
    return sign * total;
}

std::string FormatClockOffset(int64_t seconds) {
    if (seconds == 0) return "0";
    std::string out = seconds < 0 ? "-" : "+";
    // Written from the magnitude; the parser's limit keeps it far from the extremes.
    int64_t left = seconds < 0 ? -seconds : seconds;
    constexpr const char* kUnits = "dhms";
    constexpr int64_t kUnitSeconds[] = {86400, 3600, 60, 1};
    for (int i = 0; i < 4; ++i) {
        // A unit that would show zero is left out: 86405 becomes +1d5s.
        if (left >= kUnitSeconds[i]) {
            out += std::to_string(left / kUnitSeconds[i]) + kUnits[i];
            left %= kUnitSeconds[i];
        }
    }
    return out;
}

}  // namespace qb::server
