#include "meta/chests/chest_tutorial.h"

#include <algorithm>

#include "engine/log.h"
#include "meta/core/session.h"

namespace qb {

ChestTutorial::ChestTutorial(Session& session, MetaTutorial& meta) : session_(session) {
    // A layout for views that bring none (headless): the reward in the middle of a portrait screen.
    getElement.SetCenter(270, 620, 200, 64);
    TutorialScene& scene = meta.scene();
    scene.buttons.push_back(&getButton);
    scene.buttons.push_back(&newCardButton);
    scene.components.push_back({StepId::getReward, &getElement, &getButton, false});
    // The popup is the player's to tap through: no mark, no guide.
    scene.components.push_back({StepId::lootboxClaimed, nullptr, nullptr, false});
    scene.components.push_back({StepId::newCard, &newCardElement, &newCardButton, false});

    got_ = getButton.onClick.Subscribe([this] {
        auto& t = session_.tutorial;
        // Only the step's own press gives the reward, and only once.
        if (t.isTutorialFinished || t.activeStep() != StepId::getReward || RewardReceived()) return;
        const int id = RewardChestId();
        if (id == 0) return;
        engine::log::Info("Tutorial reward: chest " + std::to_string(id));
        session_.resources.GetLootbox(id);
    });
    Rename();
}

int ChestTutorial::RewardChestId() const {
    const auto* table = session_.resources.lootboxesManager.lootboxesOptions;
    if (!table || !session_.resources.lootboxesManager.Exists(table->tutorialLootboxId)) return 0;
    return table->tutorialLootboxId;
}

bool ChestTutorial::RewardReceived() const {
    const int id = RewardChestId();
    if (id == 0) return true;  // nothing to give: the step passes
    const auto& chests = session_.resources.lootboxesManager;
    const auto& held = chests.unopened;
    if (std::find(held.begin(), held.end(), id) != held.end()) return true;
    const LootboxSettings box = chests.GetLootboxesOptions(id);
    return box.isHeroBox && session_.collection.CheckHeroInCollection(box.droppedHero);
}

void ChestTutorial::Rename() {
    // The card the guide points at is the new hero's, whichever that is; at other times the
    // button is named after no card, so the card answers taps as usual.
    const auto& t = session_.tutorial;
    const bool pointing = !t.isTutorialFinished && t.currentStepId == StepId::newCard;
    const auto hero = session_.collection.GetNewCardInCollection();
    const std::string name =
        pointing && hero ? "CollectionCard_" + std::string(EnumName(*hero)) : std::string("CollectionCard_");
    newCardButton.name = newCardElement.name = name;
}

void ChestTutorial::Update() {
    auto& t = session_.tutorial;
    if (t.isTutorialFinished) return;
    // The card the guide shows after the chest is the hero that chest gives.
    if (const int id = RewardChestId()) {
        const LootboxSettings box = session_.resources.lootboxesManager.GetLootboxesOptions(id);
        if (box.isHeroBox) session_.collection.droppedHero = box.droppedHero;
    }
    Rename();
    if (!t.activeStep() || !session_.meta.loadFinished) return;
    switch (*t.activeStep()) {
        case StepId::getReward:
            // A restart after the reward came: it is not given twice, and the guide goes on to the
            // chest (still held, its popup shows it) or to the hero it gave.
            if (RewardReceived()) {
                engine::log::Info("The first reward was received already: the reward step passes");
                t.CompleteStep(StepId::getReward);
            }
            break;
        case StepId::lootboxClaimed:
            // The popup closing ends the step; with no chest left to show there is nothing to wait
            // for (it was opened before a restart).
            if (!session_.chestPopups.current() && session_.resources.lootboxesManager.unopened.empty()) {
                engine::log::Info("No chest left to show: the chest step passes");
                t.CompleteStep(StepId::lootboxClaimed);
            }
            break;
        case StepId::newCard:
            if (!session_.collection.GetNewCardInCollection()) {
                engine::log::Info("No new card to show: the card step passes");
                t.CompleteStep(StepId::newCard);
            }
            break;
        default:
            break;
    }
}

}  // namespace qb
