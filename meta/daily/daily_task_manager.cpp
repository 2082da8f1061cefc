/*
 * Builds the day's task list and pays for finished tasks. Init lists the tasks not yet claimed and
 * feeds them the current counters; after that, counter changes arrive through UpdateTaskProgress,
 * and Claim pays and raises a counter of its own, which can complete a further task.
 */
#include "meta/daily/daily_task_manager.h"

#include <algorithm>

#include "meta/daily/daily_reward.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/resources/resources_manager.h"

namespace qb {

void DailyTaskManager::Init(const std::vector<DailyTask>& tasks, bool isNewDay,
                            const InGameStatistics& stats) {
    if (isNewDay) claimedDailyTaskRewardIds.clear();
    taskList.clear();
    for (const auto& task : tasks) {
        if (std::find(claimedDailyTaskRewardIds.begin(), claimedDailyTaskRewardIds.end(), task.uid) !=
            claimedDailyTaskRewardIds.end())
            continue;
        taskList.push_back(
            {task, 0, false, false, MakeDailyReward(task.resourceType, task.id, task.amount, collection)});
    }
    for (const auto& t : std::vector<DailyTaskProgress>(taskList))
        UpdateTaskProgress(t.task.stat, stats.Get(t.task.stat));
    IsNotificationTrigger.Invoke();
}

void DailyTaskManager::UpdateTaskProgress(InGameStat stat, int value) {
    for (auto& t : taskList) {
        if (t.task.stat != stat || t.isClaimed) continue;
        t.progress = value;
        // Completion sticks: a lower value later reduces the progress but does not clear the mark.
        if (value >= t.task.count) t.isCompleted = true;
        // Only one task per counter moves at a time. With goals 3 and 10 on one counter, the
        // second gets no progress until the first is claimed.
        return;
    }
}

ClaimResult DailyTaskManager::Claim(int uid) {
    auto it =
        std::find_if(taskList.begin(), taskList.end(), [uid](const auto& t) { return t.task.uid == uid; });
    if (it == taskList.end()) {
        // Tasks claimed before the last Init are not in the list, so their uids are looked up
        // here.
        bool claimed = std::find(claimedDailyTaskRewardIds.begin(), claimedDailyTaskRewardIds.end(), uid) !=
                       claimedDailyTaskRewardIds.end();
        return claimed ? ClaimResult::AlreadyClaimed : ClaimResult::NoReward;
    }
    if (it->isClaimed) return ClaimResult::AlreadyClaimed;
    if (!it->isCompleted) return ClaimResult::NotAvailable;
    // The task is marked first: the count below may complete another task, never this one twice.
    it->isClaimed = true;
    claimedDailyTaskRewardIds.push_back(uid);
    if (it->resource)
        if (resources) resources->Claim(*it->resource, "DailyTask");
    // This count can start a new day and rebuild taskList, so the iterator must not be used from
    // here on.
    if (statistics) statistics->IncrementParameter(InGameStat::complete_all_tasks);
    IsNotificationTrigger.Invoke();
    return ClaimResult::Claimed;
}

bool DailyTaskManager::CheckForNotification() const {
    return std::any_of(taskList.begin(), taskList.end(),
                       [](const auto& t) { return t.isCompleted && !t.isClaimed; });
}

bool DailyTaskManager::CheckIfAllClaimed() const {
    return std::all_of(taskList.begin(), taskList.end(), [](const auto& t) { return t.isClaimed; });
}

// The pointer is valid only until Init rebuilds the list.
const DailyTaskProgress* DailyTaskManager::Find(int uid) const {
    for (const auto& t : taskList)
        if (t.task.uid == uid) return &t;
    return nullptr;
}

}  // namespace qb
