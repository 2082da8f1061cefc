#include "meta/core/cloud_profile_online.h"

namespace qb {

OnlineCloudProfile::OnlineCloudProfile(online::ProfileCloudSave& cloud) : cloud_(cloud) {
    update_ = cloud_.OnUpdate.Subscribe([this](online::ProfileCloudSave&) { OnUpdate.Invoke(); });
}

namespace {
// The name first, then the score; a failure of the name skips the score. The services log their
// own errors, so nothing is rethrown into the game.
online::Task<void> Submit(online::LeaderboardService& leaderboards, std::string name, int rating) {
    try {
        co_await leaderboards.SetDisplayName(std::move(name));
        co_await leaderboards.SetScore(RatingManager::kLeaderboardName, rating);
    } catch (const std::exception&) {
    }
}
}  // namespace

// The task is dropped, so nothing waits for the result; Submit takes the name by value because the
// coroutine can outlive the caller's string.
void OnlineLeaderboard::SubmitRating(const std::string& displayName, int rating) {
    (void)Submit(leaderboards_, displayName, rating);
}

}  // namespace qb
