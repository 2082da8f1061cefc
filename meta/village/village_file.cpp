/*
 * Reads village parameters from JSON and formats them for display. ReadVillageParameters accepts a
 * file or a folder and tells the two forms apart by the "Save" key: a profile is loaded again
 * through PreferencesStore and SaveFromJson, while a plain list goes entry by entry through
 * ReadEntry. A failed check gives nullopt and puts its message in `error`, which may be null.
 */
#include "meta/village/village_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/preferences.h"
#include "meta/core/save.h"

namespace qb {

namespace {

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

bool ReadEntry(const nlohmann::json& e, size_t i, ParametersValue& out, std::string* error) {
    const std::string where = "paramsValues[" + std::to_string(i) + "]";
    // Both keys must be known to exist before the lookups below, because operator[] on a const
    // JSON object requires the key to be present.
    if (!e.is_object() || !e.contains("type") || !e.contains("value"))
        return Fail(error, where + ": expected {\"type\": ..., \"value\": ...}");
    const auto& t = e["type"];
    bool known = false;
    if (t.is_string()) {
        // Names must match exactly, including case. The index becomes the enum value, so the names
        // have to stand in enum order from 0.
        for (int p = 0; p < EnumNames<Params>::count; ++p)
            if (EnumNames<Params>::names[p] == t.get<std::string>()) {
                out.type = Params(p);
                known = true;
            }
    } else if (t.is_number_integer() && t.get<int64_t>() >= 0 &&
               t.get<int64_t>() < EnumNames<Params>::count) {
        // The range was tested at 64 bits, so narrowing cannot turn a large number into a valid
        // index.
        out.type = Params(t.get<int>());
        known = true;
    }
    if (!known) return Fail(error, where + ".type: " + t.dump() + " is not a meta parameter");
    if (!e["value"].is_number() || !std::isfinite(e["value"].get<double>()))
        return Fail(error, where + ".value: expected a number");
    out.value = e["value"].get<float>();
    return true;
}

}  // namespace

std::optional<std::vector<ParametersValue>> ReadVillageParameters(const std::filesystem::path& given,
                                                                  std::string* error) {
    std::filesystem::path file = given;
    std::error_code ec;
    // With `ec` a missing path yields false instead of throwing, and the failed open below reports
    // it.
    if (std::filesystem::is_directory(file, ec)) file /= "preferences.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Fail(error, "cannot read " + file.string());
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns parse exceptions off; bad text comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Fail(error, file.string() + " is not a JSON object");
        return std::nullopt;
    }
    if (j.contains("Save")) {
        // A profile: its stored record holds the parameters as the next battle would take them.
        engine::PreferencesStore store(file);
        std::string why;
        if (!store.Load(&why)) {
            Fail(error, file.string() + ": " + why);
            return std::nullopt;
        }
        // "Save" holds JSON as a string, so it needs a parse of its own.
        auto record = nlohmann::json::parse(store.GetString("Save", "{}"), nullptr, false);
        if (record.is_discarded()) {
            Fail(error, file.string() + ": the stored profile does not parse");
            return std::nullopt;
        }
        return SaveFromJson(record).paramsValues;
    }
    if (!j.contains("paramsValues") || !j["paramsValues"].is_array()) {
        Fail(error, file.string() +
                        ": expected a profile (preferences.json or its folder) or a file with a "
                        "\"paramsValues\" list");
        return std::nullopt;
    }
    std::vector<ParametersValue> out;
    for (size_t i = 0; i < j["paramsValues"].size(); ++i) {
        ParametersValue p;
        // One bad entry rejects the whole list, whereas an empty list is valid and gives an empty
        // vector.
        if (!ReadEntry(j["paramsValues"][i], i, p, error)) return std::nullopt;
        out.push_back(p);
    }
    return out;
}

std::string VillageParametersText(const std::vector<ParametersValue>& params) {
    std::string out;
    for (const auto& p : params) {
        // Skipped before the separator is added, so values 0 and 6 give no leading comma.
        if (p.value == 0) continue;
        std::ostringstream v;
        v << p.value;
        if (!out.empty()) out += ", ";
        // MaxMergeLevel is printed without a percent sign: 3 reads "MaxMergeLevel 3", while AllDmg
        // at 6 reads "AllDmg 6%".
        out += std::string(EnumName(p.type)) + " " + v.str() + (p.type == Params::MaxMergeLevel ? "" : "%");
    }
    return out.empty() ? "none" : out;
}

}  // namespace qb
