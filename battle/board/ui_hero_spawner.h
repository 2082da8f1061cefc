// The player's board: twelve slots in three rows of four, the cards in them, the merge rule and
// the drag overlays (the field shadow and the target arrow). The board owns no timers: buying
// comes from the buy button, everything else from the cards' drag handlers. It keeps the field
// lists' board list of the player (FieldUnitList of blue) in step with the cards: one entry is
// added whenever a card takes a hero, and one removed by template whenever a card gives one up.
#pragma once

#include <vector>

#include "battle/battle_context.h"
#include "battle/battle_guide.h"
#include "battle/match_peers.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/scene_button.h"

namespace qb {

class HeroSpawnManager;
class UIHero;
class UISlot;

// What the board shows over the field while a card is dragged.
struct BoardOverlay {
    bool underFieldShadow = false;
    bool targetArrowShown = false;
    engine::Vec3 targetArrowPosition{};  // on the field, y = 0
    float targetArrowYaw = 0;            // degrees; turned toward the pointer's field point
    float billboardAngleZ = 180;         // keeps the arrow's pictures upright: 180 - yaw
};

class UIHeroSpawner : public engine::Component, public IPlayerBoard, public IGuidedBattle {
public:
    static constexpr int kSlotCount = 12;

    UIHeroSpawner(BattleContext* ctx, HeroSpawnManager* deployer) : heroSpawnManager(deployer), ctx_(ctx) {}

    HeroSpawnManager* heroSpawnManager;
    std::vector<UISlot*> slots;  // board order
    std::vector<engine::GameObject*> occupiedSlots;
    engine::GameObject* slotsNode = nullptr;  // parent of the slots; the board's own object is the top node
    engine::GameObject* field = nullptr;      // the object tagged "Field" a drop on the battlefield hits
    BoardOverlay overlay;
    engine::Event<> OnBuySound;
    // Raised after every merge of two of its cards, with the new merge level.
    engine::Event<int> OnMergeHero;
    // The HUD's two buttons. Every press goes through them (the window's buttons, the bot), so
    // the tutorial's locks and its step listeners see each one: the buy button buys a hero, the
    // castle button buys a castle upgrade.
    engine::SceneButton buyButton{"ButtonBuy"};
    engine::SceneButton castleButton{"CastleUpgrade"};

    // Creates the slots and the field object, and lets the battle's guide add its part. Called
    // once when the scene is built.
    void Build();

    // The buy button.
    void BuyHero();
    void SpawnAndBuy(const ObjectTemplate* hero);
    // A random free slot, or null when the board is full.
    engine::GameObject* CheckForAvailableSlots();
    const std::vector<engine::GameObject*>& CheckForOccupiedSlots();
    UIHero* InstantiateCard(engine::GameObject* slot, const ObjectTemplate* hero);
    void HideNotMergable(const UIHero& dragged);
    void ReturnAllColors();

    // Two cards merge when they stand for the same kind at the same level below the highest.
    bool CanMerge(const UIHero& dragged, const UIHero& target) const;
    // The cards on the board, in board order.
    std::vector<UIHero*> Cards() const;
    UISlot* SlotAt(int index) const {
        return index >= 0 && index < int(slots.size()) ? slots[index] : nullptr;
    }

    // IPlayerBoard.
    bool HasFreeSlot() const override;
    void PlaceBoughtHero(const ObjectTemplate* heroTemplate) override { SpawnAndBuy(heroTemplate); }
    engine::Event<int>& MergeEvents() override { return OnMergeHero; }

    BattleContext* context() const { return ctx_; }

private:
    // IGuidedBattle: what the battle's guide reaches of the board and the match.
    engine::GameObject& GuideObject() override { return *gameObject(); }
    engine::SceneButton& BuyButton() override { return buyButton; }
    engine::SceneButton& CastleButton() override { return castleButton; }
    std::vector<GuidedSlot> Slots() const override;
    int CardCount() const override { return int(Cards().size()); }
    std::optional<engine::Vec3> WorldToScreen(const engine::Vec3& world) const override;
    int FightCount() const override { return ctx_ ? ctx_->setup.fightCount : 0; }
    bool MatchRunning() const override;
    void EmptyOpponentPurse() override;
    void ShowCastleButton(bool shown) override;
    void ReplaceBuyingHero() override;
    bool GameOver() const override;
    float EndsInTimer() const override;
    int GroundHeroLead() const override;
    int PlayerMana() const override;
    void CountHelp(bool buyHint, bool releaseHint) override;

    BattleContext* ctx_;
    engine::Subscription buyPressed_, castlePressed_;
};

}  // namespace qb
