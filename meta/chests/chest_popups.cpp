/*
 * Queues offers and held chests into a single popup slot. Update and Tap both fill an empty slot
 * through OpenNext, which takes offers first, and both clear a closed popup and count it. Holding
 * decides beforehand whether held chests may show.
 */
#include "meta/chests/chest_popups.h"

#include "meta/resources/resources_manager.h"

namespace qb {

void ChestPopups::OpenNext() {
    if (!resources) return;
    float pause = resources->lootboxesManager.lootboxesOptions
                      ? resources->lootboxesManager.lootboxesOptions->pauseBeforeNewItem
                      : 100.0f;
    if (!offers_.empty()) {
        current_.emplace();
        current_->swipeHandler = swipeHandler;
        Drop shown = std::move(offers_.front());
        offers_.pop_front();
        current_->InitOffer(std::move(shown), pause);
        ++opened;
        return;
    }
    const auto& held = resources->lootboxesManager.unopened;
    if (held.empty()) return;
    current_.emplace();
    // Set before the init call, which already uses it to turn swipes off.
    current_->swipeHandler = swipeHandler;
    current_->tutorial = tutorial;
    current_->InitHeld(resources, resources->lootboxesManager.GetLootboxesOptions(held.front()), pause);
    ++opened;
}

bool ChestPopups::Holding() {
    if (!ChestsWait()) return false;
    if (current_ && !current_->isOffer && !current_->opened && !current_->closed) {
        // Nothing was drawn from it yet: the chest stays held and shows again later.
        current_.reset();
        // The popup goes without its own closing step, so swipes come back on here.
        if (swipeHandler) swipeHandler(true);
    }
    return true;
}

void ChestPopups::Update(float deltaTime) {
    if (current_ && current_->closed) {
        current_.reset();
        ++closed;
    }
    const bool holding = Holding();
    if (!current_ && (!holding || !offers_.empty())) OpenNext();
    if (current_) current_->Update(deltaTime);
}

void ChestPopups::Tap() {
    const bool holding = Holding();
    // A tap on an empty slot opens a popup and also acts on it: a held chest is drawn at once.
    if (!current_ && (!holding || !offers_.empty())) OpenNext();
    if (!current_) return;
    current_->NewItem();
    if (current_->closed) {
        current_.reset();
        ++closed;
    }
}

void ChestPopups::ShowOffer(Drop shown) {
    offers_.push_back(std::move(shown));
}

}  // namespace qb
