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
    current_->swipeHandler = swipeHandler;
    current_->InitHeld(resources, resources->lootboxesManager.GetLootboxesOptions(held.front()), pause);
    ++opened;
}

void ChestPopups::Update(float deltaTime) {
    if (current_ && current_->closed) {
        current_.reset();
        ++closed;
    }
    if (!current_) OpenNext();
    if (current_) current_->Update(deltaTime);
}

void ChestPopups::Tap() {
    if (!current_) OpenNext();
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
