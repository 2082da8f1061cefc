// The key-value preferences store: one JSON file of keys to strings, ints and floats. Saving
// writes a temporary file, flushes it to disk and renames it over the old one, so a crash in the
// middle of a save leaves the previous contents readable.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class PreferencesStore {
public:
    explicit PreferencesStore(std::filesystem::path file);

    // Reads the file. A missing file is an empty store. A file that does not parse leaves the
    // store empty and returns false with the reason; the file itself is left as it is. A file that
    // exists but cannot be read (a directory in its place, no permission, an I/O error) also
    // returns false, and Unreadable() then tells it apart: such a store never replaces the file.
    bool Load(std::string* error = nullptr);
    // Writes every key atomically. Returns false (with the reason) when the disk refuses, or
    // when writes are refused (RefuseWrites, an unreadable file).
    bool Save(std::string* error = nullptr);

    bool Unreadable() const { return unreadable_; }
    // The file's bytes as Load read them (empty when there was no file).
    const std::string& rawText() const { return rawText_; }
    // From now on Save fails with this reason and leaves the file as it is.
    void RefuseWrites(std::string reason) { refusal_ = std::move(reason); }
    // The stored value of a key as JSON (null when absent), whatever its kind.
    nlohmann::json RawValue(const std::string& key) const;
    // Stores any JSON value under a key; null deletes the key.
    void SetRaw(const std::string& key, nlohmann::json value) {
        if (value.is_null())
            values_.erase(key);
        else
            values_[key] = std::move(value);
    }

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
    std::string rawText_;
    bool unreadable_ = false;
    std::string refusal_;
};

// One game per profile directory: an exclusive lock on a lock file in it, held for the life of
// the object (the system drops it when the process ends, also when it is killed). The file
// holds the holder's process id, so a second game can say who has the profile.
class ProfileLock {
public:
    // Null, with the reason, when another process holds the lock or the file cannot be made.
    static std::unique_ptr<ProfileLock> Acquire(const std::filesystem::path& dir, std::string* error);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    static constexpr const char* kFileName = "profile.lock";

private:
    explicit ProfileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace engine
