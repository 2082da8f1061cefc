// The return notifications' records: one per kind (title, text, priority) and the notification
// channel each is posted on. Loaded and checked like every other record.
//
//   Notifications/DayOneReturnNotification.json   {"Id", "Title", "Priority", "Description", "Group"}
//   Notifications/Groups/<Name>.json               {"Id", "Name", "Description", "PopUp", ...}
//
// A notification names its channel by the channel record's asset path in "Group".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

inline constexpr const char* kDayOneReturnNotificationPath = "Notifications/DayOneReturnNotification";
inline constexpr const char* kDayThreeReturnNotificationPath = "Notifications/DayThreeReturnNotification";
inline constexpr const char* kDaySevenReturnNotificationPath = "Notifications/DaySevenReturnNotification";

// One notification channel.
struct GameNotificationGroupConfig {
    std::string Id;
    std::string Name;
    std::string Description;
    bool PopUp = false;
    bool Vibration = false;
    bool Light = false;
    bool Sound = false;
    bool VisibilityOnLockScreen = false;
};

struct GameNotificationConfig {
    std::string Id;
    std::string Title;
    int Priority = 0;
    std::string Description;  // the notification's text
    std::string GroupPath;    // the asset of its channel
    GameNotificationGroupConfig Group;
};

// Reads a notification record (without its channel) or a channel record; faults go to `errors`
// under `file`, and nothing is returned for a record with a fault.
std::optional<GameNotificationConfig> ReadGameNotificationConfig(const nlohmann::json& value,
                                                                 const std::string& file, DataErrors& errors);
std::optional<GameNotificationGroupConfig> ReadGameNotificationGroupConfig(const nlohmann::json& value,
                                                                           const std::string& file,
                                                                           DataErrors& errors);

// For check-data: the three notification assets and the channel assets they name.
std::vector<std::string> NotificationDataFiles(const engine::AssetProvider& assets);
void CheckNotificationData(const engine::AssetProvider& assets, DataErrors& errors);

}  // namespace qb
