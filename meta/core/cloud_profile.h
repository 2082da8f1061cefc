// The cloud copy of the profile as the save manager needs it: the reload's status, the cloud's
// own record, handing in the record in use, and the full save. The online services implement it
// (cloud_profile_online.h); OfflineCloudProfile stands for a game with no services, whose reload
// can only fail, so the local copy is used.
#pragma once

#include <memory>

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

    // Raised after a reload replaced the cloud side's record.
    engine::Event<> OnUpdate;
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
