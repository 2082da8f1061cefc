#include "tutorial/battle_tutorial.h"

#include <string>

#include "battle/board/blue_bot.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "battle/match_economy.h"
#include "battle/match_state.h"
#include "engine/world.h"

namespace qb {

namespace {
constexpr float kCardSize = 120;
constexpr float kFieldMarkSize = 150;
}  // namespace

BattleTutorial::BattleTutorial(UIHeroSpawner* board, TutorialManager* tutorial)
    : board_(board), tutorial_(tutorial) {
    for (int i = 0; i < kSlots; ++i) slotElements[size_t(i)].name = "Slot" + std::to_string(i);
}

void BattleTutorial::Register() {
    registered_ = true;
    TutorialManager* t = tutorial_;
    if (board_->context()->match && t && t->hintsOptions)
        hints.Init(*t->hintsOptions, board_->context()->setup.fightCount);
    if (!t) return;
    scene_.id = StepScene::Core;
    scene_.clock = &world().clock;
    scene_.buttons = {&board_->buyButton, &board_->castleButton};
    SceneElement* buy = &buyButtonElement;
    SceneElement* castle = &castleButtonElement;
    using C = TutorialComponent;
    scene_.components = {
        C{StepId::firstBattleIntro, nullptr, nullptr, false},
        C{StepId::buy, buy, &board_->buyButton, false},
        C{StepId::mana, nullptr, nullptr, false},
        C{StepId::buyAgain, buy, &board_->buyButton, false},
        C{StepId::merge, &slotElements[0], nullptr, true},
        C{StepId::mergeResult, nullptr, nullptr, false},
        C{StepId::mergeResultDescr, &fieldElement, nullptr, false},
        C{StepId::castle, castle, nullptr, false},
        C{StepId::fight, nullptr, nullptr, false},
        C{StepId::towers, nullptr, nullptr, false},
        C{StepId::towersUpgradeButton, castle, &board_->castleButton, false},
        C{StepId::towersUpgrade, castle, nullptr, true},
        C{StepId::secondFight, nullptr, nullptr, false},
    };
    scene_.onStepStarted = [this](StepId step) { OnStepStarted(step); };
    Layout();
    t->SceneReady(&scene_);
}

void BattleTutorial::OnStepStarted(StepId step) {
    MatchState* match = board_->context()->match;
    MatchEconomy* economy = board_->context()->economy;
    TutorialManager* t = tutorial_;
    if (!match || !economy || !t) return;
    auto occupied = [this](int which) -> SceneElement* {
        int seen = 0;
        for (UISlot* s : board_->slots)
            if (!s->IsFree() && seen++ == which) return &slotElements[size_t(s->slotIndex)];
        return nullptr;
    };
    switch (step) {
        case StepId::firstBattleIntro:
            // The first battle opens with the opponent's purse empty and the castle button out of
            // the way until the castle is explained.
            economy->SetMana(Team::red, 0);
            match->ShowCastleGroup(false);
            break;
        case StepId::towers:
            economy->SetMana(Team::red, 0);
            break;
        case StepId::buy:
        case StepId::buyAgain:
            economy->ReplaceBuyingHero();
            break;
        case StepId::merge:
            t->isMergedHeroReplaced = true;
            t->TutorialFingerEnable(occupied(0), occupied(1), FingerState::slide);
            break;
        case StepId::mergeResultDescr:
            t->isHeroShouldBeReleased = true;
            t->TutorialFingerEnable(occupied(0), &fieldElement, FingerState::slide);
            break;
        case StepId::castle:
            match->ShowCastleGroup(true);
            break;
        default:
            break;
    }
}

engine::Vec3 BattleTutorial::ReleaseScreenPoint() const {
    auto p = board_->context()->camera.WorldToScreen(releasePoint);
    if (!p) return fieldElement.Center();
    return {p->x, p->y, 0};
}

std::optional<engine::Vec3> BattleTutorial::FieldMiddleScreenPoint() const {
    if (!board_ || !board_->context()) return std::nullopt;
    auto p = board_->context()->camera.WorldToScreen({0, 0, 0});
    if (!p) return std::nullopt;
    return engine::Vec3{p->x, p->y, 0};
}

void BattleTutorial::Layout() {
    if (layoutFromView) return;
    // The board's own layout: the slots where the board places its cards, the field point seen
    // through the battle camera. A window replaces these with its UI elements' rectangles.
    for (UISlot* s : board_->slots)
        slotElements[size_t(s->slotIndex)].SetCenter(s->screenPosition.x, s->screenPosition.y, kCardSize,
                                                     kCardSize);
    engine::Vec3 field = ReleaseScreenPoint();
    fieldElement.SetCenter(field.x, field.y, kFieldMarkSize, kFieldMarkSize);
}

bool BattleTutorial::FreePlay() const {
    TutorialManager* t = tutorial_;
    if (!t) return false;
    if (t->isTutorialFinished)
        return t->hintsOptions &&
               board_->context()->setup.fightCount <= t->hintsOptions->lastHintedFightCount;
    // In the guided battles, once the guide has let the player play on.
    return (t->currentStepId == StepId::fight || t->currentStepId == StepId::secondFight) &&
           !t->tutorChar.shown;
}

void BattleTutorial::Update() {
    if (!registered_) Register();
    Layout();
    TutorialManager* t = tutorial_;
    if (t && t->scene() == &scene_) t->Update(time().unscaledDeltaTime);
    if (const BattleContext* battle = board_->context(); battle->match && hints.enabled)
        hints.Tick(*battle, int(board_->Cards().size()), time().deltaTime, FreePlay(), &world().clock);
}

bool TutorialBattleGuide::ReleaseLocked() const {
    return !tutorial_.isTutorialFinished && int(tutorial_.currentStepId) < int(StepId::mergeResultDescr);
}

bool TutorialBattleGuide::OnMerged() {
    const bool yieldsRanger = tutorial_.isMergedHeroReplaced;
    if (yieldsRanger) tutorial_.CompleteStep(tutorial_.currentStepId);
    tutorial_.isMergedHeroReplaced = false;
    return yieldsRanger;
}

void TutorialBattleGuide::OnReleased() {
    if (!tutorial_.isHeroShouldBeReleased) return;
    tutorial_.CompleteStep(tutorial_.currentStepId);
    tutorial_.isHeroShouldBeReleased = false;
}

void TutorialBattleGuide::AttachTo(UIHeroSpawner& board) {
    board.gameObject()->AddComponent<BattleTutorial>(&board, &tutorial_);
}

bool TutorialBattleGuide::LeadBot(BlueBot& bot) {
    TutorialManager* t = &tutorial_;
    UIHeroSpawner* board = bot.board();
    BattleTutorial* battle = board ? board->gameObject()->GetComponent<BattleTutorial>() : nullptr;
    if (t->isTutorialFinished || !t->activeStep() || !battle) return false;
    if (t->scene() != &battle->scene()) return false;
    // A guide that asks for a tap gets one.
    if (t->ClickToContinueButton()) {
        t->ClickToContinue();
        return true;
    }
    // The highlighted button, pressed like any press of it.
    const TutorialComponent* c = t->ActiveComponent();
    if (c && c->targetButton && c->targetButton->interactable) {
        bot.Press(*c->targetButton);
        return true;
    }
    // The finger's slide: the card under its start goes where it ends.
    if (t->fingerState == FingerState::slide && t->fingerFrom && t->fingerTo) {
        UIHero* card = nullptr;
        for (UISlot* s : board->slots)
            if (&battle->slotElements[size_t(s->slotIndex)] == t->fingerFrom) card = s->Card();
        if (!card) return false;
        if (t->fingerTo == &battle->fieldElement) {
            // Where the finger ends, as a person following it would drop the card.
            bot.Release(*card, board->heroSpawnManager->PositionConverterByCam(t->fingerTo->Center()));
            bot.releases += 1;
            return true;
        }
        for (UISlot* s : board->slots)
            if (&battle->slotElements[size_t(s->slotIndex)] == t->fingerTo && s->Card()) {
                bot.Merge(*card, *s->Card());
                bot.merges += 1;
                return true;
            }
    }
    return false;
}

bool TutorialBattleGuide::AnswerHints(BlueBot& bot) {
    UIHeroSpawner* board = bot.board();
    BattleTutorial* battle = board ? board->gameObject()->GetComponent<BattleTutorial>() : nullptr;
    if (!battle) return false;
    const TutorialBuyAndDrop& h = battle->hints;
    if (h.buyHintShown) return bot.TryBuy();
    if (h.releaseHintShown) return bot.TryRelease(false);
    return false;
}

void BattleTutorial::OnDestroy() {
    if (TutorialManager* t = tutorial_) t->SceneGone(&scene_);
}

}  // namespace qb
