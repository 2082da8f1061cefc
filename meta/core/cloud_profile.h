// The cloud copy of the profile as the save manager needs it: the reload's status, the cloud's
// own record, handing in the record in use, and the full save. The online services implement it
// (game/cloud_profile_online.h); OfflineCloudProfile stands for a game with no services, whose reload
// can only fail, so the local copy is used.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "meta/core/save.h"

namespace qb {

class ICloudProfile {
public:
    enum class Status { Idle = 0, AwaitSync = 1, SuccessSync = 2, ErrorSync = 3 };

    virtual ~ICloudProfile() = default;
    virtual Status SyncStatus() const = 0;
    // Registers the profile record with the cloud store (once, at start-up).
    virtual void RegisterSave() = 0;
    // The cloud side's record (the one a successful reload filled), or null.
    virtual std::shared_ptr<Save> GetSave() const = 0;
    // Makes `save` the record the next full save uploads.
    virtual void SetSave(std::shared_ptr<Save> save) = 0;
    // Starts uploading every registered record; failures are logged by the cloud side.
    virtual void SaveAll() = 0;
    // An upload is on its way or waiting for one (the exit waits for it, a bounded time).
    virtual bool Busy() const { return false; }
    // The record handed in last has not reached the cloud yet (a failed upload): the next save
    // sends it again even when the profile did not change.
    virtual bool Unsent() const { return false; }
    // What the last reload read of the profile it could still use, beyond the record itself: the
    // faults of the stored text (empty: clean) and the text as stored.
    virtual std::vector<std::string> LoadFaults() const { return {}; }
    virtual std::string LoadedText() const { return {}; }

    // Raised after a reload replaced the cloud side's record.
    engine::Event<> OnUpdate;
    // A cloud copy that cannot be read at all: its text and why. The reload counts as failed.
    std::function<void(const std::string& text, const std::string& reason)> onRejected;
    // A profile reached the cloud: the record as sent.
    std::function<void(const Save& sent)> onUploaded;
};

class OfflineCloudProfile : public ICloudProfile {
public:
    Status SyncStatus() const override { return Status::ErrorSync; }
    void RegisterSave() override {}
    std::shared_ptr<Save> GetSave() const override { return save_; }
    void SetSave(std::shared_ptr<Save> save) override { save_ = std::move(save); }
    void SaveAll() override {}

private:
    std::shared_ptr<Save> save_;
};

}  // namespace qb
