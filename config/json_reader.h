// A validating reader for our JSON data files. Every record reader goes through it so that all
// faults come out the same way: the file, the key path inside it and what is wrong, collected in
// one DataErrors list instead of stopping at the first fault. A designer fixing data wants the
// whole list in one run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/battle_types.h"
#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

// Key used for faults that concern a whole file (missing, unparsable, not an object).
inline constexpr const char* kWholeFileKey = "(file)";

// The data file name shown in errors for an asset path: "Options/Units/Tank.json".
inline std::string DataFileName(const std::string& assetPath) {
    return assetPath + ".json";
}

// Reads and parses the asset's file. A missing file, a syntax error (with line and column) and a
// key written twice in one object (JSON parsers silently keep the last one, which hides typos
// made by copy and paste) are reported; only a file that parses is returned.
std::optional<nlohmann::json> LoadJsonAsset(const engine::AssetProvider& assets, const std::string& assetPath,
                                            DataErrors& errors);
// The same for text already in memory; `file` is the name used in errors.
std::optional<nlohmann::json> ParseJsonText(const std::string& text, const std::string& file,
                                            DataErrors& errors);

std::string FormatNumber(double value);

// Allowed range of a number. Empty means anything.
struct Limits {
    std::optional<double> min, max;
    bool minExclusive = false, maxExclusive = false;
    bool Empty() const { return !min && !max; }
};
inline Limits AtLeast(double v) {
    return {v, std::nullopt, false, false};
}
inline Limits Above(double v) {
    return {v, std::nullopt, true, false};
}
inline Limits Between(double a, double b) {
    return {a, b, false, false};
}

// A value inside a data file: the JSON, the file it came from and its key path.
class JsonNode {
public:
    JsonNode(const nlohmann::json& value, std::string file, std::string path, DataErrors& errors)
        : value_(&value), file_(std::move(file)), path_(std::move(path)), errors_(&errors) {}

    const nlohmann::json& value() const { return *value_; }
    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }
    // The path as shown in errors: the whole-file key for the root.
    std::string ShownPath() const { return path_.empty() ? kWholeFileKey : path_; }
    DataErrors& errors() const { return *errors_; }

    void Error(const std::string& message) const { errors_->Add(file_, ShownPath(), message); }
    std::string KeyPath(std::string_view key) const {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }
    JsonNode Member(std::string_view key) const {
        return JsonNode(value_->at(std::string(key)), file_, KeyPath(key), *errors_);
    }
    JsonNode Element(size_t i) const {
        return JsonNode(value_->at(i), file_, path_ + "[" + std::to_string(i) + "]", *errors_);
    }
    // Checks a number against its range; reports and returns false when outside.
    bool CheckLimits(double value, const Limits& limits) const;

private:
    const nlohmann::json* value_;
    std::string file_;
    std::string path_;
    DataErrors* errors_;
};

// Scalar readers: each reports a wrong type at the node and returns false, leaving `out` alone.
bool ReadValue(const JsonNode& node, float& out);
bool ReadValue(const JsonNode& node, int& out);
bool ReadValue(const JsonNode& node, bool& out);
bool ReadValue(const JsonNode& node, std::string& out);

std::string EnumChoices(const std::string_view* names, int count);

// Enumerations are written by their authored member names ("Tank", "blue"), never by number:
// the numbers are for profiles and analytics, names are what designers read.
template <typename E>
requires std::is_enum_v<E> && requires {
    EnumNames<E>::count;
}
bool ReadValue(const JsonNode& node, E& out) {
    if (!node.value().is_string()) {
        node.Error(std::string("expected one of ") + EnumChoices(EnumNames<E>::names, EnumNames<E>::count) +
                   ", got " + node.value().type_name());
        return false;
    }
    auto parsed = EnumFromName<E>(node.value().get<std::string>());
    if (!parsed) {
        node.Error(std::string("'")
                       .append(node.value().get<std::string>())
                       .append("' is not one of ")
                       .append(EnumChoices(EnumNames<E>::names, EnumNames<E>::count)));
        return false;
    }
    out = *parsed;
    return true;
}

template <typename T>
bool ReadValue(const JsonNode& node, std::vector<T>& out);
template <typename T, size_t N>
bool ReadValue(const JsonNode& node, std::array<T, N>& out);

// One JSON object. Reads fields by name, remembers which keys were read and reports the rest as
// unknown when it goes out of scope (or at Finish), so a misspelt key never goes unnoticed.
class ObjectReader {
public:
    explicit ObjectReader(const JsonNode& node);
    ~ObjectReader() { Finish(); }
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    bool IsObject() const { return isObject_; }
    const JsonNode& node() const { return node_; }
    bool Has(std::string_view key) const { return isObject_ && node_.value().contains(std::string(key)); }
    bool WasRead(std::string_view key) const { return read_.count(std::string(key)) > 0; }
    void MarkRead(std::string_view key) {
        read_.insert(std::string(key));
        asked_.insert(std::string(key));
    }
    JsonNode Member(std::string_view key) const { return node_.Member(key); }
    std::vector<std::string> Keys() const;

    // A field without a default: its absence is a fault. Returns true when it was read.
    template <typename T>
    bool Required(std::string_view key, T& out, const Limits& limits = {}) {
        asked_.insert(std::string(key));
        if (!Has(key)) {
            if (isObject_) node_.errors().Add(node_.file(), node_.KeyPath(key), "missing required field");
            return false;
        }
        return ReadMember(key, out, limits);
    }
    // A field with a default: `out` keeps it when the key is absent. Returns true when it was read.
    template <typename T>
    bool Optional(std::string_view key, T& out, const Limits& limits = {}) {
        asked_.insert(std::string(key));
        if (!Has(key)) return false;
        return ReadMember(key, out, limits);
    }

    // For a required field read by hand: true (and marked read) when present, else reported as
    // missing.
    bool Expect(std::string_view key) {
        asked_.insert(std::string(key));
        if (Has(key)) {
            MarkRead(key);
            return true;
        }
        if (isObject_) node_.errors().Add(node_.file(), node_.KeyPath(key), "missing required field");
        return false;
    }

    // Gives up on the object without reporting its unread keys: for a record whose kind could not
    // be read, every other key would look unknown.
    void Abandon() { finished_ = true; }

    // Reports every key nobody read. Called by the destructor too; reports only once.
    void Finish();

private:
    template <typename T>
    bool ReadMember(std::string_view key, T& out, const Limits& limits) {
        MarkRead(key);
        JsonNode member = node_.Member(key);
        T value = out;
        if (!ReadValue(member, value)) return false;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            if (!limits.Empty() && !member.CheckLimits(static_cast<double>(value), limits)) return false;
        }
        out = std::move(value);
        return true;
    }

    JsonNode node_;
    bool isObject_ = false;
    bool finished_ = false;
    std::set<std::string> read_;
    std::set<std::string> asked_;  // every key this record knows, for "did you mean"
};

// Hands the reader of a parsed file's root to `read`; a root that is not an object is reported and
// read no further. Keys nobody read are reported once `read` returns. True when this added no
// fault: checks that lean on the record are skipped otherwise, so one broken file reports its own
// fault and nothing that follows from it.
template <typename Read>
bool ReadObjectFile(const nlohmann::json& value, const std::string& file, DataErrors& errors, Read read) {
    const size_t before = errors.size();
    JsonNode root(value, file, "", errors);
    {
        ObjectReader r(root);
        if (!r.IsObject()) return false;
        read(r);
    }
    return errors.size() == before;
}

// The same for a data file of the assets, which may also be missing or fail to parse.
template <typename Read>
bool LoadObjectFile(const engine::AssetProvider& assets, const std::string& assetPath, DataErrors& errors,
                    Read read) {
    const size_t before = errors.size();
    auto value = LoadJsonAsset(assets, assetPath, errors);
    if (!value || !ReadObjectFile(*value, DataFileName(assetPath), errors, read)) return false;
    return errors.size() == before;
}

// Lists: every element is read; a faulty element is reported and left out, so the rest can still
// be checked against each other.
template <typename T>
bool ReadValue(const JsonNode& node, std::vector<T>& out) {
    if (!node.value().is_array()) {
        node.Error(std::string("expected a list, got ") + node.value().type_name());
        return false;
    }
    std::vector<T> values;
    values.reserve(node.value().size());
    bool ok = true;
    for (size_t i = 0; i < node.value().size(); ++i) {
        T value{};
        if (ReadValue(node.Element(i), value))
            values.push_back(std::move(value));
        else
            ok = false;
    }
    out = std::move(values);
    return ok;
}

template <typename T, size_t N>
bool ReadValue(const JsonNode& node, std::array<T, N>& out) {
    if (!node.value().is_array() || node.value().size() != N) {
        node.Error("expected a list of " + std::to_string(N) + " numbers, got " +
                   (node.value().is_array() ? "a list of " + std::to_string(node.value().size())
                                            : std::string(node.value().type_name())));
        return false;
    }
    std::array<T, N> values = out;
    bool ok = true;
    for (size_t i = 0; i < N; ++i) ok = ReadValue(node.Element(i), values[i]) && ok;
    if (ok) out = values;
    return ok;
}

}  // namespace qb
