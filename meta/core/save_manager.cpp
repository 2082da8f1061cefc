#include "meta/core/save_manager.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace qb {

thread_local SaveManager* SaveManager::Instance = nullptr;

void SaveManager::OpenStore(const std::filesystem::path& file) {
    store_.emplace(file);
    std::string error;
    if (store_->Load(&error)) return;
    // The whole store is unreadable. Keep it before the next save replaces the file.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    KeepAside(text.str(), "preferences file");
}

void SaveManager::Init() {
    if (!cloud_) return;
    cloud_->RegisterSave();
    cloudUpdate_ = cloud_->OnUpdate.Subscribe([this] { OnUpdateProfile(); });
}

bool SaveManager::LoadReady() const {
    if (!cloud_) return true;
    auto s = cloud_->SyncStatus();
    if (s == ICloudProfile::Status::Idle && cloudUnreachable && cloudUnreachable()) return true;
    return s == ICloudProfile::Status::SuccessSync || s == ICloudProfile::Status::ErrorSync;
}

std::filesystem::path SaveManager::KeepAside(const std::string& text, const std::string& what) {
    std::filesystem::path base = store_->file();
    std::filesystem::path aside;
    for (int n = 1;; ++n) {
        aside = base;
        aside += ".broken-" + std::to_string(n) + ".txt";
        if (!std::filesystem::exists(aside)) break;
    }
    std::ofstream out(aside, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        engine::log::Error("The stored " + what + " cannot be read and could not be copied to " +
                           aside.string());
        return {};
    }
    keptAside_.push_back(aside);
    engine::log::Error("The stored " + what + " cannot be read; kept it aside as " + aside.string());
    return aside;
}

std::optional<Save> SaveManager::ReadLocal() {
    if (!store_ || !store_->HasKey(LocalSavePrefKey)) return std::nullopt;
    std::string text = store_->GetString(LocalSavePrefKey, "");
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // Treated as absent, so the meta start completes with a new profile; the text is kept.
        KeepAside(text, "profile");
        return std::nullopt;
    }
    std::vector<std::string> faults;
    Save local = SaveFromJson(parsed, &faults);
    if (!faults.empty()) {
        std::string list;
        for (const auto& f : faults) list += (list.empty() ? "" : "; ") + f;
        engine::log::Warn("The stored profile has values of the wrong kind (" + list +
                          "); they start from their initial values");
        KeepAside(text, "profile's original text");
    }
    return local;
}

void SaveManager::AdoptCloud(std::shared_ptr<Save> cloud, const std::optional<Save>& local) {
    if (!cloud) return;
    if (cloud->isNewby && local && !local->isNewby) {
        // A new online account has an empty cloud store. The profile on this device is the
        // player's progress: keep it and let the next save upload it.
        engine::log::Info("The cloud holds no profile yet; keeping the one on this device");
        save = std::make_shared<Save>(*local);
        cloud_->SetSave(save);
        return;
    }
    save = std::move(cloud);
}

void SaveManager::CompleteLoad() {
    std::optional<Save> local = ReadLocal();
    if (cloud_ && cloud_->SyncStatus() == ICloudProfile::Status::SuccessSync) {
        AdoptCloud(cloud_->GetSave(), local);
    } else if (local) {
        save = std::make_shared<Save>(std::move(*local));
    } else {
        save->isNewby = true;
    }
    // The cloud's full save must upload the record in use, never its own stale object.
    if (cloud_) cloud_->SetSave(save);
    loaded_ = true;
}

bool SaveManager::SaveData() {
    if (!loaded_) {
        // Writing now would replace a stored profile nobody has read yet.
        if (store_ || cloud_) engine::log::Warn("Profile save skipped: the profile has not been loaded yet");
        return false;
    }
    bool ok = true;
    if (store_) {
        store_->SetString(LocalSavePrefKey, SaveToJson(*save).dump());
        std::string error;
        if (!store_->Save(&error)) {
            engine::log::Error("Profile save failed: " + error);
            ok = false;
        }
    }
    if (cloud_) {
        cloud_->SetSave(save);
        cloud_->SaveAll();
    }
    return ok;
}

void SaveManager::ResetPlayerProfile() {
    if (store_) {
        store_->DeleteKey(LocalSavePrefKey);
        std::string error;
        if (!store_->Save(&error)) engine::log::Error("Profile delete failed: " + error);
    }
    save = std::make_shared<Save>();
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
    std::optional<Save> current;
    if (loaded_) current = *save;
    AdoptCloud(cloud_->GetSave(), current);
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

SoundSettings::SoundSettings() {
    if (auto* sm = SaveManager::Instance) update_ = sm->OnUpdate.Subscribe([this] { Apply(); });
    Apply();
}

void SoundSettings::Apply() {
    auto* sm = SaveManager::Instance;
    if (!sm) return;
    soundSlider = sm->save->settingsData.soundSliderValue;
    musicSlider = sm->save->settingsData.musicSliderValue;
    sfxVol = ToDecibels(soundSlider);
    musicVol = ToDecibels(musicSlider);
}

void SoundSettings::SetSound(float slider) {
    soundSlider = slider;
    sfxVol = ToDecibels(slider);
    if (auto* sm = SaveManager::Instance) sm->save->settingsData.soundSliderValue = slider;
}

void SoundSettings::SetMusic(float slider) {
    musicSlider = slider;
    musicVol = ToDecibels(slider);
    if (auto* sm = SaveManager::Instance) sm->save->settingsData.musicSliderValue = slider;
}

}  // namespace qb
