/*
 * Carries out the blue player's commands, whether given live or read from a recording. Execute
 * runs a command at once between frames and queues it during one; BeforeFrame plays the recorded
 * commands due and then the queue. Both ways end in Run, which stamps the frame, asks Check, acts
 * on the board or match, and records what was accepted. ToJson and FromJson turn a command into a
 * JSON array and back.
 */
#include "battle/commands.h"

#include <cmath>

#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "battle/game_manager.h"
#include "engine/log.h"

namespace qb {

const char* CommandName(BattleCommand::Kind kind) {
    switch (kind) {
        case BattleCommand::Kind::Buy:
            return "buy";
        case BattleCommand::Kind::Merge:
            return "merge";
        case BattleCommand::Kind::Release:
            return "release";
        case BattleCommand::Kind::Upgrade:
            return "upgrade";
        case BattleCommand::Kind::Leave:
            return "leave";
    }
    return "?";
}

// The fields after the kind depend on it: a release from slot 5 to x 1.5, z -3 in frame 240 gives
// [240, "release", 5, 1.5, -3]. FromJson expects the same order and the exact length.
nlohmann::json BattleCommand::ToJson() const {
    switch (kind) {
        case Kind::Merge:
            return {frame, CommandName(kind), slot, target};
        case Kind::Release:
            return {frame, CommandName(kind), slot, x, z};
        default:
            return {frame, CommandName(kind)};
    }
}

std::optional<BattleCommand> BattleCommand::FromJson(const nlohmann::json& j, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<BattleCommand> {
        if (error) *error = what + ": " + j.dump();
        return std::nullopt;
    };
    // The length is tested before the elements are read. A negative or fractional frame is refused
    // too.
    if (!j.is_array() || j.size() < 2 || !j[0].is_number_unsigned() || !j[1].is_string())
        return fail("a command is [frame, kind, ...]");
    BattleCommand c;
    c.frame = j[0].get<uint64_t>();
    const std::string kind = j[1].get<std::string>();
    // The range is tested on 64 bits, before the value is narrowed to int, so a huge number cannot
    // wrap round into a valid slot.
    auto slotOf = [](const nlohmann::json& v) {
        return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < UIHeroSpawner::kSlotCount;
    };
    if (kind == "buy" || kind == "upgrade" || kind == "leave") {
        if (j.size() != 2) return fail("a " + kind + " is [frame, \"" + kind + "\"]");
        c.kind = kind == "buy" ? Kind::Buy : kind == "upgrade" ? Kind::Upgrade : Kind::Leave;
    } else if (kind == "merge") {
        if (j.size() != 4 || !slotOf(j[2]) || !slotOf(j[3]))
            return fail("a merge is [frame, \"merge\", slot, target slot], slots 0 to 11");
        c.kind = Kind::Merge;
        c.slot = j[2].get<int>();
        c.target = j[3].get<int>();
    } else if (kind == "release") {
        if (j.size() != 5 || !slotOf(j[2]) || !j[3].is_number() || !j[4].is_number())
            return fail("a release is [frame, \"release\", slot, x, z], slots 0 to 11");
        c.kind = Kind::Release;
        c.slot = j[2].get<int>();
        c.x = j[3].get<float>();
        c.z = j[4].get<float>();
        // Tested after the conversion, since a number that fits a double, such as 1e300, can
        // become infinite as a float.
        if (!std::isfinite(c.x) || !std::isfinite(c.z)) return fail("a release point must be finite");
    } else {
        return fail("unknown command \"" + kind + "\"");
    }
    return c;
}

BattleCommands::BattleCommands(BattleContext& ctx, engine::World& world) : ctx_(ctx), world_(world) {
    beforeFrame_ = world.beforeFrame.Subscribe([this] { BeforeFrame(); });
}

uint64_t BattleCommands::NextFrame() const {
    // Between two frames and at the start of one the clock still counts the frame before.
    return world_.clock.frameCount + 1;
}

// Gives the reason a command is refused, or an empty string when it may run. It changes nothing,
// so Execute can ask it ahead of time. The first tests guard the pointers used further down.
std::string BattleCommands::Check(const BattleCommand& c) const {
    const GameManager* game = ctx_.game;
    if (!game || !board) return "the battle has no board";
    if (!game->Started()) return "the battle has not started";
    if (ctx_.match->GameIsOver()) return "the battle is over";
    auto cardIn = [this](int slot) -> UIHero* {
        UISlot* s = board->SlotAt(slot);
        return s ? s->Card() : nullptr;
    };
    switch (c.kind) {
        case BattleCommand::Kind::Buy:
            if (!board->buyButton.interactable) return "the buy button is locked";
            if (!ctx_.economy->CanBuyStatus(Product::buyHero, Team::blue))
                return "no mana or no free slot for a hero";
            return {};
        case BattleCommand::Kind::Upgrade:
            if (!board->castleButton.interactable) return "the castle button is locked";
            if (!ctx_.economy->CanBuyStatus(Product::buyCastleUpgrade, Team::blue))
                return "no mana for the castle upgrade, or the castle is at its highest level";
            return {};
        case BattleCommand::Kind::Merge: {
            UIHero* card = cardIn(c.slot);
            UIHero* target = cardIn(c.target);
            // Names the source slot when both are empty. A slot number outside the board also
            // reads as having no card.
            if (!card || !target) return "no card in slot " + std::to_string(card ? c.target : c.slot);
            if (!board->CanMerge(*card, *target))
                return "the cards differ in kind or level, or are at the top";
            return {};
        }
        case BattleCommand::Kind::Release:
            if (!cardIn(c.slot)) return "no card in slot " + std::to_string(c.slot);
            // Commands built in code never pass through FromJson, so the point is tested here as
            // well. A point in the red half is accepted; ReleaseAt moves it to the middle line.
            if (!std::isfinite(c.x) || !std::isfinite(c.z)) return "the release point is not on the field";
            if (ctx_.guide && ctx_.guide->ReleaseLocked()) return "the field is closed for now";
            return {};
        case BattleCommand::Kind::Leave:
            return {};
    }
    return "unknown command";
}

bool BattleCommands::Execute(BattleCommand c) {
    if (world_.InFrame()) {
        pending_.push_back(c);
        // Only a forecast, as Run checks again later. If two merges queued in one frame both use
        // the card in slot 3, both may return true, yet the second is refused once the first has
        // consumed that card.
        return Check(c).empty();
    }
    return Run(c);
}

bool BattleCommands::Run(BattleCommand c) {
    // Replaces whatever frame the caller set, so a recorded command carries the frame it really
    // ran before.
    c.frame = NextFrame();
    if (std::string why = Check(c); !why.empty()) {
        ++refused_;
        lastRefusal_ = std::string(CommandName(c.kind)) + ": " + why;
        return false;
    }
    // May be null for the kinds that use no slot. For a merge or a release, Check has just found
    // the cards, so the calls below can rely on them.
    UISlot* slot = board->SlotAt(c.slot);
    switch (c.kind) {
        case BattleCommand::Kind::Buy:
            // Through the button, so the tutorial's steps see the press.
            board->buyButton.Press();
            break;
        case BattleCommand::Kind::Upgrade:
            board->castleButton.Press();
            break;
        case BattleCommand::Kind::Merge:
            slot->Card()->MergeInto(*board->SlotAt(c.target)->Card());
            break;
        case BattleCommand::Kind::Release:
            slot->Card()->ReleaseAt({c.x, 0, c.z});
            break;
        case BattleCommand::Kind::Leave:
            ctx_.match->LeaveMatch();
            break;
    }
    // Refused commands have already returned, so the record holds only those that acted, in the
    // order they ran.
    if (record) record->push_back(c);
    return true;
}

void BattleCommands::BeforeFrame() {
    const uint64_t frame = NextFrame();
    // Expects the replay sorted by frame. With frame 100 next and entries at 98, 100, 100 and 103,
    // the first counts as a failure, the next two run and the last waits.
    while (next_ < replay_.size() && replay_[next_].frame <= frame) {
        // A command whose frame went by unplayed is as much a failure as one its check refused.
        if (replay_[next_].frame != frame || !Run(replay_[next_])) ++replayFailures_;
        ++next_;
    }
    // Swapped out first, so a command queued while these run waits for the next call and does not
    // disturb the loop.
    std::vector<BattleCommand> pending;
    pending.swap(pending_);
    for (const BattleCommand& c : pending) Run(c);
}

}  // namespace qb
