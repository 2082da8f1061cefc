#include "battle/board/ui_hero.h"

#include <algorithm>
#include <optional>

#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "battle/commands.h"
#include "battle/field_lists.h"
#include "battle/iunit.h"
#include "battle/match_state.h"
#include "battle/unit.h"
#include "engine/world.h"

namespace qb {

// ---------------------------------------------------------------- UISlot

UIHero* UISlot::Card() const {
    for (engine::GameObject* child : gameObject()->children())
        if (!child->pendingDestroy())
            if (auto* card = child->GetComponent<UIHero>()) return card;
    return nullptr;
}

// ---------------------------------------------------------------- UIHero

UISlot* UIHero::Slot() const {
    engine::GameObject* parent = gameObject()->parent();
    return parent ? parent->GetComponent<UISlot>() : nullptr;
}

void UIHero::SetCurrentHero(const ObjectTemplate* hero) {
    currentHero = hero;
    if (FieldLists* field = ui ? ui->context()->field : nullptr)
        field->AddFieldUnit(Team::blue, {hero, {}, currentHeroMergeLevel});
    uiHeroView.currentHero = Kind();
}

void UIHero::OnBeginDrag(const engine::Vec3& pointer) {
    if (dragging_ || !ui) return;
    UISlot* slot = Slot();
    if (!slot) return;
    dragging_ = true;
    pointer_ = pointer;
    // Where the card came from. It stays in its slot for the match until a command moves it; only
    // the view lifts it above the other cards, and the pointer sees through it.
    startPosition = screenPosition;
    startSlot = slot->gameObject();
    blocksRaycasts = false;
    // The shadow over the field, the cards it cannot merge with dimmed.
    ui->overlay.underFieldShadow = true;
    ui->HideNotMergable(*this);
    animationState = "Hero_drag";
}

void UIHero::OnDrag(const engine::Vec3& pointer, engine::GameObject* under) {
    if (!dragging_) return;
    pointer_ = pointer;
    screenPosition = pointer;
    // The shadow tells the player the red half is out of bounds for a drop.
    const engine::Vec3 fieldPoint = ui->heroSpawnManager->PositionConverterByCam(pointer);
    ui->overlay.underFieldShadow = fieldPoint.z > 0;
    ShowArrowToTarget(under && under->tag == "Field");
}

void UIHero::Update() {
    if (!arrowIsActive || !ui || !ui->heroSpawnManager) return;
    const engine::Vec3 fieldPoint = ui->heroSpawnManager->PositionConverterByCam(pointer_);
    const engine::Vec3 p = GetNearestEnemyPoint(fieldPoint);
    BoardOverlay& o = ui->overlay;
    o.targetArrowPosition = {p.x, 0, p.z};
    const engine::Vec3 toPointer = fieldPoint - o.targetArrowPosition;
    if (toPointer.x * toPointer.x + toPointer.z * toPointer.z > 1e-12f)
        o.targetArrowYaw = engine::YawOf(toPointer);
    o.billboardAngleZ = 180 - o.targetArrowYaw;
}

void UIHero::ShowArrowToTarget(bool isActive) {
    arrowIsActive = isActive;
    if (ui) ui->overlay.targetArrowShown = isActive;
}

engine::Vec3 UIHero::GetNearestEnemyPoint(const engine::Vec3& fieldPoint) const {
    const FieldLists* field = ui ? ui->context()->field : nullptr;
    if (!field) return {};
    float d = 0;
    const engine::Vec3 unit = GetNearestPos(field->GetMyEnemies(Team::blue), fieldPoint, d);
    if (d <= ui->context()->data->gameOptions.searchingRadius) return unit;
    return GetNearestPos(field->GetEnemyMainTargets(Team::blue), fieldPoint, d);
}

UIHero* UIHero::DropTarget(engine::GameObject* under) const {
    if (!under) return nullptr;
    UIHero* target = nullptr;
    if (under->tag == "Slot") {
        if (auto* slot = under->GetComponent<UISlot>()) target = slot->Card();
    } else if (under->tag == "UIHero") {
        // The card is the first child of the hit object's parent: a hit on any part of a card
        // stands for the card in that slot.
        engine::GameObject* parent = under->parent();
        if (parent && !parent->children().empty())
            target = parent->children().front()->GetComponent<UIHero>();
    }
    return target == this ? nullptr : target;
}

void UIHero::OnEndDrag(const engine::Vec3& pointer, engine::GameObject* under) {
    if (!dragging_) return;
    dragging_ = false;
    pointer_ = pointer;
    ShowArrowToTarget(false);
    UIHeroSpawner* board = ui;
    UISlot* slot = Slot();
    // The card goes back to its slot; what the drop meant is a command, which moves it from there.
    MoveBack();
    blocksRaycasts = true;
    board->ReturnAllColors();
    if (!slot) return;

    std::optional<BattleCommand> command;
    if (under && (under->tag == "Slot" || under->tag == "UIHero")) {
        UIHero* target = DropTarget(under);
        UISlot* targetSlot = target ? target->Slot() : nullptr;
        if (targetSlot && board->CanMerge(*this, *target))
            command = BattleCommand::Merge(slot->slotIndex, targetSlot->slotIndex);
    } else if (under && under->tag == "Field" && board->heroSpawnManager) {
        command =
            BattleCommand::Release(slot->slotIndex, board->heroSpawnManager->PositionConverterByCam(pointer));
    }
    // A free slot, nothing, or a drop that fits no rule: cards never move between slots.
    if (!command) return;
    if (BattleCommands* commands = board->context() ? board->context()->commands : nullptr)
        commands->Execute(*command);
}

void UIHero::MergeInto(UIHero& target) {
    FieldLists* field = ui->context()->field;
    // Both cards give up their heroes in the board list.
    field->RemoveFromListByTransform(Team::blue, target.currentHero);
    field->RemoveFromListByTransform(Team::blue, currentHero);
    // The target goes up a level and takes a new hero from the deck.
    target.ChangeLevel();
    target.ChangeHero();
    // The daily statistics.
    if (IMatchHost* host = ui->context()->host) host->OnMerge();
    // The dragged card is consumed.
    ui->overlay.underFieldShadow = false;
    world().Destroy(gameObject());
}

void UIHero::ChangeLevel() {
    currentHeroMergeLevel += 1;
    if (ui && currentHeroMergeLevel == ui->context()->data->gameOptions.maxHeroLevel)
        uiHeroView.heroLevelShown = true;
}

void UIHero::ChangeHero() {
    MatchState* match = ui->context()->match;
    const auto& deck = match->HeroDeck(Team::blue);
    const ObjectTemplate* next = currentHero;
    if (!deck.empty()) next = deck[world().random.Range(0, int(deck.size()))];
    IBattleGuide* guide = ui->context()->guide;
    if (guide && guide->OnMerged()) {
        // The tutorial's merge always yields the ranger it goes on to explain.
        for (const ObjectTemplate* t : deck)
            if (t->hero == Heroes::Ranger) {
                next = t;
                break;
            }
    }
    SetCurrentHero(next);
    animationState = "Hero_change";
    uiHeroView.SetUIHeroView(currentHeroMergeLevel);
    ui->OnMergeHero.Invoke(currentHeroMergeLevel);
    match->NoteMergeLevel(currentHeroMergeLevel);
}

void UIHero::ReleaseAt(const engine::Vec3& point) {
    UISlot* slot = Slot();
    const int row = slot ? slot->row : 0;
    // The player deploys on the blue half: a drop beyond the middle line lands on it.
    engine::Vec3 p{point.x, 0, std::min(point.z, 0.0f)};
    if (currentHero && ui->heroSpawnManager)
        ui->heroSpawnManager->HeroSpawn(*currentHero, p, float(currentHeroMergeLevel), row, Team::blue);
    ui->context()->field->RemoveFromListByTransform(Team::blue, currentHero);
    ui->overlay.underFieldShadow = false;
    world().Destroy(gameObject());
    if (IBattleGuide* guide = ui->context()->guide) guide->OnReleased();
}

void UIHero::MoveBack() {
    if (UISlot* slot = Slot()) {
        slot->childHero = this;
        screenPosition = slot->screenPosition;
    } else {
        screenPosition = startPosition;
    }
    if (ui) ui->overlay.underFieldShadow = false;
    animationState = "Hero_idle";
}

}  // namespace qb
