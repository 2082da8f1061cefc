// A button that grants its authored reward the first time it is pressed, once per profile (the
// social page's button of the feedback popup). Its gift icon shows while the reward is there to
// take. The claimed kinds live in the profile (`claimedButtonsRewards`).
//
//   ButtonWithReward button(resources, options);
//   button.Init(ButtonWithRewardType::facebook);
//   if (button.gift) ...; button.GetRewardByClick();
#pragma once

#include <memory>
#include <string>

#include "config/meta_ui_options.h"
#include "engine/event.h"
#include "meta/core/save.h"
#include "meta/resources/resources.h"

namespace qb {

class ResourcesManager;

const char* ButtonRewardName(ButtonWithRewardType type);

class ButtonWithReward {
public:
    ButtonWithReward(ResourcesManager& resources, const MetaUiOptions& options)
        : resources_(resources), options_(options) {}

    // Finds the first authored reward of the kind; the gift shows when there is one and it was
    // not claimed yet.
    void Init(ButtonWithRewardType type);
    // Grants the reward once: nothing when claimed already or when there is none. True when it
    // granted something.
    bool GetRewardByClick();
    void SetGiftIcon(bool isActive) { gift = isActive; }
    bool Claimed() const;

    ButtonWithRewardType type() const { return type_; }
    bool gift = false;
    std::shared_ptr<IResource> resource;

private:
    ResourcesManager& resources_;
    const MetaUiOptions& options_;
    ButtonWithRewardType type_ = ButtonWithRewardType::facebook;
};

}  // namespace qb
