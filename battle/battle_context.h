// What every object of one battle shares: the loaded data, the physics and navigation worlds,
// the camera, and the feedback events the presentation listens to. One per battle scene.
#pragma once

#include <cstdint>
#include <memory>

#include "battle/battle_guide.h"
#include "battle/match_setup.h"
#include "config/battle_data.h"
#include "engine/camera.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/navigation.h"
#include "engine/physics.h"

namespace qb {

class EntityParameters;
class GameManager;
class FieldLists;
class MatchState;
class MatchEconomy;
class BattleCommands;

// Collision layers: each side's combat entities, and the walls.
inline constexpr uint32_t kLayerRed = 1u << 0;
inline constexpr uint32_t kLayerBlue = 1u << 1;
inline constexpr uint32_t kLayerWalls = 1u << 2;
inline uint32_t LayerOf(Team t) {
    return t == Team::red ? kLayerRed : kLayerBlue;
}

enum class FloatingKind { Damage, Critical, Heal, Mana, CriticalText };

// Presentation only: raised by the simulation, drawn by the front end, never read back.
struct BattleFeedback {
    // Hit points changed: the entity, the amount, critical and heal flags.
    engine::Event<EntityParameters*, float, bool, bool> onHpChanged;
    engine::Event<engine::Vec3, int, FloatingKind> onFloatingNumber;
    engine::Event<> onCameraShake;
    engine::Event<Team> onCastleUpgrade;
    engine::Event<EntityParameters*> onDeath;
};

struct BattleContext {
    const BattleData* data = nullptr;
    engine::PhysicsWorld physics;
    std::unique_ptr<engine::NavWorld> nav;
    engine::Camera camera;
    BattleFeedback feedback;
    engine::GameObject* projectilesRoot = nullptr;  // the scene object named "Projectiles"
    engine::GameObject* unitsRoot = nullptr;
    // The player's side as the game hands it in, set before the scene is built; and the game's
    // side of the match (none for a headless match).
    MatchSetup setup;
    IMatchHost* host = nullptr;
    // The tutorial's hold on the match (none: the full rules).
    IBattleGuide* guide = nullptr;
    // Where the player's inputs go in (set when the scene is built).
    BattleCommands* commands = nullptr;
    // The battle's match controller and its three pieces (set when it wakes); every object of
    // the battle reaches them here, so several battles may run side by side on one thread.
    GameManager* game = nullptr;
    // Where the match stands: the clock, the result, castle levels, decks, merge statistics.
    MatchState* match = nullptr;
    // Mana, prices and purchases.
    MatchEconomy* economy = nullptr;
    // Who stands where: units, board and released heroes, structures, the nearest-enemy grid.
    FieldLists* field = nullptr;
    bool TutorialFinished() const { return !guide || guide->Finished(); }
};

}  // namespace qb
