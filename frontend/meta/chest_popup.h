// The chest popup and the offer popup over the meta screens: the chest closed ("Tap to open"),
// then each reward in turn with its picture and a "NEW" mark for a new hero, the count of rewards
// still to come, then the summary of everything, then a tap closes it. It draws the state of the
// session's `ChestPopups` and sends every tap there; swipes stay off while it is up.
//
// A currency revealed flies as coins from its picture to its balance in the bar.
//
// Element names: ChestPopup (the whole popup, a button), ChestName, ChestPicture (the chest's
// closed, then open picture), ChestHint, ChestRemaining, ChestReward (RewardPicture, RewardText,
// RewardNew), ChestContents (what the closed chest can give: ContentsOpensAs, ContentLine0..
// with ContentPicture0.. and ContentChance0..), ChestSummary (SummaryTitle, SummaryLine0.., each with its
// SummaryPicture0..).
//
// `FirstRewardView` is the first win's reward the guide hands out: FirstReward (the panel) with
// FirstRewardPicture, FirstRewardName and its GET button GetReward.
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
// The picture of a reward: a currency by its pack picture for the amount (its plain icon when it
// has no packs), a hero by its portrait, a chest by its closed picture.
std::string RewardPicture(const qb::IResource& r, const qb::Session& session);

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
    engine::ui::Image* picture_ = nullptr;
    engine::ui::Element* reward_ = nullptr;
    engine::ui::Image* rewardPicture_ = nullptr;
    engine::ui::Text *rewardText_ = nullptr, *rewardNew_ = nullptr;
    engine::ui::Element* summary_ = nullptr;
    std::vector<engine::ui::Text*> lines_;
    std::vector<engine::ui::Image*> linePictures_;
    engine::ui::Element* contents_ = nullptr;
    engine::ui::Text* opensAs_ = nullptr;
    std::vector<engine::ui::Text*> contentTexts_, contentChances_;
    std::vector<engine::ui::Image*> contentPictures_;
    engine::Subscription tap_;
    // The popup and the entry whose coins were sent, so each currency flies once.
    int coinsPopup_ = -1;  // counted by ChestPopups::opened
    int coinsFor_ = -1;
};

// The reward of the first win, over the meta screens while the guide asks for it: the guide's
// chest with its picture and name, and GET, which presses the guide's scene button.
class FirstRewardView {
public:
    FirstRewardView(qb::Session& session, UIMetaController& shell);
    void Refresh();

    engine::ui::Element* root = nullptr;
    engine::ui::Button* get = nullptr;

private:
    qb::Session& session_;
    engine::ui::Image* picture_ = nullptr;
    engine::ui::Text* name_ = nullptr;
    engine::Subscription tap_;
};

}  // namespace frontend
