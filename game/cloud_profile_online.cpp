/*
 * Passes the cloud save's events on to the profile's owner and sends ratings to the leaderboard.
 * The constructor subscribes; RegisterSave then adds the Save record, whose reader leaves its
 * faults and text in members that LoadFaults and LoadedText return until SetSave clears them.
 */
#include "game/cloud_profile_online.h"

namespace qb {

OnlineCloudProfile::OnlineCloudProfile(online::ProfileCloudSave& cloud) : cloud_(cloud) {
    update_ = cloud_.OnUpdate.Subscribe([this](online::ProfileCloudSave&) { OnUpdate.Invoke(); });
    rejected_ = cloud_.OnRejected.Subscribe(
        [this](const std::string& key, const std::string& text, const std::string& reason) {
            if (key == Save::kTypeFullName && onRejected) onRejected(text, reason);
        });
    uploaded_ = cloud_.OnUploaded.Subscribe([this](const std::string& key, const nlohmann::json& value) {
        if (key == Save::kTypeFullName && onUploaded) onUploaded(SaveFromJson(value));
    });
}

void OnlineCloudProfile::RegisterSave() {
    auto record = online::ProfileCloudSave::RecordOf<Save>();
    record.deserializeText = [this](const std::string& text) {
        // With exceptions off, bad JSON comes back as a discarded value, so text that does not
        // parse and a bare array like [1] end in the same error.
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            throw std::runtime_error("the stored text is not a JSON object");
        std::vector<std::string> faults;
        auto save = std::make_shared<Save>(SaveFromJson(parsed, &faults));
        faults_ = std::move(faults);
        text_ = text;
        return std::static_pointer_cast<void>(save);
    };
    cloud_.AddData(std::move(record));
}

namespace {
// The name first when the service does not hold it yet, then the score. The services log their
// own errors, so nothing is rethrown into the game.
online::Task<void> Submit(online::LeaderboardService& leaderboards, std::shared_ptr<std::string> named,
                          std::string name, int rating) {
    try {
        // The name is remembered only once the service accepts it, so a refused one is sent again
        // with the next rating; the score still follows a refusal, but not an exception.
        if (*named != name && co_await leaderboards.SetDisplayName(name)) *named = name;
        co_await leaderboards.SetScore(RatingManager::kLeaderboardName, rating);
    } catch (const std::exception&) {
    }
}
}  // namespace

void OnlineLeaderboard::SubmitRating(const std::string& displayName, int rating) {
    (void)Submit(leaderboards_, named_, displayName, rating);
}

}  // namespace qb
