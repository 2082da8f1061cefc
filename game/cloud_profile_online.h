// The profile's cloud side and the rating's leaderboard through the online services.
#pragma once

#include <memory>
#include <string>

#include "meta/core/cloud_profile.h"
#include "meta/rating/rating_manager.h"
#include "online/game_services.h"

namespace qb {

class OnlineCloudProfile : public ICloudProfile {
public:
    explicit OnlineCloudProfile(online::ProfileCloudSave& cloud);
    Status SyncStatus() const override { return Status(int(cloud_.SyncStatus())); }
    // The profile is read leniently, with its faults and its text kept for the owner to judge.
    void RegisterSave() override;
    std::shared_ptr<Save> GetSave() const override { return cloud_.Get<Save>(); }
    // Once the owner hands in its own record, what the reload read is no longer the record here.
    void SetSave(std::shared_ptr<Save> save) override {
        faults_.clear();
        text_.clear();
        cloud_.SetData<Save>(std::move(save));
    }
    void SaveAll() override { (void)cloud_.SaveAllAsync(); }
    bool Busy() const override { return cloud_.Busy(); }
    bool Unsent() const override { return cloud_.Unsent(); }
    std::vector<std::string> LoadFaults() const override { return faults_; }
    std::string LoadedText() const override { return text_; }

private:
    online::ProfileCloudSave& cloud_;
    engine::Subscription update_, rejected_, uploaded_;
    std::vector<std::string> faults_;
    std::string text_;
};

class OnlineLeaderboard : public ILeaderboard {
public:
    explicit OnlineLeaderboard(online::LeaderboardService& leaderboards) : leaderboards_(leaderboards) {}
    void SubmitRating(const std::string& displayName, int rating) override;

private:
    online::LeaderboardService& leaderboards_;
    // The name the service was last told, so that a rating change sends the name only when the
    // player's name is new to it (shared with the call in flight).
    std::shared_ptr<std::string> named_ = std::make_shared<std::string>();
};

}  // namespace qb
