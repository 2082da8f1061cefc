// The tutorial's part of a battle scene: the HUD's buttons and the board's slots and field as
// the tutorial's scene elements, the marks of the battle steps on them, the battle's own set-up
// of each step (fixed buys and merges, the opponent's empty purse, the finger's path), the buy
// and release hints, and the finger's clock on real time.
#pragma once

#include <array>
#include <optional>

#include "battle/battle_guide.h"
#include "engine/game_object.h"
#include "tutorial/tutorial_buy_and_drop.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

class BattleTutorial : public engine::Component {
public:
    static constexpr int kSlots = 12;

    BattleTutorial(IGuidedBattle* board, TutorialManager* tutorial);

    // The elements, named as the battle HUD names its UI elements.
    SceneElement buyButtonElement{"ButtonBuy"};
    SceneElement castleButtonElement{"CastleUpgrade"};
    SceneElement fieldElement{"FieldDropPoint"};
    std::array<SceneElement, kSlots> slotElements;
    // Where the release step asks for the hero, on the field (world units, blue half).
    engine::Vec3 releasePoint{0, 0, -5};
    // Set by a window that lays the elements out itself; the board's own layout otherwise.
    bool layoutFromView = false;

    TutorialBuyAndDrop hints;
    TutorialScene& scene() { return scene_; }
    IGuidedBattle* Battle() const { return board_; }

    void Update() override;
    void OnDestroy() override;

    // The screen point of the release step's field point (also where the finger ends).
    engine::Vec3 ReleaseScreenPoint() const;
    // The screen point of the field's middle, halfway between the two castles; none when the
    // camera does not see it.
    std::optional<engine::Vec3> FieldMiddleScreenPoint() const;

private:
    void Register();
    void Layout();
    void OnStepStarted(StepId step);
    bool FreePlay() const;

    IGuidedBattle* board_;
    TutorialManager* tutorial_;
    TutorialScene scene_;
    bool registered_ = false;
};

// The tutorial's hold on a battle: the guided rules while the tutorial runs, the steps that a
// merge or a release ends, the battle's part of the steps on the board, and a bot led by the
// guide. One per game, handed to every battle it starts.
class TutorialBattleGuide : public IBattleGuide {
public:
    explicit TutorialBattleGuide(TutorialManager& tutorial) : tutorial_(tutorial) {}

    bool Finished() const override { return tutorial_.isTutorialFinished; }
    bool ReleaseLocked() const override;
    bool OnMerged() override;
    void OnReleased() override;
    void AttachTo(IGuidedBattle& board) override;
    bool LeadBot(IGuidedBot& bot) override;
    bool AnswerHints(IGuidedBot& bot) override;

private:
    TutorialManager& tutorial_;
};

}  // namespace qb
