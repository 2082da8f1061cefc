#include "battle/board/blue_bot.h"

#include <algorithm>

#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "battle/field_lists.h"
#include "battle/match_economy.h"
#include "battle/match_state.h"
#include "battle/unit.h"
#include "engine/world.h"

namespace qb {

void BlueBot::Start() {
    releaseLevel = rng.Range(policy.minReleaseLevel, policy.maxReleaseLevel + 1);
    castleTarget = rng.Range(policy.minCastleLevel, policy.maxCastleLevel + 1);
}

void BlueBot::Update() {
    if (!ctx_->match || !board_ || ctx_->match->GameIsOver()) return;
    // A paused game (a guide's step, a hint) waits for the player, so the bot keeps thinking on
    // real time; it then only does what the guide or the hint asks.
    const bool paused = world().clock.timeScale == 0;
    clock_ += paused ? time().unscaledDeltaTime : time().deltaTime;
    if (clock_ < policy.thinkTime) return;
    clock_ = 0;
    // A guide on screen comes first; a hint that holds the game is answered, nothing else.
    IBattleGuide* guide = ctx_ ? ctx_->guide : nullptr;
    if (guide && guide->LeadBot(*this)) return;
    if (paused) {
        if (guide) guide->AnswerHints(*this);
        return;
    }
    Decide();
}

bool BlueBot::Decide() {
    if (!ctx_->match || ctx_->match->GameIsOver()) return false;
    // An enemy close to the castle comes first, then the board's own growth.
    if (Threat() && TryRelease(false)) return true;
    if (TryMerge()) return true;
    if (TryRelease(true)) return true;
    if (!savingForCastle && ctx_->match->CastleLevel(Team::blue) < castleTarget &&
        rng.Value() < policy.upgradeChance)
        savingForCastle = true;
    if (savingForCastle) {
        if (TryUpgrade()) {
            savingForCastle = false;
            return true;
        }
        // Saving means no new heroes; a full board still makes room below.
        if (board_->HasFreeSlot()) return false;
    }
    if (TryBuy()) return true;
    // A full board with nothing to merge must make room.
    if (!board_->HasFreeSlot()) return TryRelease(false);
    return false;
}

bool BlueBot::Give(const BattleCommand& command) {
    return ctx_ && ctx_->commands && ctx_->commands->Execute(command);
}

bool BlueBot::Merge(UIHero& card, UIHero& target) {
    UISlot* from = card.Slot();
    UISlot* to = target.Slot();
    return from && to && Give(BattleCommand::Merge(from->slotIndex, to->slotIndex));
}

bool BlueBot::Release(UIHero& card, const engine::Vec3& point) {
    UISlot* from = card.Slot();
    return from && Give(BattleCommand::Release(from->slotIndex, point));
}

bool BlueBot::Press(const engine::SceneButton& button) {
    if (&button == &board_->buyButton) return Give(BattleCommand::Buy());
    if (&button == &board_->castleButton) return Give(BattleCommand::Upgrade());
    return false;
}

bool BlueBot::TryMerge() {
    const std::vector<UIHero*> cards = board_->Cards();
    // Every pair that may merge, lowest level first so the board keeps room.
    struct Pair {
        UIHero *from, *to;
    };
    std::vector<Pair> pairs;
    int lowest = 1 << 30;
    for (size_t i = 0; i < cards.size(); ++i)
        for (size_t j = i + 1; j < cards.size(); ++j)
            if (board_->CanMerge(*cards[i], *cards[j])) {
                int level = cards[i]->currentHeroMergeLevel;
                if (level < lowest) {
                    lowest = level;
                    pairs.clear();
                }
                if (level == lowest) pairs.push_back({cards[i], cards[j]});
            }
    if (pairs.empty()) return false;
    Pair p = pairs[rng.Range(0, int(pairs.size()))];
    if (rng.Range(0, 2) == 1) std::swap(p.from, p.to);
    if (!Merge(*p.from, *p.to)) return false;
    merges += 1;
    return true;
}

Unit* BlueBot::Threat() const {
    Unit* deepest = nullptr;
    for (Unit* u : ctx_->field->GetMyEnemies(Team::blue)) {
        float z = u->GetUnitPosition().z;
        if (z < policy.threatDepth && (!deepest || z < deepest->GetUnitPosition().z)) deepest = u;
    }
    return deepest;
}

UIHero* BlueBot::HighestCard() const {
    UIHero* best = nullptr;
    for (UIHero* c : board_->Cards())
        if (!best || c->currentHeroMergeLevel > best->currentHeroMergeLevel) best = c;
    return best;
}

bool BlueBot::TryRelease(bool onlyRipe) {
    UIHero* card = HighestCard();
    if (!card) return false;
    if (onlyRipe && card->currentHeroMergeLevel < releaseLevel) return false;
    engine::Vec3 point;
    if (Unit* threat = Threat()) {
        // Land a little in front of the intruder, between it and the red side.
        engine::Vec3 t = threat->GetUnitPosition();
        point = {std::clamp(t.x, -policy.dropHalfWidth, policy.dropHalfWidth), 0,
                 std::min(t.z + 1.5f, policy.dropZMax)};
    } else {
        point = {rng.Range(-policy.dropHalfWidth, policy.dropHalfWidth), 0,
                 rng.Range(policy.dropZMin, policy.dropZMax)};
    }
    if (!Release(*card, point)) return false;
    releases += 1;
    return true;
}

bool BlueBot::TryBuy() {
    if (!ctx_->economy->CanBuyStatus(Product::buyHero, Team::blue)) return false;
    if (!Press(board_->buyButton)) return false;
    buys += 1;
    return true;
}

bool BlueBot::TryUpgrade() {
    if (!ctx_->economy->CanBuyStatus(Product::buyCastleUpgrade, Team::blue)) return false;
    if (!Press(board_->castleButton)) return false;
    upgrades += 1;
    return true;
}

IGuidedBattle* BlueBot::Battle() {
    return board_;
}

namespace {
UIHero* CardIn(const UIHeroSpawner& board, int index) {
    for (UISlot* s : board.slots)
        if (s->slotIndex == index) return s->Card();
    return nullptr;
}
}  // namespace

bool BlueBot::MergeSlots(int from, int to) {
    UIHero* card = board_ ? CardIn(*board_, from) : nullptr;
    UIHero* target = board_ ? CardIn(*board_, to) : nullptr;
    if (!card || !target) return false;
    Merge(*card, *target);
    merges += 1;
    return true;
}

bool BlueBot::ReleaseSlot(int from, const engine::Vec3& screen) {
    UIHero* card = board_ ? CardIn(*board_, from) : nullptr;
    if (!card) return false;
    Release(*card, board_->heroSpawnManager->PositionConverterByCam(screen));
    releases += 1;
    return true;
}

}  // namespace qb
