// One battle as a running scene: builds the world from the battle data (the match controller,
// both castles, the walls, the navigation mesh, the wave spawner) and steps it frame by frame.
#pragma once

#include <memory>
#include <string>

#include "battle/battle_context.h"
#include "battle/commands.h"
#include "engine/world.h"

namespace qb {

class GameManager;
class WaveManager;
class HeroSpawnManager;
class UIHeroSpawner;

class BattleScene {
public:
    BattleScene(const BattleData& data, uint64_t seed);
    ~BattleScene();
    BattleScene(const BattleScene&) = delete;
    BattleScene& operator=(const BattleScene&) = delete;

    // Builds every object of the scene; false (with the reason) when the navigation mesh cannot
    // be built from the data.
    bool Build(std::string* error = nullptr);
    void Step() { world.Step(); }
    bool IsOver() const;

    BattleContext ctx;
    engine::World world;
    // The player's inputs (also in ctx.commands).
    BattleCommands commands{ctx, world};
    GameManager* game = nullptr;
    WaveManager* waveManager = nullptr;
    HeroSpawnManager* heroSpawnManager = nullptr;
    UIHeroSpawner* board = nullptr;
};

}  // namespace qb
