#include "meta/core/save_manager.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#include "engine/log.h"

namespace qb {

namespace {

constexpr const char* kDeviceIdKey = "DeviceId";
constexpr const char* kSyncedKey = "SaveCloudBase";

std::string NewDeviceId() {
    std::random_device rd;
    std::string id;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        unsigned v = rd();
        id += hex[v & 15];
        id += hex[(v >> 4) & 15];
    }
    return id;
}

// What a write holds apart from when and where it was made: two records with the same content
// need no new write.
std::string Content(const Save& s) {
    auto j = SaveToJson(s);
    j.erase("timestamp");
    j.erase("buildingsTimestamp");
    j.erase("saveCounter");
    j.erase("saveDevice");
    return j.dump();
}

std::string Describe(const Save& s) {
    return std::to_string(s.fightCount) + " fights, rating " + std::to_string(s.rating) + ", gold " +
           std::to_string(s.currency_soft_core);
}

// The copy with more progress: more fights, then the finished tutorial, the rating, the longer
// line of history and the later save.
bool MoreProgress(const Save& a, const Save& b) {
    auto key = [](const Save& s) {
        return std::tuple(s.fightCount, s.isTutorialCompleted, s.rating, s.saveCounter, s.timestamp);
    };
    return key(a) > key(b);
}

bool HoldsProfile(const Save& s) {
    return !s.isNewby || HasProgress(s);
}

void LogFaults(const std::string& what, const std::vector<std::string>& faults) {
    for (const auto& f : faults)
        engine::log::Warn("The " + what + " has a value it cannot use as it is: " + f);
}

}  // namespace

void SaveManager::OpenStore(const std::filesystem::path& file) {
    store_.emplace(file);
    std::string error;
    if (!store_->Load(&error)) {
        if (store_->Unreadable()) {
            // Whatever it holds, it is not ours to replace: nothing is written over it.
            refusal_ = "The profile file " + file.string() + " cannot be read (" + error +
                       "); it is left as it is. Fix it or move it away, then start again.";
            store_->RefuseWrites(refusal_);
            engine::log::Error(refusal_);
            return;
        }
        // The whole store does not parse. Keep it before the next save replaces the file.
        if (KeepAside(store_->rawText(), "preferences file").empty()) {
            refusal_ = "The profile file " + file.string() +
                       " cannot be read and could not be copied aside; it is left as it is.";
            store_->RefuseWrites(refusal_);
            return;
        }
    }
    deviceId_ = store_->GetString(kDeviceIdKey);
    if (deviceId_.empty()) {
        deviceId_ = NewDeviceId();
        storeDirty_ = true;
    }
    auto synced = store_->RawValue(kSyncedKey);
    if (synced.is_object() && synced.value("device", nlohmann::json()).is_string() &&
        synced.value("counter", nlohmann::json()).is_number_integer())
        synced_ = Point{synced["device"].get<std::string>(), synced["counter"].get<int64_t>()};
}

void SaveManager::Init() {
    if (deviceId_.empty()) deviceId_ = NewDeviceId();
    if (!cloud_) return;
    cloud_->RegisterSave();
    cloudUpdate_ = cloud_->OnUpdate.Subscribe([this] { OnUpdateProfile(); });
    cloud_->onRejected = [this](const std::string& text, const std::string& reason) {
        auto aside = KeepAside(text, "cloud profile (" + reason + ")", "cloud-broken");
        if (!aside.empty())
            notices.push_back("The cloud copy of your progress could not be read. It is saved in " +
                              aside.string() + "; the progress on this device is kept.");
    };
    cloud_->onUploaded = [this](const Save& sent) {
        if (synced_ && *synced_ == PointOf(sent)) return;
        synced_ = PointOf(sent);
        storeDirty_ = true;
    };
}

bool SaveManager::LoadReady() const {
    if (!cloud_) return true;
    auto s = cloud_->SyncStatus();
    if (s == ICloudProfile::Status::Idle && cloudUnreachable && cloudUnreachable()) return true;
    return s == ICloudProfile::Status::SuccessSync || s == ICloudProfile::Status::ErrorSync;
}

std::filesystem::path SaveManager::KeepAside(const std::string& text, const std::string& what,
                                             const std::string& tag, const std::string& ext, bool routine) {
    std::filesystem::path base =
        store_ ? store_->file() : std::filesystem::temp_directory_path() / "quillbarrow-profile";
    // The copies of one kind are numbered on from the newest, so the numbers tell their age.
    const std::string prefix = base.filename().string() + "." + tag + "-";
    std::vector<std::pair<long long, std::filesystem::path>> copies;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + ext.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 12)
            continue;
        copies.emplace_back(std::stoll(digits), it->path());
    }
    std::sort(copies.begin(), copies.end());
    std::filesystem::path aside = base;
    aside += "." + tag + "-" + std::to_string(copies.empty() ? 1 : copies.back().first + 1) + ext;
    std::ofstream out(aside, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        engine::log::Error("The stored " + what + " cannot be used and could not be copied to " +
                           aside.string());
        return {};
    }
    keptAside_.push_back(aside);
    if (routine)
        engine::log::Info("The stored " + what + " is kept aside as " + aside.string());
    else
        engine::log::Error("The stored " + what + " cannot be used as it is; kept it aside as " +
                           aside.string());
    // Only the newest few of each kind stay: a profile folder must not fill up with them.
    for (size_t i = 0; i + (kKeptAsidePerKind - 1) < copies.size(); ++i) {
        std::filesystem::remove(copies[i].second, ec);
        std::erase(keptAside_, copies[i].second);
    }
    return aside;
}

std::optional<Save> SaveManager::ReadLocal() {
    if (!store_ || !store_->HasKey(LocalSavePrefKey)) return std::nullopt;
    nlohmann::json raw = store_->RawValue(LocalSavePrefKey);
    nlohmann::json parsed;
    std::string text;
    if (raw.is_string()) {
        text = raw.get<std::string>();
        parsed = nlohmann::json::parse(text, nullptr, false);
    } else {
        // Not the text it should be. The file as it is holds the original: keep all of it, and
        // read the value when it is the record itself.
        text = store_->rawText();
        parsed = raw;
        engine::log::Warn("The stored profile (\"Save\") is not a text");
    }
    if (parsed.is_discarded() || !parsed.is_object()) {
        // Treated as absent, so the meta start completes with a new profile; the text is kept.
        if (KeepAside(text, "profile").empty())
            store_->RefuseWrites("the stored profile could not be copied aside; it is not replaced");
        return std::nullopt;
    }
    std::vector<std::string> faults;
    if (!raw.is_string()) faults.push_back("Save: expected a text");
    Save local = SaveFromJson(parsed, &faults);
    if (!faults.empty()) {
        LogFaults("stored profile", faults);
        if (KeepAside(text, "profile's original text").empty())
            store_->RefuseWrites("the stored profile could not be copied aside; it is not replaced");
        lastContent_.clear();  // the record in use is not the stored text: write it
    } else {
        lastContent_ = Content(local);
    }
    return local;
}

void SaveManager::HandIn() {
    // The cloud's full save must upload the record in use, never its own stale object.
    if (!cloud_) return;
    handedIn_ = std::make_shared<Save>(*save);
    cloud_->SetSave(handedIn_);
}

void SaveManager::TakeCloud(std::shared_ptr<Save> cloud) {
    save = std::move(cloud);
    synced_ = PointOf(*save);
    storeDirty_ = true;
    lastContent_.clear();  // the device's copy becomes this one at the next write
}

void SaveManager::KeepLocal(const Save& local) {
    // The record in use stays the same object when it is the one kept.
    if (!save || &local != save.get()) save = std::make_shared<Save>(local);
    HandIn();
}

void SaveManager::Conflict(std::shared_ptr<Save> cloud, const Save& local) {
    bool cloudWins = MoreProgress(*cloud, local);
    const Save& kept = cloudWins ? *cloud : local;
    const Save& other = cloudWins ? local : *cloud;
    std::string otherText =
        !cloudWins && !cloud_->LoadedText().empty() ? cloud_->LoadedText() : SaveToJson(other).dump();
    auto aside = KeepAside(otherText, cloudWins ? "profile on this device" : "cloud profile",
                           cloudWins ? "device-copy" : "cloud-copy", ".json");
    if (aside.empty() && cloudWins) {
        // The device's copy could not be put aside: it stays the one in use rather than be lost.
        KeepLocal(local);
        return;
    }
    std::string message = "Progress on this device (" + Describe(local) + ") and in the cloud (" +
                          Describe(*cloud) + ") went separate ways. Kept the " +
                          (cloudWins ? "cloud's" : "device's") + " (" + Describe(kept) +
                          "); the other is saved in " + aside.string() + ".";
    engine::log::Warn(message);
    notices.push_back(message);
    if (cloudWins)
        TakeCloud(std::move(cloud));
    else
        KeepLocal(local);
}

void SaveManager::Reconcile(std::shared_ptr<Save> cloud, const Save* local) {
    const bool localHolds = local && HoldsProfile(*local);
    const bool cloudHolds = cloud && HoldsProfile(*cloud);
    const auto faults = cloud_->LoadFaults();
    if (cloudHolds && !faults.empty()) {
        LogFaults("cloud profile", faults);
        auto aside = KeepAside(cloud_->LoadedText(), "cloud profile", "cloud-broken");
        if (localHolds) {
            engine::log::Warn(
                "Keeping the profile on this device over the cloud copy it cannot use as it is");
            notices.push_back("The cloud copy of your progress is damaged. It is saved in " + aside.string() +
                              "; the progress on this device is kept.");
            KeepLocal(*local);
            return;
        }
        TakeCloud(std::move(cloud));
        return;
    }
    if (!cloudHolds) {
        if (localHolds) {
            // A new online account has an empty cloud store. The profile on this device is the
            // player's progress: keep it and let the next save upload it.
            engine::log::Info("The cloud holds no profile yet; keeping the one on this device");
            KeepLocal(*local);
        } else if (cloud) {
            save = std::move(cloud);
        }
        return;
    }
    if (!localHolds) {
        TakeCloud(std::move(cloud));
        return;
    }
    if (Content(*cloud) == Content(*local)) {
        KeepLocal(*local);
        synced_ = PointOf(*cloud);
        storeDirty_ = true;
        return;
    }
    auto keepOlderCloudAside = [&] {
        // Kept aside once: a later sign-in that finds the same older copy adds nothing.
        std::filesystem::path aside;
        if (asideCloud_ != PointOf(*cloud)) {
            aside = KeepAside(cloud_->LoadedText().empty() ? SaveToJson(*cloud).dump() : cloud_->LoadedText(),
                              "older cloud profile", "cloud-copy", ".json", true);
            asideCloud_ = PointOf(*cloud);
        }
        engine::log::Info("The cloud copy (" + Describe(*cloud) +
                          ") is older than the profile on this device (" + Describe(*local) +
                          "); keeping the device's and uploading it" +
                          (aside.empty() ? std::string() : "; the cloud copy is kept as " + aside.string()));
        KeepLocal(*local);
    };
    if (!cloud->saveDevice.empty() && cloud->saveDevice == local->saveDevice) {
        // One line of history made on one device: the longer one holds all of the shorter. Two
        // different copies at the same point were changed outside the game: a conflict.
        if (cloud->saveCounter == local->saveCounter) {
            Conflict(std::move(cloud), *local);
        } else if (cloud->saveCounter < local->saveCounter) {
            keepOlderCloudAside();
        } else {
            // Most likely an older state of the same line; kept aside all the same, since a
            // copied profile folder makes two lines with one name.
            auto aside = KeepAside(SaveToJson(*local).dump(), "older profile on this device", "device-copy",
                                   ".json", true);
            engine::log::Info(
                "The cloud copy (" + Describe(*cloud) + ") is newer than the profile on this device (" +
                Describe(*local) + "); taking it" +
                (aside.empty() ? std::string() : "; the device's copy is kept as " + aside.string()));
            TakeCloud(std::move(cloud));
        }
        return;
    }
    if (synced_ && PointOf(*cloud) == *synced_) {
        keepOlderCloudAside();  // the cloud did not move since both held it
        return;
    }
    if (synced_ && PointOf(*local) == *synced_) {
        engine::log::Info(
            "The profile on this device did not change since the cloud copy it came from; taking the "
            "cloud's (" +
            Describe(*cloud) + ")");
        TakeCloud(std::move(cloud));
        return;
    }
    Conflict(std::move(cloud), *local);
}

void SaveManager::CompleteLoad() {
    std::optional<Save> local = ReadLocal();
    if (cloud_ && cloud_->SyncStatus() == ICloudProfile::Status::SuccessSync) {
        Reconcile(cloud_->GetSave(), local ? &*local : nullptr);
    } else {
        if (local)
            save = std::make_shared<Save>(std::move(*local));
        else
            save->isNewby = true;
        HandIn();
    }
    loaded_ = true;
}

bool SaveManager::SaveData(bool force) {
    if (writeHolds_ > 0) return true;  // the holder writes the whole change when it is done
    if (!loaded_) {
        // Writing now would replace a stored profile nobody has read yet.
        if (store_ || cloud_) engine::log::Warn("Profile save skipped: the profile has not been loaded yet");
        return false;
    }
    std::string content = Content(*save);
    const bool changed = force || content != lastContent_;
    if (!changed && !storeDirty_ && lastSaveError_.empty()) {
        // Nothing new; only an upload that did not get through is tried again.
        if (cloud_ && cloud_->Unsent() && !cloud_->Busy()) cloud_->SaveAll();
        return true;
    }
    if (changed) {
        ++save->saveCounter;
        save->saveDevice = deviceId_;
    }
    bool ok = true;
    if (store_) {
        store_->SetString(LocalSavePrefKey, SaveToJson(*save).dump());
        store_->SetString(kDeviceIdKey, deviceId_);
        std::string error;
        store_->SetRaw(kSyncedKey,
                       synced_ ? nlohmann::json{{"device", synced_->device}, {"counter", synced_->counter}}
                               : nlohmann::json());
        if (!store_->Save(&error)) {
            engine::log::Error("Profile save failed: " + error);
            lastSaveError_ = error;
            ok = false;
        }
    }
    if (ok) {
        lastContent_ = content;
        storeDirty_ = false;
        lastSaveError_.clear();
    }
    if (cloud_ && (changed || cloud_->Unsent())) {
        HandIn();
        cloud_->SaveAll();
    }
    return ok;
}

void SaveManager::ResetPlayerProfile() {
    if (store_) {
        store_->DeleteKey(LocalSavePrefKey);
        store_->DeleteKey(kSyncedKey);
        std::string error;
        if (!store_->Save(&error)) engine::log::Error("Profile delete failed: " + error);
    }
    save = std::make_shared<Save>();
    synced_.reset();
    lastContent_.clear();
    if (cloud_) cloud_->SetSave(save);
    if (deleteOnlineAccount) deleteOnlineAccount();
    if (autoLogin) autoLogin();
    if (destroyTutorial) destroyTutorial();
    // The next load starts from nothing, as on a new device.
    loaded_ = false;
    if (restartAtFirstScene) restartAtFirstScene();
}

void SaveManager::OnUpdateProfile() {
    if (!cloud_) return;
    // Before the load, the load itself decides between the copies.
    if (loaded_) {
        auto cloud = cloud_->GetSave();
        if (cloud_->SyncStatus() != ICloudProfile::Status::SuccessSync)
            HandIn();
        else if (cloud && cloud != handedIn_)  // else nothing new came: the cloud side holds our copy
            Reconcile(std::move(cloud), save.get());
    }
    OnUpdate.Invoke();
}

std::string SaveManager::CurrentName() const {
    if (platformUserName) {
        std::string name = platformUserName();
        if (!name.empty()) return name;
    }
    return save->Name;
}

void SaveManager::ReadSavedData() const {
    if (store_ && store_->HasKey(LocalSavePrefKey))
        engine::log::Info(store_->GetString(LocalSavePrefKey));
    else
        engine::log::Info("No data");
}

float SoundSettings::ToDecibels(float slider) {
    if (slider <= 0) return kSilenceDb;
    return std::max(kSilenceDb, 20 * std::log10(slider));
}

SoundSettings::SoundSettings(SaveManager* profile) : profile_(profile) {
    if (auto* sm = profile_) update_ = sm->OnUpdate.Subscribe([this] { Apply(); });
    Apply();
}

void SoundSettings::Apply() {
    auto* sm = profile_;
    if (!sm) return;
    soundSlider = sm->save->settingsData.soundSliderValue;
    musicSlider = sm->save->settingsData.musicSliderValue;
    sfxVol = ToDecibels(soundSlider);
    musicVol = ToDecibels(musicSlider);
}

void SoundSettings::SetSound(float slider) {
    soundSlider = slider;
    sfxVol = ToDecibels(slider);
    if (auto* sm = profile_) sm->save->settingsData.soundSliderValue = slider;
}

void SoundSettings::SetMusic(float slider) {
    musicSlider = slider;
    musicVol = ToDecibels(slider);
    if (auto* sm = profile_) sm->save->settingsData.musicSliderValue = slider;
}

}  // namespace qb
