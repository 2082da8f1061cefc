// Owns the current profile for the whole game: reads it at the meta start, writes it to the
// preferences store under "Save" and to the cloud, and resets it when the player deletes it.
//
// Nothing stored is ever lost: a stored text that cannot be used as it is, is copied aside
// byte for byte next to the store before anything can overwrite it; a file that cannot be read
// at all is never replaced; and nothing is written before the load has run, so a fresh record
// never replaces a stored profile it has not seen.
//
// The device's copy and the cloud's are told apart by their line of history (Save::saveCounter
// and saveDevice) and by the copy both sides last held (the sync point, kept in the store). At
// sign-in, the copy that is ahead on that line is kept; when both went ahead on their own, the
// one with more progress is kept and the other is kept aside in full, with a log line and a
// notice for the player. A save writes only when the profile changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/preferences.h"
#include "meta/core/cloud_profile.h"
#include "meta/core/save.h"

namespace qb {

class SaveManager {
public:
    static constexpr const char* LocalSavePrefKey = "Save";
    static constexpr size_t kKeptAsidePerKind = 3;

    // The current profile. Replaced whole by a load, a cloud reload or a reset: reach it through
    // the manager's `save` each time and keep no reference of your own.
    std::shared_ptr<Save> save = std::make_shared<Save>();
    // Raised each time the cloud profile has replaced `save`.
    engine::Event<> OnUpdate;

    // The preferences file (none: the profile lives in memory only, as in the batch simulator).
    // Reads the file at once; a file that does not parse is copied aside and the store starts
    // empty.
    void OpenStore(const std::filesystem::path& file);
    engine::PreferencesStore* store() { return store_ ? &*store_ : nullptr; }
    // The cloud side; none: the offline profile.
    void SetCloud(ICloudProfile* cloud) { cloud_ = cloud; }

    // Once at start-up: registers the record with the cloud and listens to its reloads.
    void Init();

    // Loading is two steps around the wait for the cloud reload, so that the caller's routine
    // can wait a frame at a time: LoadReady() turns true once the reload succeeded or failed,
    // then CompleteLoad() settles `save`.
    bool LoadReady() const;
    void CompleteLoad();
    // True once the sign-in has ended without an account (the services cannot be reached): the
    // cloud's reload will never start, so the load goes on with the profile on this device.
    std::function<bool()> cloudUnreachable;
    bool Loaded() const { return loaded_; }

    // Writes `save` locally when it changed since the last write (or `force`), then starts the
    // cloud save. False when the local write failed (the previous stored profile is then still
    // there) or when no load has run yet.
    bool SaveData(bool force = false);
    // While one is alive, SaveData writes nothing: a change made of several steps (a fight's
    // result) is written once, whole, by its holder after the hold ends, so that no write holds
    // half of it.
    class WriteHold {
    public:
        explicit WriteHold(SaveManager& m) : m_(m) { ++m_.writeHolds_; }
        ~WriteHold() { --m_.writeHolds_; }
        WriteHold(const WriteHold&) = delete;
        WriteHold& operator=(const WriteHold&) = delete;

    private:
        SaveManager& m_;
    };
    // The last write failed (and why); the next successful one clears it.
    bool lastSaveFailed() const { return !lastSaveError_.empty(); }
    const std::string& lastSaveError() const { return lastSaveError_; }
    // Why the stored profile cannot be used at all (its file cannot be read): the game must not
    // start on it. Empty when the store is usable.
    const std::string& storeRefusal() const { return refusal_; }
    // Messages for the player about copies kept aside; the meta screen shows and clears them.
    std::vector<std::string> notices;
    // This device's name in the profile's line of history.
    const std::string& deviceId() const { return deviceId_; }

    // Deletes the profile everywhere and restarts the game at its first scene.
    void ResetPlayerProfile();
    // What the reset asks of the rest of the game, in this order.
    std::function<void()> deleteOnlineAccount;
    std::function<void()> autoLogin;
    std::function<void()> destroyTutorial;
    std::function<void()> restartAtFirstScene;

    void OnUpdateProfile();

    // The platform games account's user name when signed in, else the profile's own name.
    std::string CurrentName() const;
    std::function<std::string()> platformUserName;

    // Logs the stored local text, or "No data".
    void ReadSavedData() const;

    // Copies made of unreadable stored texts, for the player's support and for tests.
    const std::vector<std::filesystem::path>& keptAside() const { return keptAside_; }

    // A copy's place in the profile's line of history.
    struct Point {
        std::string device;
        int64_t counter = 0;
        bool operator==(const Point&) const = default;
    };

private:
    std::optional<Save> ReadLocal();
    // `routine`: an older copy set aside in the ordinary course of syncing (logged as information,
    // not as an error). Of each kind (tag) only the newest kKeptAsidePerKind copies stay.
    std::filesystem::path KeepAside(const std::string& text, const std::string& what,
                                    const std::string& tag = "broken", const std::string& ext = ".txt",
                                    bool routine = false);
    // Decides between the cloud's copy and the device's (see the top of this file).
    void Reconcile(std::shared_ptr<Save> cloud, const Save* local);
    void TakeCloud(std::shared_ptr<Save> cloud);
    void KeepLocal(const Save& local);
    void Conflict(std::shared_ptr<Save> cloud, const Save& local);
    void HandIn();
    static Point PointOf(const Save& s) { return {s.saveDevice, s.saveCounter}; }

    std::optional<engine::PreferencesStore> store_;
    ICloudProfile* cloud_ = nullptr;
    engine::Subscription cloudUpdate_;
    bool loaded_ = false;
    std::vector<std::filesystem::path> keptAside_;
    std::string deviceId_;
    std::optional<Point> synced_;  // the copy the device and the cloud both held last
    std::string lastContent_;      // what the last write held, apart from its time and place
    bool storeDirty_ = false;      // the device id or the sync point changed since the last write
    std::string lastSaveError_;
    std::string refusal_;
    std::shared_ptr<Save> handedIn_;   // the copy the cloud side was given last
    std::optional<Point> asideCloud_;  // the older cloud copy last kept aside
    int writeHolds_ = 0;
};

// The sound settings: the mixer's two volumes follow the profile's sliders.
class SoundSettings {
public:
    // The floor for a slider at 0, where 20 x log10 would be minus infinity: the mixer's silence.
    static constexpr float kSilenceDb = -80;
    static float ToDecibels(float slider);

    // Applies the profile's settings and follows every cloud reload (none: the defaults).
    explicit SoundSettings(SaveManager* profile);
    void Apply();
    void SetSound(float slider);
    void SetMusic(float slider);

    float sfxVol = 0;    // decibels
    float musicVol = 0;  // decibels
    float soundSlider = 0.5f, musicSlider = 0.5f;

private:
    SaveManager* profile_;
    engine::Subscription update_;
};

}  // namespace qb
