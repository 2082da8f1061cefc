/*
 * Runs the player's board, from laying out the slots to answering the battle guide's questions.
 * Build must come first, since the other board methods work on the slots it creates. A press of
 * the buy button ends in a purchase from the economy, while a hero to be placed enters through
 * SpawnAndBuy, which picks a slot and makes a card in it. Whether a slot is taken is read from its
 * object's children each time, so no separate occupancy record has to be kept in step.
 */
#include "battle/board/ui_hero_spawner.h"

#include <string>

#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero.h"
#include "battle/board/ui_slot.h"
#include "battle/field_lists.h"
#include "battle/match_economy.h"
#include "battle/match_state.h"
#include "engine/world.h"

namespace qb {

void UIHeroSpawner::Build() {
    // The board's own object is the top node a dragged card moves to; the slots hang below it.
    slotsNode = world().CreateObject("Slots", gameObject());
    const float width = ctx_ ? ctx_->camera.width : 720;
    const float height = ctx_ ? ctx_->camera.height : 1280;
    const int rows = kSlotCount / UISlot::kPerRow;
    for (int i = 0; i < kSlotCount; ++i) {
        engine::GameObject* go = world().CreateObject("Slot" + std::to_string(i), slotsNode);
        go->tag = "Slot";
        auto* slot = go->AddComponent<UISlot>(i);
        // A default layout for views that take none of their own: four columns across the lower
        // part of the screen, row 0 at the top of the board.
        const float cell = width / UISlot::kPerRow;
        // On a 720 by 1280 view a cell is 180 pixels, so slot 5 (column 1, row 1) is centred at x
        // = 180 * 1.5 = 270 and y = 1280 - 180 * 1.5 = 1010.
        slot->screenPosition = {cell * (float(i % UISlot::kPerRow) + 0.5f),
                                height - cell * (float(rows - slot->row) - 0.5f), 0};
        slots.push_back(slot);
    }
    field = world().CreateObject("Field");
    // The cards' drag handlers recognise the battlefield by this tag alone; without it no drop
    // would become a release.
    field->tag = "Field";
    buyPressed_ = buyButton.onClick.Subscribe([this] { BuyHero(); });
    castlePressed_ = castleButton.onClick.Subscribe([this] {
        if (ctx_->economy) ctx_->economy->BuyCastleForPlayer();
    });
    // The guide comes last because it is handed the whole board and finds the slots, field and
    // buttons in place.
    if (ctx_ && ctx_->guide) ctx_->guide->AttachTo(*this);
}

bool UIHeroSpawner::HasFreeSlot() const {
    for (const UISlot* s : slots)
        if (s->IsFree()) return true;
    return false;
}

void UIHeroSpawner::BuyHero() {
    MatchEconomy* economy = ctx_->economy;
    if (!economy || !ctx_->match) return;
    const Team mine = ctx_->match->MyTeam();
    if (!economy->CanBuyStatus(Product::buyHero, mine)) return;
    economy->BuyItem(Product::buyHero, mine);
    OnBuySound.Invoke();
}

// During the tutorial's replacement, index 1 is taken, or index 0 when a single slot is free. That
// branch makes no random draw.
engine::GameObject* UIHeroSpawner::CheckForAvailableSlots() {
    std::vector<engine::GameObject*> free;
    for (UISlot* s : slots)
        if (s->IsFree()) free.push_back(s->gameObject());
    if (free.empty()) return nullptr;
    // The tutorial's first cards land in a known place: the second free slot.
    if (ctx_->economy && ctx_->economy->IsHeroReplaced()) return free[std::min<size_t>(1, free.size() - 1)];
    return free[world().random.Range(0, int(free.size()))];
}

// The result refers to a member that the next call refills, so copy it to keep it longer.
const std::vector<engine::GameObject*>& UIHeroSpawner::CheckForOccupiedSlots() {
    occupiedSlots.clear();
    for (UISlot* s : slots)
        if (!s->IsFree()) occupiedSlots.push_back(s->gameObject());
    return occupiedSlots;
}

// On a full board the slot is null, and InstantiateCard then places nothing.
void UIHeroSpawner::SpawnAndBuy(const ObjectTemplate* hero) {
    InstantiateCard(CheckForAvailableSlots(), hero);
}

UIHero* UIHeroSpawner::InstantiateCard(engine::GameObject* slot, const ObjectTemplate* hero) {
    if (!slot || !hero) return nullptr;
    engine::GameObject* go = world().CreateObject("UIHero", slot);
    go->tag = "UIHero";
    auto* card = go->AddComponent<UIHero>();
    // Must precede SetCurrentHero, which reaches the field lists through this pointer; otherwise
    // the card would get no entry in the board list.
    card->ui = this;
    auto* s = slot->GetComponent<UISlot>();
    if (s) card->screenPosition = s->screenPosition;
    card->SetCurrentHero(hero);
    card->uiHeroView.SetUIHeroView(1);
    card->animationState = "Hero_appear";
    if (s) s->childHero = card;
    return card;
}

// The null checks matter because Kind() answers Tank for a card without a hero. If the highest
// level were 5, two cards at 4 could merge and two at 5 could not.
bool UIHeroSpawner::CanMerge(const UIHero& dragged, const UIHero& target) const {
    if (&dragged == &target || !dragged.currentHero || !target.currentHero) return false;
    const int maxLevel = ctx_->data->gameOptions.maxHeroLevel;
    return target.Kind() == dragged.Kind() && target.currentHeroMergeLevel == dragged.currentHeroMergeLevel &&
           dragged.currentHeroMergeLevel < maxLevel;
}

// The dragged card is still in its slot, so it is compared with itself and stays bright.
void UIHeroSpawner::HideNotMergable(const UIHero& dragged) {
    for (UIHero* card : Cards()) {
        const bool same = card->currentHero == dragged.currentHero &&
                          card->currentHeroMergeLevel == dragged.currentHeroMergeLevel;
        card->uiHeroView.ChangeToGray(!same);
    }
}

void UIHeroSpawner::ReturnAllColors() {
    for (UIHero* card : Cards()) card->uiHeroView.ChangeToGray(false);
}

// A card consumed by a merge or release drops out at once, even before its object is gone.
std::vector<UIHero*> UIHeroSpawner::Cards() const {
    std::vector<UIHero*> cards;
    for (const UISlot* s : slots)
        if (UIHero* c = s->Card()) cards.push_back(c);
    return cards;
}

std::vector<GuidedSlot> UIHeroSpawner::Slots() const {
    std::vector<GuidedSlot> out;
    out.reserve(slots.size());
    for (const UISlot* s : slots) out.push_back({s->slotIndex, !s->IsFree(), s->screenPosition});
    return out;
}

std::optional<engine::Vec3> UIHeroSpawner::WorldToScreen(const engine::Vec3& world) const {
    if (!ctx_) return std::nullopt;
    auto p = ctx_->camera.WorldToScreen(world);
    if (!p) return std::nullopt;
    return engine::Vec3{p->x, p->y, 0};
}

// The guide calls below use the match, economy and field without checking them; this tells whether
// all three exist.
bool UIHeroSpawner::MatchRunning() const {
    return ctx_ && ctx_->match && ctx_->economy && ctx_->field;
}

void UIHeroSpawner::EmptyOpponentPurse() {
    ctx_->economy->SetMana(Team::red, 0);
}

void UIHeroSpawner::ShowCastleButton(bool shown) {
    ctx_->match->ShowCastleGroup(shown);
}

void UIHeroSpawner::ReplaceBuyingHero() {
    ctx_->economy->ReplaceBuyingHero();
}

bool UIHeroSpawner::GameOver() const {
    return ctx_->match->GameIsOver();
}

float UIHeroSpawner::EndsInTimer() const {
    return ctx_->match->EndsInTimer();
}

// Positive when blue leads. The sizes are cast before subtracting so that 2 against 5 gives -3
// instead of wrapping around as unsigned.
int UIHeroSpawner::GroundHeroLead() const {
    return int(ctx_->field->GroundHeroUnitList(Team::blue).size()) -
           int(ctx_->field->GroundHeroUnitList(Team::red).size());
}

int UIHeroSpawner::PlayerMana() const {
    return ctx_->economy->Mana(Team::blue);
}

void UIHeroSpawner::CountHelp(bool buyHint, bool releaseHint) {
    ctx_->match->CountHelp(buyHint, releaseHint);
}

}  // namespace qb
