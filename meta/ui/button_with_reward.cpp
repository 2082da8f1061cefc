/*
 * Pays a button's authored reward by matching the kind's text name against the options, then lets
 * the claimed list in `resources_` decide whether it may be paid again. Init has to run before a
 * click counts: until then `resource` is null and GetRewardByClick returns false.
 */
#include "meta/ui/button_with_reward.h"

#include <algorithm>

#include "meta/resources/resources_manager.h"

namespace qb {

const char* ButtonRewardName(ButtonWithRewardType type) {
    switch (type) {
        case ButtonWithRewardType::facebook:
            return "facebook";
        case ButtonWithRewardType::rateUs:
            return "rateUs";
    }
    return "";
}

bool ButtonWithReward::Claimed() const {
    const auto& c = resources_.claimedButtonsRewards;
    return std::find(c.begin(), c.end(), type_) != c.end();
}

void ButtonWithReward::Init(ButtonWithRewardType type) {
    type_ = type;
    resource.reset();
    for (const auto& r : options_.buttonsList)
        if (r.type == ButtonRewardName(type)) {
            resource = ResourcesManager::InitResource(r.resourceType, r.id, r.amount);
            break;
        }
    SetGiftIcon(resource && !Claimed());
}

bool ButtonWithReward::GetRewardByClick() {
    if (!resource || Claimed()) return false;
    resources_.Claim(*resource, ButtonRewardName(type_));
    // Recorded before the event below is raised, so a subscriber that asks Claimed() already gets
    // true.
    resources_.claimedButtonsRewards.push_back(type_);
    SetGiftIcon(false);
    resources_.OnButtonRewardClaimed.Invoke(type_);
    return true;
}

}  // namespace qb
