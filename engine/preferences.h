// The key-value preferences store: one JSON file of keys to strings, ints and floats. Saving
// writes a temporary file, flushes it to disk and renames it over the old one, so a crash in the
// middle of a save leaves the previous contents readable.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class PreferencesStore {
public:
    explicit PreferencesStore(std::filesystem::path file);

    // Reads the file. A missing file is an empty store. A file that does not parse leaves the
    // store empty and returns false with the reason; the file itself is left as it is.
    bool Load(std::string* error = nullptr);
    // Writes every key atomically. Returns false (with the reason) when the disk refuses.
    bool Save(std::string* error = nullptr);

    bool HasKey(const std::string& key) const { return values_.contains(key); }
    void DeleteKey(const std::string& key) { values_.erase(key); }
    void DeleteAll() { values_ = nlohmann::json::object(); }

    std::string GetString(const std::string& key, const std::string& fallback = {}) const;
    void SetString(const std::string& key, const std::string& value) { values_[key] = value; }
    int GetInt(const std::string& key, int fallback = 0) const;
    void SetInt(const std::string& key, int value) { values_[key] = value; }
    float GetFloat(const std::string& key, float fallback = 0) const;
    void SetFloat(const std::string& key, float value) { values_[key] = value; }

    const std::filesystem::path& file() const { return file_; }

    // Test hook: called at each stage of a save ("temp-written", "temp-synced", "renamed"); a
    // hook that throws stands for the process dying at that point.
    std::function<void(const char* stage)> saveHook;

private:
    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace engine
