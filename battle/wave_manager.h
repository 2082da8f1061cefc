// Sends the same waves of units out of both gates at a fixed rhythm, each wave stronger than the
// last (up to wave 15) and each unit stronger with its side's castle level.
#pragma once

#include <vector>

#include "battle/battle_context.h"
#include "config/templates.h"
#include "engine/game_object.h"

namespace qb {

class WaveManager : public engine::Component {
public:
    explicit WaveManager(BattleContext* ctx) : ctx_(ctx) {}

    engine::Vec3 waveRespawnRed, waveRespawnBlue;
    std::vector<const ObjectTemplate*> waveRed, waveBlue;
    engine::GameObject* parentUnit = nullptr;
    float waveNum = 1;
    float respawnTime = 10;
    float unitSpawnTime = 1;
    bool gatesOpen = false;  // the gates' "isGateOpen" animation flag

    // Starts the wave loop (the match controller calls it at match start).
    void StartWaves();

private:
    engine::Routine WaveLoop();
    engine::Routine Wave();
    BattleContext* ctx_;
};

}  // namespace qb
