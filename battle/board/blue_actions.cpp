/*
 * Turns the blue side's inputs into compact JSON arrays and back, and plays them on a board again.
 * DescribeUnder reduces a drop target to a kind and a slot index, ToJson and FromJson convert the
 * whole action, and ApplyBlueAction looks the objects up by index, since pointers mean nothing in
 * another run. BlueReplayer feeds the actions in by frame, so the replayed match has to reach the
 * same board at the same frame.
 */
#include "battle/board/blue_actions.h"

#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "battle/game_manager.h"
#include "engine/world.h"

namespace qb {

namespace {
// These words are the stored form, and FromJson compares against the same ones, so a change here
// must be made there too.
const char* UnderName(BlueAction::Under u) {
    switch (u) {
        case BlueAction::Under::None:
            return "none";
        case BlueAction::Under::Slot:
            return "slot";
        case BlueAction::Under::Card:
            return "card";
        case BlueAction::Under::Field:
            return "field";
    }
    return "none";
}
}  // namespace

nlohmann::json BlueAction::ToJson() const {
    switch (kind) {
        case Kind::Buy:
            return {frame, "buy"};
        case Kind::Upgrade:
            return {frame, "upgrade"};
        // Seven elements in a fixed order: a card from slot 3 let go over slot 5 at frame 120
        // becomes [120,"drag",3,410.5,220.0,"slot",5].
        case Kind::Drag:
            return {frame, "drag", fromSlot, x, y, UnderName(under), underSlot};
    }
    return {};
}

std::optional<BlueAction> BlueAction::FromJson(const nlohmann::json& j, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<BlueAction> {
        if (error) *error = what + ": " + j.dump();
        return std::nullopt;
    };
    // The unsigned test rejects a negative or fractional frame. Types are checked before the
    // values are read, here and for drags, because get throws on a mismatch instead of reporting
    // through error.
    if (!j.is_array() || j.size() < 2 || !j[0].is_number_unsigned() || !j[1].is_string())
        return fail("an action is [frame, kind, ...]");
    BlueAction a;
    a.frame = j[0].get<uint64_t>();
    std::string kind = j[1].get<std::string>();
    if (kind == "buy") {
        a.kind = Kind::Buy;
    } else if (kind == "upgrade") {
        a.kind = Kind::Upgrade;
    } else if (kind == "drag") {
        if (j.size() != 7 || !j[2].is_number_integer() || !j[3].is_number() || !j[4].is_number() ||
            !j[5].is_string() || !j[6].is_number_integer())
            return fail("a drag is [frame, \"drag\", fromSlot, x, y, under, underSlot]");
        a.kind = Kind::Drag;
        a.fromSlot = j[2].get<int>();
        a.x = j[3].get<float>();
        a.y = j[4].get<float>();
        std::string under = j[5].get<std::string>();
        if (under == "none")
            a.under = Under::None;
        else if (under == "slot")
            a.under = Under::Slot;
        else if (under == "card")
            a.under = Under::Card;
        else if (under == "field")
            a.under = Under::Field;
        else
            return fail("unknown drop target \"" + under + "\"");
        a.underSlot = j[6].get<int>();
    } else {
        return fail("unknown action \"" + kind + "\"");
    }
    return a;
}

void DescribeUnder(const UIHeroSpawner& board, engine::GameObject* under, BlueAction& action) {
    action.under = BlueAction::Under::None;
    action.underSlot = -1;
    if (!under) return;
    if (under == board.field) {
        action.under = BlueAction::Under::Field;
        return;
    }
    // A slot and the card in it are separate objects, so both are compared. An object that matches
    // neither keeps the None and -1 set above.
    for (UISlot* slot : board.slots) {
        if (under == slot->gameObject()) {
            action.under = BlueAction::Under::Slot;
            action.underSlot = slot->slotIndex;
            return;
        }
        if (UIHero* card = slot->Card(); card && under == card->gameObject()) {
            action.under = BlueAction::Under::Card;
            action.underSlot = slot->slotIndex;
            return;
        }
    }
}

// True means the press or drag was carried out on objects that were found; whether it bought,
// merged or released anything is not checked here.
bool ApplyBlueAction(const BlueAction& a, UIHeroSpawner& board, GameManager& /*game*/) {
    switch (a.kind) {
        case BlueAction::Kind::Buy:
            // Through the buttons, as the player pressed them.
            board.buyButton.Press();
            return true;
        case BlueAction::Kind::Upgrade:
            board.castleButton.Press();
            return true;
        case BlueAction::Kind::Drag: {
            UISlot* from = board.SlotAt(a.fromSlot);
            UIHero* card = from ? from->Card() : nullptr;
            if (!card) return false;
            // Stays null for a drop over nothing, which is still a valid drag. A named slot or
            // card that cannot be found makes the action fail instead.
            engine::GameObject* under = nullptr;
            if (a.under == BlueAction::Under::Field) {
                under = board.field;
            } else if (a.under == BlueAction::Under::Slot || a.under == BlueAction::Under::Card) {
                UISlot* slot = board.SlotAt(a.underSlot);
                if (!slot) return false;
                under = slot->gameObject();
                if (a.under == BlueAction::Under::Card) {
                    UIHero* target = slot->Card();
                    if (!target) return false;
                    under = target->gameObject();
                }
            }
            engine::Vec3 pointer{a.x, a.y, 0};
            // The action stores only where the pointer let go, so the drag starts from the card's
            // own position. All three calls run within one frame, in the order of a real drag.
            card->OnBeginDrag(card->screenPosition);
            card->OnDrag(pointer, under);
            card->OnEndDrag(pointer, under);
            return true;
        }
    }
    return false;
}

void BlueReplayer::Update() {
    const uint64_t frame = time().frameCount;
    // Actions of one frame are played together in stored order, and the list has to be sorted by
    // frame: with 10, 10, 8 the first two play at frame 10 and the last counts as failed.
    while (next_ < actions_.size() && actions_[next_].frame <= frame) {
        // An action whose frame went by unplayed is as much a failure as one the board refused.
        if (actions_[next_].frame != frame || !ApplyBlueAction(actions_[next_], *board_, *game_)) ++failed_;
        ++next_;
    }
}

}  // namespace qb
