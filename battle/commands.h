// The player's inputs to a battle as commands: buy a hero, merge two cards, release a card at a
// field point, buy a castle upgrade, leave. Whoever plays the blue side (the window, the bot, a
// test, a replay) issues the same commands, and each has a check (may it run now, and if not,
// why) and an execution. A command names slots of the board and points of the field, never
// screen pixels, so a match recorded in a window of any size replays to the same state.
//
// A command given between two frames (a tap in the window, a test) runs at once; one given while a
// frame runs (the bot thinks in its update) waits for the start of the next frame. Either way it
// runs before the frame it is stamped with, so a replay that runs each command at the start of
// its frame sees the same match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "battle/battle_context.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/world.h"

namespace qb {

class GameManager;
class UIHeroSpawner;

struct BattleCommand {
    enum class Kind { Buy, Merge, Release, Upgrade, Leave };
    uint64_t frame = 0;  // the frame it ran in (set when it runs)
    Kind kind = Kind::Buy;
    int slot = -1;       // Merge, Release: the slot of the card that moves
    int target = -1;     // Merge: the slot of the card it merges into
    float x = 0, z = 0;  // Release: the field point (the field is the plane y = 0)

    static BattleCommand Buy() { return {0, Kind::Buy}; }
    static BattleCommand Upgrade() { return {0, Kind::Upgrade}; }
    static BattleCommand Leave() { return {0, Kind::Leave}; }
    static BattleCommand Merge(int slot, int target) { return {0, Kind::Merge, slot, target}; }
    static BattleCommand Release(int slot, const engine::Vec3& point) {
        return {0, Kind::Release, slot, -1, point.x, point.z};
    }

    bool operator==(const BattleCommand&) const = default;
    // [frame, "buy"], [frame, "upgrade"], [frame, "leave"], [frame, "merge", slot, target],
    // [frame, "release", slot, x, z].
    nlohmann::json ToJson() const;
    static std::optional<BattleCommand> FromJson(const nlohmann::json& j, std::string* error);
};

const char* CommandName(BattleCommand::Kind kind);

class BattleCommands {
public:
    BattleCommands(BattleContext& ctx, engine::World& world);
    BattleCommands(const BattleCommands&) = delete;
    BattleCommands& operator=(const BattleCommands&) = delete;

    // The board the commands act on, set when the scene is built (the match is the context's).
    UIHeroSpawner* board = nullptr;

    // Why the command cannot run now; empty when it can.
    std::string Check(const BattleCommand& command) const;
    // Between two frames: checks the command and runs it; false, and nothing changes, when the
    // check fails. While a frame runs: keeps it for the start of the next frame and answers
    // whether its check passes now. A command that ran is stamped with its frame and recorded.
    bool Execute(BattleCommand command);
    // Runs the command at once even while a frame runs: for a battle whose scene goes away
    // before the next frame (leaving it for another screen).
    bool ExecuteNow(BattleCommand command) { return Run(command); }

    // Commands that ran are appended here when set.
    std::vector<BattleCommand>* record = nullptr;
    // Plays these commands at the starts of their frames, before any given in the meantime.
    void Replay(std::vector<BattleCommand> commands) {
        replay_ = std::move(commands);
        next_ = 0;
    }
    // Replayed commands whose check failed or whose frame went by unplayed.
    size_t replayFailures() const { return replayFailures_; }
    // Commands refused by their check, and the reason of the last one.
    size_t refused() const { return refused_; }
    const std::string& lastRefusal() const { return lastRefusal_; }

private:
    void BeforeFrame();
    bool Run(BattleCommand command);
    uint64_t NextFrame() const;

    BattleContext& ctx_;
    engine::World& world_;
    engine::Subscription beforeFrame_;
    std::vector<BattleCommand> pending_;
    std::vector<BattleCommand> replay_;
    size_t next_ = 0, replayFailures_ = 0, refused_ = 0;
    std::string lastRefusal_;
};

}  // namespace qb
