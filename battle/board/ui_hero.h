// A hero card on the player's board. It stands for one hero template of the blue deck at a merge
// level, and handles its own drag: start, pointer moves, end. The handlers take the pointer's
// screen position (pixels) and the object under the pointer, told apart by tag: "Slot" (a slot
// of the board), "UIHero" (a card) or "Field" (the battlefield), or null over nothing. A drop
// that means a merge or a release becomes a command (battle/commands.h) naming slots and a field
// point, so what reaches the match is the same whoever dragged.
//
// The match state counts merges through the board's OnMergeHero.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "config/templates.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace qb {

class UIHeroSpawner;
class UISlot;

// The card's look as the window draws it. The window maps the kind and level to its images.
struct UIHeroView {
    Heroes currentHero = Heroes::Tank;
    int badgeIndex = 0;           // merge level - 1: the level badge and its outline
    bool heroLevelShown = false;  // the level text, shown from the highest merge level on
    bool isGray = false;          // dimmed while another card is dragged

    void SetUIHeroView(int heroesLevel) { badgeIndex = heroesLevel - 1; }
    void ChangeToGray(bool gray) { isGray = gray; }
};

class UIHero : public engine::Component {
public:
    UIHeroView uiHeroView;
    const UIHeroView& UiHeroView() const { return uiHeroView; }
    engine::Vec3 startPosition{};               // screen position when the current drag began
    engine::Ref<engine::GameObject> startSlot;  // the slot the card left when the drag began
    UIHeroSpawner* ui = nullptr;
    const ObjectTemplate* currentHero = nullptr;  // an entry of the match's blue deck
    int currentHeroMergeLevel = 1;
    // The card animation: "Hero_appear", "Hero_drag", "Hero_idle" or "Hero_change".
    std::string animationState = "Hero_appear";
    bool arrowIsActive = false;
    // False while dragged, so the drop target under the pointer can be seen.
    bool blocksRaycasts = true;
    engine::Vec3 screenPosition{};  // where the card is drawn (pixels)

    void Update() override;

    // The three drag handlers.
    void OnBeginDrag(const engine::Vec3& pointer);
    void OnDrag(const engine::Vec3& pointer, engine::GameObject* under);
    void OnEndDrag(const engine::Vec3& pointer, engine::GameObject* under);
    bool IsDragging() const { return dragging_; }

    void MoveBack();
    void ChangeLevel();
    void ChangeHero();
    void SetCurrentHero(const ObjectTemplate* hero);
    void ShowArrowToTarget(bool isActive);
    // The point the target arrow points at for the pointer's field point.
    engine::Vec3 GetNearestEnemyPoint(const engine::Vec3& fieldPoint) const;
    // The position of the target nearest to `point` (the first of equals) and its distance; the
    // origin at an infinite distance when there is none.
    template <typename T>
    static engine::Vec3 GetNearestPos(const std::vector<T*>& targets, const engine::Vec3& point,
                                      float& distance);

    Heroes Kind() const { return currentHero && currentHero->hero ? *currentHero->hero : Heroes::Tank; }
    UISlot* Slot() const;

    // What a merge and a release command do (they check first that the move is allowed): this
    // card merges into `target`, or goes to the field at `point` as a hero.
    void MergeInto(UIHero& target);
    void ReleaseAt(const engine::Vec3& point);

private:
    // The card a drop lands on, or null.
    UIHero* DropTarget(engine::GameObject* under) const;

    bool dragging_ = false;
    engine::Vec3 pointer_{};
};

template <typename T>
engine::Vec3 UIHero::GetNearestPos(const std::vector<T*>& targets, const engine::Vec3& point,
                                   float& distance) {
    distance = std::numeric_limits<float>::infinity();
    engine::Vec3 nearest{};
    for (T* t : targets) {
        if (!t) continue;
        const engine::Vec3 p = t->GetUnitPosition();
        const float d = engine::Distance(point, p);
        if (d < distance) {
            distance = d;
            nearest = p;
        }
    }
    return nearest;
}

}  // namespace qb
