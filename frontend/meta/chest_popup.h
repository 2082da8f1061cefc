// The chest popup and the offer popup over the meta screens: the chest closed ("Tap to open"),
// then each reward in turn with its picture and a "NEW" mark for a new hero, the count of rewards
// still to come, then the summary of everything, then a tap closes it. It draws the state of the
// session's `ChestPopups` and sends every tap there; swipes stay off while it is up.
//
// Element names: ChestPopup (the whole popup, a button), ChestName, ChestPicture, ChestHint,
// ChestRemaining, ChestReward (RewardPicture, RewardText, RewardNew), ChestSummary (SummaryTitle,
// SummaryLine0..), ChestClose.
#pragma once

#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/ui/ui.h"

namespace qb {
class Session;
class IResource;
class LootboxesManager;
}  // namespace qb

namespace frontend {

class UIMetaController;

// "500 Gold", "4 x Tank cards", "New hero: Giant", a chest's name.
std::string DescribeReward(const qb::IResource& r, const qb::LootboxesManager& chests);

class ChestPopupView {
public:
    ChestPopupView(qb::Session& session, UIMetaController& shell);
    ~ChestPopupView();
    // Once a frame: the popup's clock, and what it shows.
    void Refresh(float dt);

    engine::ui::Button* root = nullptr;

private:
    qb::Session& session_;
    UIMetaController& shell_;
    engine::ui::Text *name_ = nullptr, *hint_ = nullptr, *remaining_ = nullptr;
    engine::ui::Element* picture_ = nullptr;
    engine::ui::Element* reward_ = nullptr;
    engine::ui::Element* rewardPicture_ = nullptr;
    engine::ui::Text *rewardText_ = nullptr, *rewardNew_ = nullptr;
    engine::ui::Element* summary_ = nullptr;
    std::vector<engine::ui::Text*> lines_;
    engine::Subscription tap_;
    int coinsFor_ = -1;  // the step whose flying coins were sent
};

}  // namespace frontend
