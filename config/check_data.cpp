/*
 * Checks a data folder by running a list of validators over it and printing what they find. Each
 * validator pairs a function that names its files with one that loads them and adds faults to a
 * shared DataErrors. The named files are also gathered in one set, which is then compared with the
 * JSON files on disk, so a file that no validator names becomes a fault too. The result is 0 when
 * no fault was added and 1 otherwise.
 */
#include "config/check_data.h"

#include <set>
#include <system_error>

#include "config/battle_data.h"
#include "config/battle_data_loader.h"
#include "config/daily_options.h"
#include "config/economy_personas.h"
#include "config/json_reader.h"
#include "config/meta_data.h"
#include "config/notification_data.h"
#include "config/presentation_data.h"
#include "config/sound_data.h"
#include "config/tutorial_data.h"
#include "engine/assets.h"

namespace qb {

namespace {

// A sound's variant names a template or a tag of the battle, or a side: the battle's own data says
// which are real, so a misspelt projectile cannot go quietly unheard.
void CheckSoundData(const engine::AssetProvider& assets, DataErrors& errors) {
    // Kept apart from the caller's errors, so that a battle fault is not listed a second time
    // under the sound check.
    DataErrors battleErrors;  // the battle's own validator reports those
    std::set<std::string> variants = {"Unit", "Tower", "Gates"};
    for (int i = 0; i < EnumNames<Team>::count; ++i) variants.insert(std::string(EnumNames<Team>::names[i]));
    if (auto battle = LoadBattleData(assets, battleErrors)) {
        for (const auto& [name, t] : battle->templates.templates) variants.insert(name);
        // The set holds the three fixed tags, "red" and "blue", and the name of each battle
        // template.
        LoadSoundData(assets, errors, &variants);
    } else {
        // A battle that failed to load gives no template names, so the variants go unchecked here
        // rather than each being reported as unknown.
        LoadSoundData(assets, errors);
    }
}

}  // namespace

// The loaders' results are dropped; only the errors they add count. The tutorial check captures
// the span, not the names behind it, so the caller's array must outlive the returned list.
std::vector<DataValidator> StandardValidators(std::span<const std::string_view> metaScreens) {
    return {
        {"battle", [](const engine::AssetProvider& assets) { return BattleDataFiles(assets); },
         [](const engine::AssetProvider& assets, DataErrors& errors) { LoadBattleData(assets, errors); }},
        {"meta", [](const engine::AssetProvider&) { return MetaDataFiles(); },
         [](const engine::AssetProvider& assets, DataErrors& errors) { LoadMetaData(assets, errors); }},
        {"daily", [](const engine::AssetProvider&) { return DailyDataFiles(); },
         [](const engine::AssetProvider& assets, DataErrors& errors) { LoadDailyData(assets, errors); }},
        {"tutorial", [](const engine::AssetProvider&) { return TutorialDataFiles(); },
         [metaScreens](const engine::AssetProvider& assets, DataErrors& errors) {
             LoadTutorialData(assets, errors, metaScreens);
         }},
        {"presentation", [](const engine::AssetProvider&) { return PresentationDataFiles(); },
         [](const engine::AssetProvider& assets, DataErrors& errors) {
             LoadPresentationData(assets, errors);
         }},
        {"sound", [](const engine::AssetProvider&) { return SoundDataFiles(); },
         [](const engine::AssetProvider& assets, DataErrors& errors) { CheckSoundData(assets, errors); }},
        {"economy", [](const engine::AssetProvider&) { return EconomyDataFiles(); },
         [](const engine::AssetProvider& assets, DataErrors& errors) { LoadPersonas(assets, errors); }},
        {"notifications", [](const engine::AssetProvider& assets) { return NotificationDataFiles(assets); },
         [](const engine::AssetProvider& assets, DataErrors& errors) {
             CheckNotificationData(assets, errors);
         }},
    };
}

int RunCheckData(const std::filesystem::path& dataDir, std::ostream& out,
                 std::span<const std::string_view> metaScreens) {
    return RunCheckData(dataDir, out, StandardValidators(metaScreens));
}

int RunCheckData(const std::filesystem::path& dataDir, std::ostream& out,
                 const std::vector<DataValidator>& validators) {
    // With an error code, a missing or unreadable path gives false here instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(dataDir, ec)) {
        out << dataDir.string() << ": " << kWholeFileKey << ": no such data folder\n";
        return 1;
    }
    engine::AssetProvider assets(dataDir);
    DataErrors errors;
    // A set, since two validators may name the same file.
    std::set<std::string> claimed;
    for (const auto& validator : validators) {
        for (const auto& path : validator.files(assets)) claimed.insert(DataFileName(path));
        validator.check(assets, errors);
    }

    size_t present = 0;
    std::vector<std::string> unclaimed;
    for (auto it = std::filesystem::recursive_directory_iterator(dataDir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        // Relative to the data folder and with forward slashes on every platform, to compare equal
        // to the names from DataFileName.
        std::string file = std::filesystem::relative(it->path(), dataDir).generic_string();
        if (claimed.count(file))
            ++present;
        else
            unclaimed.push_back(file);
    }
    // Directory iteration has no specified order; sorting keeps the report the same from run to
    // run.
    std::sort(unclaimed.begin(), unclaimed.end());
    for (const auto& file : unclaimed)
        errors.Add(file, kWholeFileKey,
                   "nothing reads this file (a misspelt name, or a record without a checker)");

    if (errors.empty()) {
        out << "check-data: " << present << " files OK\n";
        return 0;
    }
    for (const auto& e : errors.all()) out << e.ToString() << "\n";
    return 1;
}

}  // namespace qb
