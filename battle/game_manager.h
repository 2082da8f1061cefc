// The match controller: the scene object that runs one match. It owns the match's three
// pieces and sets them in the battle's context when it wakes, so every object of the battle
// reaches the one it needs there:
// - ctx.match (match_state.h): the clock, the result, castle levels, decks, merge statistics;
// - ctx.economy (match_economy.h): mana, prices and purchases;
// - ctx.field (field_lists.h): who stands where, the removal sweep, the nearest-enemy grid.
// The controller starts the match (decks, mana, towers, waves, the opponent, the report) and
// steps the pieces once a frame in a fixed order. One per battle scene (ctx.game).
#pragma once

#include <optional>

#include "battle/battle_context.h"
#include "battle/field_lists.h"
#include "battle/match_economy.h"
#include "battle/match_peers.h"
#include "battle/match_state.h"
#include "engine/game_object.h"

namespace qb {

class GameManager : public engine::Component {
public:
    explicit GameManager(BattleContext* ctx);
    ~GameManager() override;

    // The other players of the match, wired when the scene is built.
    MatchPeers peers;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The pieces (also ctx.match, ctx.economy, ctx.field).
    MatchState& match() { return *match_; }
    const MatchState& match() const { return *match_; }
    MatchEconomy& economy() { return *economy_; }
    const MatchEconomy& economy() const { return *economy_; }
    FieldLists& field() { return *field_; }
    const FieldLists& field() const { return *field_; }

    void ShowCriticalHitText(const engine::Vec3& position);

    // Positions, hit points, mana and the random state folded into one number.
    uint64_t StateHash() const;
    BattleContext* context() const { return ctx_; }
    // The match has begun: decks built, mana handed out.
    bool Started() const { return matchStarted_; }

private:
    void DevelopmentKeys();
    void Detach();

    BattleContext* ctx_;
    std::optional<FieldLists> field_;
    std::optional<MatchState> match_;
    std::optional<MatchEconomy> economy_;
    bool matchStarted_ = false;
};

}  // namespace qb
