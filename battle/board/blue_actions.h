// The blue side's actions as a replay stores them: buy, castle upgrade, and a card drag (from a
// slot to a pointer position over a slot, a card or the field), each with its frame. Applying
// an action goes through the board's own operations, exactly as the player or the bot did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/game_object.h"

namespace qb {

class GameManager;
class UIHero;
class UIHeroSpawner;

struct BlueAction {
    enum class Kind { Buy, Upgrade, Drag };
    enum class Under { None, Slot, Card, Field };
    uint64_t frame = 0;
    Kind kind = Kind::Buy;
    int fromSlot = -1;   // Drag: the slot of the dragged card
    float x = 0, y = 0;  // Drag: where the pointer lets go (pixels)
    Under under = Under::None;
    int underSlot = -1;  // Slot / Card: the slot under the pointer, or the slot of the card there

    bool operator==(const BlueAction&) const = default;
    nlohmann::json ToJson() const;
    static std::optional<BlueAction> FromJson(const nlohmann::json& j, std::string* error);
};

// Collects the actions of one match as they happen.
struct BlueActionLog {
    std::vector<BlueAction> actions;
};

// Describes a drop target for the log.
void DescribeUnder(const UIHeroSpawner& board, engine::GameObject* under, BlueAction& action);

// Performs the action on the board. False when the board does not hold what it names.
bool ApplyBlueAction(const BlueAction& action, UIHeroSpawner& board, GameManager& game);

// Plays stored actions back at their frames, in the place of the player.
class BlueReplayer : public engine::Component {
public:
    BlueReplayer(UIHeroSpawner* board, GameManager* game, std::vector<BlueAction> actions)
        : board_(board), game_(game), actions_(std::move(actions)) {}
    void Update() override;
    size_t applied() const { return next_; }
    size_t failed() const { return failed_; }

private:
    UIHeroSpawner* board_;
    GameManager* game_;
    std::vector<BlueAction> actions_;
    size_t next_ = 0, failed_ = 0;
};

}  // namespace qb
