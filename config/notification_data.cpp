/*
 * Turns notification and channel records from JSON into structs, and checks the fixed set of
 * return notifications. A notification holds only the asset path of its channel, so the check goes
 * in two steps: read the notification, then load and read the channel it names. Faults collect in
 * the caller's list, and a bad record does not stop the next one.
 */
#include "config/notification_data.h"

#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

namespace {

const char* const kNotificationPaths[] = {kDayOneReturnNotificationPath, kDayThreeReturnNotificationPath,
                                          kDaySevenReturnNotificationPath};

// Required accepts an empty string, so emptiness is tested separately and reported under the same
// key. The readers below ignore the result and rely on the recorded fault.
bool NonEmpty(ObjectReader& r, const char* key, std::string& out) {
    if (!r.Required(key, out)) return false;
    if (out.empty()) {
        r.node().errors().Add(r.node().file(), r.node().KeyPath(key), "must not be empty");
        return false;
    }
    return true;
}

}  // namespace

std::optional<GameNotificationConfig> ReadGameNotificationConfig(const nlohmann::json& value,
                                                                 const std::string& file,
                                                                 DataErrors& errors) {
    GameNotificationConfig c;
    const bool ok = ReadObjectFile(value, file, errors, [&](ObjectReader& r) {
        NonEmpty(r, "Id", c.Id);
        NonEmpty(r, "Title", c.Title);
        r.Required("Priority", c.Priority);
        NonEmpty(r, "Description", c.Description);
        NonEmpty(r, "Group", c.GroupPath);
    });
    if (!ok) return std::nullopt;
    return c;
}

std::optional<GameNotificationGroupConfig> ReadGameNotificationGroupConfig(const nlohmann::json& value,
                                                                           const std::string& file,
                                                                           DataErrors& errors) {
    GameNotificationGroupConfig g;
    const bool ok = ReadObjectFile(value, file, errors, [&](ObjectReader& r) {
        NonEmpty(r, "Id", g.Id);
        NonEmpty(r, "Name", g.Name);
        r.Required("Description", g.Description);
        r.Required("PopUp", g.PopUp);
        r.Required("Vibration", g.Vibration);
        r.Required("Light", g.Light);
        r.Required("Sound", g.Sound);
        r.Required("VisibilityOnLockScreen", g.VisibilityOnLockScreen);
    });
    if (!ok) return std::nullopt;
    return g;
}

std::vector<std::string> NotificationDataFiles(const engine::AssetProvider& assets) {
    std::vector<std::string> files;
    for (const char* path : kNotificationPaths) {
        files.push_back(path);
        // The channel a notification names counts as read, whatever its name.
        auto value = assets.Load(path);
        // The type tests come first because get<std::string> throws on any other type. A record
        // that cannot be read is passed over without a fault here, as CheckNotificationData
        // reports it.
        if (value && value->is_object() && value->contains("Group") && (*value)["Group"].is_string())
            files.push_back((*value)["Group"].get<std::string>());
    }
    return files;
}

void CheckNotificationData(const engine::AssetProvider& assets, DataErrors& errors) {
    for (const char* path : kNotificationPaths) {
        auto value = LoadJsonAsset(assets, path, errors);
        if (!value) continue;
        auto config = ReadGameNotificationConfig(*value, DataFileName(path), errors);
        // Only a valid notification gives a usable, non-empty channel path to follow.
        if (!config) continue;
        // The channel's result is dropped on purpose: just its faults matter here.
        if (auto group = LoadJsonAsset(assets, config->GroupPath, errors))
            ReadGameNotificationGroupConfig(*group, DataFileName(config->GroupPath), errors);
    }
}

}  // namespace qb
