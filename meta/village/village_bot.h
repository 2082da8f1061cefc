// The autoplay's village player: takes the finished house out of the citadel and places it (on
// a level-1 house when there is one, so it merges), merges equal houses with a long press and a
// drag, upgrades the citadel when the silver is there and buys the next house with gold. Every
// move goes through the board's pointer operations and the citadel popup's buttons, as a
// player's taps do.
#pragma once

#include <optional>
#include <vector>

#include "config/battle_options.h"
#include "meta/village/board_controller.h"

namespace qb {

class VillageBot {
public:
    VillageBot(BoardController& board, MetaGameManager& meta, const std::vector<HeroesTransforms>* heroes)
        : board_(board), meta_(meta), heroes_(heroes) {}
    // One frame; true when nothing is left to do for now.
    bool Step();
    // A house centre where a house fits on free ground, nearest the citadel first.
    static std::optional<engine::Vec3> FindFreeSpot(BoardController& board);
    // The faction most of the deck belongs to (its houses raise those heroes' criticals).
    Faction PreferredFaction() const;
    // Houses bought per visit of the meta scene: the next one is taken out of the citadel at
    // the next visit, the build having run during the battle.
    int purchasesPerVisit = 1;
    // No house from gold that a waiting hero upgrade needs.
    bool saveGoldForCards = false;

private:
    // The gold the next hero upgrade in reach of its cards would take, when saving for cards.
    int64_t GoldKept() const;
    enum class Phase { Idle, Holding, Dragging, Releasing };
    bool StartSomething();
    bool FollowTheGuide();
    BoardController& board_;
    MetaGameManager& meta_;
    const std::vector<HeroesTransforms>* heroes_;
    Phase phase_ = Phase::Idle;
    engine::Vec3 pressAt_, dropAt_;
    int frames_ = 0;
    int purchases_ = 0;
};

}  // namespace qb
