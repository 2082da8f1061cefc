#include "tutorial/battle_tutorial.h"

#include <string>

#include "engine/world.h"

namespace qb {

namespace {
constexpr float kCardSize = 120;
constexpr float kFieldMarkSize = 150;

// The guide's part of the board the bot plays on, or none.
BattleTutorial* PartOf(IGuidedBot& bot) {
    IGuidedBattle* board = bot.Battle();
    return board ? board->GuideObject().GetComponent<BattleTutorial>() : nullptr;
}

// The board index of a slot's element, or -1 for an element that is no slot's.
int SlotOf(const BattleTutorial& battle, const SceneElement* element) {
    for (size_t i = 0; i < battle.slotElements.size(); ++i)
        if (&battle.slotElements[i] == element) return int(i);
    return -1;
}
}  // namespace

BattleTutorial::BattleTutorial(IGuidedBattle* board, TutorialManager* tutorial)
    : board_(board), tutorial_(tutorial) {
    for (int i = 0; i < kSlots; ++i) slotElements[size_t(i)].name = "Slot" + std::to_string(i);
}

void BattleTutorial::Register() {
    registered_ = true;
    TutorialManager* t = tutorial_;
    if (board_->MatchRunning() && t && t->hintsOptions) hints.Init(*t->hintsOptions, board_->FightCount());
    if (!t) return;
    scene_.id = StepScene::Core;
    scene_.clock = &world().clock;
    SceneButton* buyButton = &board_->BuyButton();
    SceneButton* castleButton = &board_->CastleButton();
    scene_.buttons = {buyButton, castleButton};
    SceneElement* buy = &buyButtonElement;
    SceneElement* castle = &castleButtonElement;
    using C = TutorialComponent;
    scene_.components = {
        C{StepId::firstBattleIntro, nullptr, nullptr, false},
        C{StepId::buy, buy, buyButton, false},
        C{StepId::mana, nullptr, nullptr, false},
        C{StepId::buyAgain, buy, buyButton, false},
        C{StepId::merge, &slotElements[0], nullptr, true},
        C{StepId::mergeResult, nullptr, nullptr, false},
        C{StepId::mergeResultDescr, &fieldElement, nullptr, false},
        C{StepId::castle, castle, nullptr, false},
        C{StepId::fight, nullptr, nullptr, false},
        C{StepId::towers, nullptr, nullptr, false},
        C{StepId::towersUpgradeButton, castle, castleButton, false},
        C{StepId::towersUpgrade, castle, nullptr, true},
        C{StepId::secondFight, nullptr, nullptr, false},
    };
    scene_.onStepStarted = [this](StepId step) { OnStepStarted(step); };
    Layout();
    t->SceneReady(&scene_);
}

void BattleTutorial::OnStepStarted(StepId step) {
    TutorialManager* t = tutorial_;
    if (!board_->MatchRunning() || !t) return;
    auto occupied = [this](int which) -> SceneElement* {
        int seen = 0;
        for (const GuidedSlot& s : board_->Slots())
            if (s.occupied && seen++ == which) return &slotElements[size_t(s.index)];
        return nullptr;
    };
    switch (step) {
        case StepId::firstBattleIntro:
            // The first battle opens with the opponent's purse empty and the castle button out of
            // the way until the castle is explained.
            board_->EmptyOpponentPurse();
            board_->ShowCastleButton(false);
            break;
        case StepId::towers:
            board_->EmptyOpponentPurse();
            break;
        case StepId::buy:
        case StepId::buyAgain:
            board_->ReplaceBuyingHero();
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
            board_->ShowCastleButton(true);
            break;
        default:
            break;
    }
}

engine::Vec3 BattleTutorial::ReleaseScreenPoint() const {
    auto p = board_->WorldToScreen(releasePoint);
    return p ? *p : fieldElement.Center();
}

std::optional<engine::Vec3> BattleTutorial::FieldMiddleScreenPoint() const {
    if (!board_) return std::nullopt;
    return board_->WorldToScreen({0, 0, 0});
}

void BattleTutorial::Layout() {
    if (layoutFromView) return;
    // The board's own layout: the slots where the board places its cards, the field point seen
    // through the battle camera. A window replaces these with its UI elements' rectangles.
    for (const GuidedSlot& s : board_->Slots())
        slotElements[size_t(s.index)].SetCenter(s.screenPosition.x, s.screenPosition.y, kCardSize, kCardSize);
    engine::Vec3 field = ReleaseScreenPoint();
    fieldElement.SetCenter(field.x, field.y, kFieldMarkSize, kFieldMarkSize);
}

bool BattleTutorial::FreePlay() const {
    TutorialManager* t = tutorial_;
    if (!t) return false;
    if (t->isTutorialFinished)
        return t->hintsOptions && board_->FightCount() <= t->hintsOptions->lastHintedFightCount;
    // In the guided battles, once the guide has let the player play on.
    return (t->currentStepId == StepId::fight || t->currentStepId == StepId::secondFight) &&
           !t->tutorChar.shown;
}

void BattleTutorial::Update() {
    if (!registered_) Register();
    Layout();
    TutorialManager* t = tutorial_;
    if (t && t->scene() == &scene_) t->Update(time().unscaledDeltaTime);
    if (board_->MatchRunning() && hints.enabled)
        hints.Tick(*board_, board_->CardCount(), time().deltaTime, FreePlay(), &world().clock);
}

// Compares enum values, so the lock depends on StepId's numeric order: a step inserted before
// mergeResultDescr is locked too.
bool TutorialBattleGuide::ReleaseLocked() const {
    return !tutorial_.isTutorialFinished && int(tutorial_.currentStepId) < int(StepId::mergeResultDescr);
}

// The flag is copied first, because the answer must describe the merge that just happened whatever
// CompleteStep changes. It works once; later merges return false until a merge step arms it again.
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

void TutorialBattleGuide::AttachTo(IGuidedBattle& board) {
    board.GuideObject().AddComponent<BattleTutorial>(&board, &tutorial_);
}

bool TutorialBattleGuide::LeadBot(IGuidedBot& bot) {
    TutorialManager* t = &tutorial_;
    BattleTutorial* battle = PartOf(bot);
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
        const int from = SlotOf(*battle, t->fingerFrom);
        if (from < 0) return false;
        // Where the finger ends, as a person following it would drop the card.
        if (t->fingerTo == &battle->fieldElement) return bot.ReleaseSlot(from, t->fingerTo->Center());
        const int to = SlotOf(*battle, t->fingerTo);
        return to >= 0 && bot.MergeSlots(from, to);
    }
    return false;
}

bool TutorialBattleGuide::AnswerHints(IGuidedBot& bot) {
    BattleTutorial* battle = PartOf(bot);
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
