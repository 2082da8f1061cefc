/*
 * Turns JSON text into typed values and gathers faults in a shared error list instead of stopping
 * at the first one. Text is parsed with a callback that follows the nesting, so a repeated key can
 * be reported by its path; the resulting tree is then read through nodes by the ReadValue
 * overloads, which assign their output only on success. ObjectReader sits on top, recording the
 * keys asked for and read, and Finish compares them with the keys present. Nodes point into the
 * parsed JSON and the error list, so both must outlive any reader, whose destructor may still
 * report.
 */
#include "config/json_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/assets.h"

namespace qb {

namespace {

using nlohmann::json;

// "a string \"fifty\"", "a list", ... for "expected X, got Y" messages.
std::string Describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case json::value_t::string: {
            std::string text = value.get<std::string>();
            // Counted in bytes: 37 are kept and three dots added, so a shortened text fills
            // exactly 40.
            if (text.size() > 40) text = text.substr(0, 37) + "...";
            return "the text \"" + text + "\"";
        }
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "an object";
        case json::value_t::number_float:
            return FormatNumber(value.get<double>());
        case json::value_t::number_integer:
        // Integers are printed in full, so an out-of-range 5000000000 appears as written, where
        // FormatNumber would give 5e+09.
        case json::value_t::number_unsigned:
            return value.dump();
        default:
            return value.type_name();
    }
}

// Counts the insertions, deletions and substitutions that turn one name into the other, ignoring
// case. One row of the usual table is enough: "Quantty" against "Quantity" gives 1, while two
// swapped letters cost 2.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            // Here row[j] still belongs to the previous row and row[j - 1] already to this one;
            // diagonal is the previous row's j - 1 entry, saved before it was overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Tracks where the parser is, so that a key written twice can be reported by its path.
struct ParseFrame {
    bool isArray = false;
    // Index of the element being parsed; it moves on only when that element is complete.
    size_t index = 0;
    std::string key;
    std::set<std::string> keys;
};

// Joins the open frames from the root inwards: key "Offers", index 2, key "Min" gives
// "Offers[2].Min". An index takes no dot before it.
std::string FramePath(const std::vector<ParseFrame>& stack, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (stack[i].isArray) {
            path += '[';
            path += std::to_string(stack[i].index);
            path += ']';
        } else {
            if (!path.empty()) path += '.';
            path += stack[i].key;
        }
    }
    return path;
}

}  // namespace

// %g keeps six significant digits and drops trailing zeros: 3.0 becomes "3" and 1234567 becomes
// "1.23457e+06".
std::string FormatNumber(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::optional<json> ParseJsonText(const std::string& text, const std::string& file, DataErrors& errors) {
    std::vector<ParseFrame> stack;
    std::vector<std::string> duplicates;
    // Only an array parent counts; in an object the next key event replaces the current key
    // instead.
    auto elementDone = [&stack] {
        if (!stack.empty() && stack.back().isArray) ++stack.back().index;
    };
    json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                stack.emplace_back();
                break;
            case json::parse_event_t::array_start:
                stack.emplace_back().isArray = true;
                break;
            case json::parse_event_t::key: {
                auto& frame = stack.back();
                // Stored before the duplicate test, because FramePath takes the last part of the
                // path from it.
                frame.key = parsed.get<std::string>();
                if (!frame.keys.insert(frame.key).second)
                    duplicates.push_back(FramePath(stack, stack.size()));
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                // The finished container must be popped first, so that the count goes to the array
                // around it and not to itself.
                stack.pop_back();
                elementDone();
                break;
            case json::parse_event_t::value:
                elementDone();
                break;
        }
        // Returning false would drop the value from the parsed result.
        return true;
    };
    json parsed;
    try {
        parsed = json::parse(text, callback);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // nlohmann says "[json.exception.parse_error.101] parse error at line 3, column 5: ...".
        const std::string marker = "parse error ";
        auto at = what.find(marker);
        std::string detail = at == std::string::npos ? what : what.substr(at + marker.size());
        errors.Add(file, kWholeFileKey, "not valid JSON " + detail);
        return std::nullopt;
    }
    // Reported only after a successful parse, and the value is still returned so that its fields
    // can be checked too. A key written three times is reported twice.
    for (const auto& path : duplicates)
        errors.Add(file, path, "key written twice in one object; only the last value would count");
    return parsed;
}

std::optional<json> LoadJsonAsset(const engine::AssetProvider& assets, const std::string& assetPath,
                                  DataErrors& errors) {
    const std::string file = DataFileName(assetPath);
    std::ifstream in(assets.FileOf(assetPath), std::ios::binary);
    if (!in) {
        errors.Add(file, kWholeFileKey, "missing file");
        return std::nullopt;
    }
    std::stringstream buffer;
    // An empty file leaves the buffer empty and is then reported as invalid JSON, not as missing.
    buffer << in.rdbuf();
    return ParseJsonText(buffer.str(), file, errors);
}

bool JsonNode::CheckLimits(double value, const Limits& limits) const {
    // A limit that is not set never fails.
    bool belowMin = limits.min && (limits.minExclusive ? value <= *limits.min : value < *limits.min);
    bool aboveMax = limits.max && (limits.maxExclusive ? value >= *limits.max : value > *limits.max);
    if (!belowMin && !aboveMax) return true;
    std::string wanted;
    // Two inclusive limits are shown together, as in "between 0 and 10"; otherwise only the broken
    // one is named, so Above(0) given 0 says "must be above 0, got 0".
    if (limits.min && limits.max && !limits.minExclusive && !limits.maxExclusive)
        wanted = "between " + FormatNumber(*limits.min) + " and " + FormatNumber(*limits.max);
    else if (belowMin)
        wanted = (limits.minExclusive ? "above " : "at least ") + FormatNumber(*limits.min);
    else
        wanted = (limits.maxExclusive ? "below " : "at most ") + FormatNumber(*limits.max);
    Error("must be " + wanted + ", got " + FormatNumber(value));
    return false;
}

bool ReadValue(const JsonNode& node, float& out) {
    if (!node.value().is_number()) {
        node.Error("expected a number, got " + Describe(node.value()));
        return false;
    }
    // A number past the float range would load as infinity (and every sum with it would be
    // infinite too), so it is refused here, where the key is still known.
    const double value = node.value().get<double>();
    if (!std::isfinite(value) || std::abs(value) > double(std::numeric_limits<float>::max())) {
        node.Error("number out of range: " + Describe(node.value()));
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool ReadValue(const JsonNode& node, int& out) {
    const json& v = node.value();
    double value = 0;
    // Tested first because is_number_integer is true for unsigned values as well; read as signed,
    // 18446744073709551615 would become -1 and pass the range check.
    if (v.is_number_unsigned()) {
        value = static_cast<double>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
        value = static_cast<double>(v.get<std::int64_t>());
    } else if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()) {
        value = v.get<double>();  // editors sometimes write 3.0 for 3
    } else {
        node.Error("expected a whole number, got " + Describe(v));
        return false;
    }
    // Compared as double, which holds both int limits exactly, so the cast below cannot overflow.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        node.Error("number out of range: " + Describe(v));
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool ReadValue(const JsonNode& node, bool& out) {
    // Strict: 0, 1 and "true" are refused.
    if (!node.value().is_boolean()) {
        node.Error("expected true or false, got " + Describe(node.value()));
        return false;
    }
    out = node.value().get<bool>();
    return true;
}

bool ReadValue(const JsonNode& node, std::string& out) {
    if (!node.value().is_string()) {
        node.Error("expected a text, got " + Describe(node.value()));
        return false;
    }
    out = node.value().get<std::string>();
    return true;
}

std::string EnumChoices(const std::string_view* names, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    return out;
}

ObjectReader::ObjectReader(const JsonNode& node) : node_(node), isObject_(node.value().is_object()) {
    // The only fault such a node gets from this reader: Has then returns false, and the
    // missing-field and unknown-key reports are skipped.
    if (!isObject_) node_.Error("expected an object, got " + Describe(node.value()));
}

std::vector<std::string> ObjectReader::Keys() const {
    std::vector<std::string> keys;
    // The check matters because items() also walks arrays, giving their indices as keys.
    if (isObject_)
        for (const auto& item : node_.value().items()) keys.push_back(item.key());
    return keys;
}

void ObjectReader::Finish() {
    if (finished_ || !isObject_) return;
    // Set before reporting, so the destructor adds nothing after an explicit call. Call it only
    // after the last read, or fields still to be read are reported as unknown.
    finished_ = true;
    for (const auto& key : Keys()) {
        if (read_.count(key)) continue;
        std::string message = "unknown key";
        std::string best;
        // Starting at 3 limits suggestions to names at most two edits away; on a tie the first in
        // sorted order stays.
        size_t bestDistance = 3;
        // asked_ also holds fields that were looked for and not found, which is how a misspelt key
        // can be matched to the name it missed.
        for (const auto& known : asked_) {
            size_t d = EditDistance(key, known);
            if (d < bestDistance) bestDistance = d, best = known;
        }
        if (!best.empty()) message += " (did you mean '" + best + "'?)";
        node_.errors().Add(node_.file(), node_.KeyPath(key), message);
    }
}

}  // namespace qb
