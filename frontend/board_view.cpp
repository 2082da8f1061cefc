#include "frontend/board_view.h"

#include <algorithm>

#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "frontend/battle_hud.h"
#include "frontend/ui_painter.h"

namespace frontend {

namespace ui = engine::ui;

namespace {
engine::Vec3 ToVec(ui::Vec2 p) {
    return {p.x, p.y, 0};
}
}  // namespace

// PaintSprite in the battle view parses this text, so the two must change together. Kind 2 at
// level 3 in grey is "card:2:3:grey".
std::string BoardView::CardSprite(int heroKind, int level, bool grey) {
    return "card:" + std::to_string(heroKind) + ":" + std::to_string(level) + (grey ? ":grey" : "");
}

BoardView::BoardView(BattleHud& hud, qb::UIHeroSpawner& board) : hud_(hud), board_(board) {
    // Three rows of four on the left of the board area, row 0 on top.
    // The empty slots are the HUD's frame: painted once into a picture over the board's own
    // colour, and again only when a slot changes.
    ui::Element* grid = hud.boardRoot->Add<CachedElement>("Slots");
    grid->color = hud.boardRoot->color;
    grid->anchorMin = {0, 0};
    grid->anchorMax = {0, 1};
    grid->offsetMin = {10, 10};
    grid->offsetMax = {10 + 4 * 86.0f, -10};
    cell_ = 78;
    for (size_t i = 0; i < board.slots.size(); ++i) {
        qb::UISlot* s = board.slots[i];
        auto* e = grid->Add<ui::Image>("Slot" + std::to_string(i));
        const int col = s->slotIndex % qb::UISlot::kPerRow;
        e->Place(0, 0, cell_, cell_, 43 + float(col) * 86, 46 + float(s->row) * 92);
        e->color = ui::Color::Hex(0x343d57);
        e->cornerRadius = 10;
        e->tag = "Slot";
        objects_[e] = s->gameObject();
        slots_.push_back(e);
    }
    objects_[hud.field] = board.field;
    // Cards draw above every slot, and a dragged card above the whole HUD but the end screen.
    cardsLayer_ = hud.hudRoot->Add("Cards");
    cardsLayer_->Stretch();
    hud.resultScreen->SetAsLastSibling();
    hud.canvas.Layout();
    // The board places a new card where its slot is drawn.
    for (size_t i = 0; i < slots_.size(); ++i) {
        ui::Vec2 c = slots_[i]->rect().Center();
        board.slots[i]->screenPosition = ToVec(c);
    }
}

engine::GameObject* BoardView::ObjectOf(const ui::Element* e) const {
    if (!e) return nullptr;
    auto it = objects_.find(e);
    return it == objects_.end() ? nullptr : it->second.get();
}

ui::Element* BoardView::CardElement(const qb::UIHero* card) const {
    auto it = cards_.find(card);
    return it == cards_.end() ? nullptr : it->second.get();
}

void BoardView::AgeBursts(float realDelta, float length) {
    for (Burst& b : bursts_) b.age += realDelta;
    std::erase_if(bursts_, [length](const Burst& b) { return b.age >= length; });
}

ui::Element* BoardView::MakeCard(qb::UIHero* card) {
    auto* e = cardsLayer_->Add<ui::Image>("Card");
    e->tag = "UIHero";
    e->Place(0, 0, cell_ - 6, cell_ - 6);
    // The handlers go through this reference on every event, since the card can be destroyed in
    // the middle of a drag.
    engine::Ref<qb::UIHero> ref = card;
    // The pointer's screen point and what lies under it go to the card, as the board expects.
    e->onBeginDrag = [ref](ui::PointerEventData& d) {
        if (auto* c = ref.get()) c->OnBeginDrag(ToVec(d.position));
    };
    e->onDrag = [this, ref](ui::PointerEventData& d) {
        if (auto* c = ref.get()) c->OnDrag(ToVec(d.position), ObjectOf(d.current));
    };
    e->onEndDrag = [this, ref](ui::PointerEventData& d) {
        if (auto* c = ref.get()) c->OnEndDrag(ToVec(d.position), ObjectOf(d.current));
    };
    objects_[e] = card->gameObject();
    cards_[card] = e;
    return e;
}

void BoardView::Sync() {
    std::vector<qb::UIHero*> live = board_.Cards();
    std::erase_if(cards_, [&](auto& kv) {
        bool alive = false;
        for (qb::UIHero* h : live) alive |= h == kv.first && !h->gameObject()->pendingDestroy();
        // A card being dragged is out of its slot: keep it while its object lives.
        if (!alive && kv.second) {
            ui::Element* e = kv.second.get();
            engine::GameObject* go = ObjectOf(e);
            if (go && !go->pendingDestroy()) alive = true;
        }
        if (!alive && kv.second) {
            objects_.erase(kv.second.get());
            kv.second->Destroy();
        }
        if (!alive) levels_.erase(kv.first);
        return !alive;
    });
    for (qb::UIHero* card : live)
        if (!cards_.contains(card) && !card->gameObject()->pendingDestroy()) MakeCard(card);
    for (auto& [card, ref] : cards_) {
        ui::Element* e = ref.get();
        engine::GameObject* go = ObjectOf(e);
        if (!e || !go) continue;
        auto* c = go->GetComponent<qb::UIHero>();
        if (!c) continue;
        e->Place(0, 0, cell_ - 6, cell_ - 6, c->screenPosition.x, c->screenPosition.y);
        e->raycastTarget = c->blocksRaycasts;
        static_cast<ui::Image*>(e)->sprite =
            CardSprite(int(c->Kind()), c->currentHeroMergeLevel, c->uiHeroView.isGray);
        // A card that went up a level was merged into.
        auto [level, fresh] = levels_.try_emplace(card, c->currentHeroMergeLevel);
        if (!fresh && c->currentHeroMergeLevel > level->second)
            bursts_.push_back({{c->screenPosition.x, c->screenPosition.y}, 0});
        level->second = c->currentHeroMergeLevel;
        if (c->IsDragging()) e->SetAsLastSibling();
    }
    hud_.canvas.CollectGarbage();
}

}  // namespace frontend
