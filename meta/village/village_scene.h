// The village in the meta scene: the board, its workers and, in autoplay, the player who tends
// it. The game adds it to every meta scene; the screen finds it through the meta controller's
// board.
#pragma once

#include <memory>

#include "config/battle_options.h"
#include "engine/game_object.h"
#include "meta/village/board_controller.h"
#include "meta/village/village_tutorial.h"

namespace qb {

class Session;
struct MetaData;
class VillageBot;

class VillageScene : public engine::Component {
public:
    VillageScene(Session& session, const MetaData& data, const std::vector<HeroesTransforms>* heroes);
    ~VillageScene() override;
    void Update() override;
    void OnDestroy() override;

    BoardController& board() { return *board_; }
    MetaUnitController& workers() { return workers_; }
    VillageBot* bot() { return bot_.get(); }
    void EnableAutoplay();

private:
    Session& session_;
    const std::vector<HeroesTransforms>* heroes_;
    MetaUnitController workers_;
    VillageTutorial tutorial_;
    std::unique_ptr<BoardController> board_;
    std::unique_ptr<VillageBot> bot_;
};

// Adds the village to a meta scene's world and makes it the meta controller's board.
VillageScene* AddVillage(engine::World& world, Session& session, const MetaData& data,
                         const std::vector<HeroesTransforms>* heroes, bool autoplay);

// The village's part of the autoplay: one frame of tending it. True when there is nothing left
// to do for now, so the next fight may start.
bool VillageAutoplayStep(engine::World& world);

}  // namespace qb
