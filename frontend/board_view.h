// The player's board on screen: one UI element per slot and per card, kept in step with the
// board's objects every frame. Pointer events on a card go to the card's own drag handlers with
// the object under the pointer (a slot, a card, the field or nothing), exactly the calls a test
// or the bot makes. The board decides; this only shows and forwards.
#pragma once

#include <map>
#include <vector>

#include "engine/ref.h"
#include "engine/ui/ui.h"

namespace qb {
class UIHeroSpawner;
class UIHero;
}  // namespace qb

namespace engine {
class GameObject;
}

namespace frontend {

class BattleHud;

class BoardView {
public:
    BoardView(BattleHud& hud, qb::UIHeroSpawner& board);
    BoardView(const BoardView&) = delete;
    BoardView& operator=(const BoardView&) = delete;

    // Once a frame: adds and removes card elements and moves them where the board says.
    void Sync();

    // The board's object an element stands for (slot, card or field), or null.
    engine::GameObject* ObjectOf(const engine::ui::Element* e) const;

    const std::vector<engine::ui::Image*>& slotElements() const { return slots_; }
    engine::ui::Element* CardElement(const qb::UIHero* card) const;

    // The sprite name of a card's look, for the painter.
    static std::string CardSprite(int heroKind, int level, bool grey);

    // Where a merge just raised a card (its centre on screen), each with its age in real
    // seconds: the burst the view paints there.
    struct Burst {
        engine::ui::Vec2 at;
        float age = 0;
    };
    const std::vector<Burst>& bursts() const { return bursts_; }
    // Ages the bursts by `realDelta` and drops those older than `length`.
    void AgeBursts(float realDelta, float length);

private:
    engine::ui::Element* MakeCard(qb::UIHero* card);

    BattleHud& hud_;
    qb::UIHeroSpawner& board_;
    engine::ui::Element* cardsLayer_ = nullptr;
    std::vector<engine::ui::Image*> slots_;
    std::map<const engine::ui::Element*, engine::Ref<engine::GameObject>> objects_;
    std::map<const qb::UIHero*, engine::Ref<engine::ui::Element>> cards_;
    std::map<const qb::UIHero*, int> levels_;
    std::vector<Burst> bursts_;
    float cell_ = 64;
};

}  // namespace frontend
