// The trophy road screen and the leagues popup. The road runs upward: every road reward sits at
// the height of its rating with the rating beside it, the league marks at their lowest ratings,
// and the bar fills up to the player's rating. A reached reward is claimed with a tap, one by one
// in order (an early tap tells to take the previous reward first); past the road's end its first
// reward comes back every 50 points. Opening the screen scrolls to the last claimed reward.
//
// Element names: TrophyRoad (the screen), TrophyRoadScroll, TrophyRoadBar (its Fill),
// TrophyRoadRating, TrophyRoadReward0..N (the rewards' buttons, each with Rating, Picture,
// RewardText, ClaimMark, AvailableMark, Tint), TrophyRoadRepeat, TrophyRoadLeague<id>,
// TrophyRoadUp, TrophyRoadDown, TrophyRoadClose, LeaguesButton; LeaguesPopup with
// LeagueRow<id> and LeaguesClose.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/ui/ui.h"
#include "meta/rating/rating_manager.h"

namespace qb {
class Session;
class IResource;
}  // namespace qb

namespace frontend {

// The road's drawing scale: `lengthOfInterval` pixels for every `ratingInterval` points, up to
// `maxRating` (0: 100 past the road's last reward), with `offsetPosition` points of road below 0.
struct BarOptions {
    int ratingInterval = 50;
    float lengthOfInterval = 110;
    int maxRating = 0;
};

struct TrophyRoadPanel {
    engine::ui::Button* button = nullptr;
    engine::ui::Text* ratingText = nullptr;
    engine::ui::Element *claimMark = nullptr, *isAvailableToClaimMark = nullptr, *tint = nullptr;
    std::unique_ptr<qb::DropItem> rewardItem;
};

class TrophyRoadScreenManager {
public:
    // Builds the screen (hidden) under `layer`, which covers the meta screens.
    TrophyRoadScreenManager(engine::ui::Element* layer, qb::Session& session, BarOptions options = {});
    ~TrophyRoadScreenManager();
    TrophyRoadScreenManager(const TrophyRoadScreenManager&) = delete;
    TrophyRoadScreenManager& operator=(const TrophyRoadScreenManager&) = delete;

    void Open();  // UpdateRoad: progress, the scroll to the last claim, every slot refreshed
    void Close();
    bool IsOpen() const { return screen->activeSelf(); }
    void OpenLeaguesPopup();
    void CloseLeaguesPopup();
    // Once a frame while open: the scroll animations and the jump buttons.
    void Update(float dt);
    // A tap on the slot of road item `index` (TrophyRoadReward<index>).
    void TapReward(size_t index);
    void TapRepeat();

    // Told when the screen opens (false) and closes (true): the shell's swipes.
    std::function<void(bool)> onSwipeAllowed;
    // A reward was granted from a slot at that rectangle (coins fly, a card pops up).
    std::function<void(const qb::IResource&, const engine::ui::Rect&)> onRewardClaimed;

    engine::ui::Element* screen = nullptr;
    engine::ui::ScrollView* scrollRect = nullptr;
    engine::ui::Element* progressBar = nullptr;
    engine::ui::Text* ratingOnSlider = nullptr;
    engine::ui::Button *buttonUp = nullptr, *buttonDown = nullptr;
    engine::ui::Element* leaguesPopup = nullptr;
    std::vector<TrophyRoadPanel> rewardsSlotsList;
    TrophyRoadPanel repeatSlot;
    bool scrollLocked = false;  // the tutorial holds the road still

    // The content height of a rating (from the bottom of the road), and its scroll position.
    float HeightOf(int rating) const;
    float ScrollFor(int rating) const;
    // The road item the screen scrolls to: the one at the last claimed rating, else the first.
    int ScrollTargetRating() const;
    // The rating in the middle of the view now.
    int ShownRating() const;

private:
    void Build();
    void BuildLeaguesPopup();
    void RefreshSlots();
    void RefreshSlot(TrophyRoadPanel& panel);
    void AnimateTo(float target, float seconds, float from);
    bool PressThrough(const std::string& name, const std::function<void()>& action);

    engine::ui::Element* layer_;
    qb::Session& session_;
    BarOptions options_;
    int offsetPosition_ = 50;
    float contentHeight_ = 0;
    engine::ui::Element* barFill_ = nullptr;
    float animFrom_ = 0, animTo_ = 0, animT_ = 1, animSeconds_ = 1;
    std::vector<engine::Subscription> subs_;
    engine::Subscription claimed_;
    const engine::ui::Element* claimedFrom_ = nullptr;
};

}  // namespace frontend
