// The daily tasks: each authored task watches one daily counter and can be claimed once the
// counter reaches its goal, once a day. A new day offers every task again from 0.
#pragma once

#include <memory>
#include <vector>

#include "config/daily_options.h"
#include "engine/event.h"
#include "meta/daily/season_manager.h"

namespace qb {

class IResource;
class InGameStatistics;

struct DailyTaskProgress {
    DailyTask task;
    int progress = 0;
    bool isCompleted = false;
    bool isClaimed = false;
    std::shared_ptr<IResource> resource;
};

class HeroCollectionManager;
class ResourcesManager;

class DailyTaskManager {
public:
    // Wiring (the session sets these): where rewards go, the count a claim adds, and the
    // collection that tells a new hero from cards.
    ResourcesManager* resources = nullptr;
    InGameStatistics* statistics = nullptr;
    const HeroCollectionManager* collection = nullptr;

    std::vector<DailyTaskProgress> taskList;
    std::vector<int> claimedDailyTaskRewardIds;  // uids claimed today
    engine::Event<> IsNotificationTrigger;

    // The day's tasks: every authored task not claimed today, with the counters' values. A new
    // day forgets the claims first.
    void Init(const std::vector<DailyTask>& tasks, bool isNewDay, const InGameStatistics& stats);
    // A counter changed: the first live task watching it follows.
    void UpdateTaskProgress(InGameStat stat, int value);
    // Grants the task's reward (source "DailyTask") when its goal is reached and it is not
    // claimed today; counts one `complete_all_tasks`.
    ClaimResult Claim(int uid);
    bool CheckForNotification() const;
    // Every live task claimed (also when there are none): the panel shows its waiting note.
    bool CheckIfAllClaimed() const;
    const DailyTaskProgress* Find(int uid) const;
};

}  // namespace qb
