#include "meta/chests/box_popup.h"

#include <cmath>

#include "meta/resources/resources_manager.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

namespace {
std::string EntryName(const IResource& item) {
    if (item.ResourceType() == ResourceType::currency)
        return std::string(EnumName(CurrencyType(item.Type())));
    return std::string(EnumName(Heroes(item.Type())));
}

bool IsNewHero(const IResource& item) {
    return item.ResourceType() == ResourceType::cards &&
           static_cast<const HeroCard&>(item).cardType == CardType::newHero;
}
}  // namespace

void BoxPopUp::InitHeld(ResourcesManager* resources, const LootboxSettings& settings, float pause) {
    resources_ = resources;
    lootboxSetting = settings;
    pauseBeforeNewItem = pause;
    isOffer = false;
    opened = false;
    rewardsList.clear();
    if (swipeHandler) swipeHandler(false);
}

void BoxPopUp::InitOffer(Drop offerDrop, float pause) {
    isOffer = true;
    opened = true;
    pauseBeforeNewItem = pause;
    boxDrop = std::move(offerDrop);
    cards = int(boxDrop.size());
    rewardsList.clear();
    if (swipeHandler) swipeHandler(false);
    NewItem();
}

void BoxPopUp::SkipAnimation() {
    // The screen plays `currentState` from its end.
    skippedAt = currentStep;
    canTap = true;
    currentTime = 0;
}

void BoxPopUp::Update(float deltaTime) {
    // A chest's block counts from the second step on, an offer's from the first.
    bool counts = isOffer ? currentStep >= 0 : currentStep > 0;
    if (!counts || canTap) return;
    currentTime += deltaTime;
    if (currentTime >= pauseBeforeNewItem) {
        canTap = true;
        currentTime = 0;
    }
}

void BoxPopUp::NewItem() {
    if (closed) return;
    if (!canTap) {
        SkipAnimation();
        return;
    }
    if (!opened) {
        // The first tap opens the chest: the drop is drawn, granted and saved now.
        if (!resources_) return;
        auto drop = resources_->OpenLootbox();
        if (!drop) {
            closed = true;
            if (swipeHandler) swipeHandler(true);
            if (onClosed) onClosed();
            return;
        }
        boxDrop = std::move(*drop);
        cards = int(boxDrop.size());
        opened = true;
    }
    currentState = kNewItem;
    if (currentStep < cards) {
        const auto& item = *boxDrop[size_t(currentStep)];
        shownEntry = currentStep;
        showingSummary = false;
        if (IsNewHero(item)) {
            currentState = kNewItemNew;
            canTap = false;
            currentTime = 0;
        }
        // A chest inside an offer opens in its own popup; it has no line here.
        if (item.ResourceType() != ResourceType::lootbox) {
            FinalRewards line;
            line.name = EntryName(item);
            line.entry = currentStep;
            line.amount = int(std::trunc(item.Amount()));
            if (item.ResourceType() == ResourceType::cards)
                line.cardType = static_cast<const HeroCard&>(item).cardType;
            rewardsList.push_back(line);
        }
        ++currentStep;
        return;
    }
    if (currentStep == cards) {
        shownEntry = -1;
        showingSummary = true;
        currentState = rewardsList.size() < 7 ? kYouGot : kYouGotBig;
        ++currentStep;
        return;
    }
    // A tap on the summary closes the popup.
    closed = true;
    if (swipeHandler) swipeHandler(true);
    if (tutorial) {
        // Only while the guide waits for it: a chest closed at another step of the tutorial would
        // otherwise move the guide past the steps in between.
        const auto* step = tutorial->FindStep(StepId::lootboxClaimed);
        if (step && !step->isCompleted && !tutorial->isTutorialFinished &&
            tutorial->currentStepId == StepId::lootboxClaimed)
            tutorial->CompleteStep(StepId::lootboxClaimed);
    }
    if (onClosed) onClosed();
}

}  // namespace qb
