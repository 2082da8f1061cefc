// The chest popup as a state machine the screen draws and taps drive: a held chest shows closed;
// the first tap opens it (the drop is drawn, granted and saved at that moment) and shows the
// first reward; each tap after shows the next one, then the summary of everything, then closes.
// A new hero holds the popup for `pauseBeforeNewItem` seconds; a tap meanwhile only skips its
// animation. The offer popup is the same machine over an offer's contents, already granted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/chest_options.h"
#include "meta/chests/lootboxes_manager.h"

namespace qb {

class ResourcesManager;
class TutorialManager;

// One line of the summary.
struct FinalRewards {
    std::string name;  // the member name of the hero or the currency type
    int entry = 0;     // index into the drop
    int amount = 0;
    CardType cardType = CardType::newHero;  // stays 0 for currency lines
};

class BoxPopUp {
public:
    static constexpr const char* kNewItem = "Box_NewItem";
    static constexpr const char* kNewItemNew = "Box_NewItem_NEW";
    static constexpr const char* kYouGot = "Box_YouGot";
    static constexpr const char* kYouGotBig = "Box_YouGot_Big";

    // A held chest (the oldest of `resources`' chests), shown closed until the first tap.
    void InitHeld(ResourcesManager* resources, const LootboxSettings& settings, float pauseBeforeNewItem);
    // A drop that is already granted (an offer's contents): the first entry shows at once.
    void InitOffer(Drop offerDrop, float pauseBeforeNewItem);

    // A tap on the chest.
    void NewItem();
    void SkipAnimation();
    // Every frame, with the frame's seconds.
    void Update(float deltaTime);

    bool isOffer = false;
    bool opened = false;  // the drop was drawn and granted
    bool closed = false;  // the tap after the summary
    Drop boxDrop;
    LootboxSettings lootboxSetting;
    int cards = 0;
    int currentStep = 0;
    bool canTap = true;
    float currentTime = 0;
    float pauseBeforeNewItem = 100;
    std::string currentState;
    int skippedAt = -1;  // the step whose animation a tap skipped last (the screen jumps to its end)
    std::vector<FinalRewards> rewardsList;
    // The entry on show (index into boxDrop), -1 before the first and on the summary.
    int shownEntry = -1;
    bool showingSummary = false;

    // Told when the popup opens and closes (swipes off and on), and on closing the tutorial's
    // chest step.
    std::function<void(bool isOpen)> swipeHandler;
    std::function<void()> onClosed;
    // The guide whose chest step a close completes (none: no guide).
    TutorialManager* tutorial = nullptr;

private:
    ResourcesManager* resources_ = nullptr;
};

}  // namespace qb
