/*
 * Spawns both sides' units on timers, as coroutines. StartWaves starts WaveLoop, which after a
 * two-second delay starts one Wave routine every respawnTime seconds until the match is over. Wave
 * reads waveNum for each unit it strengthens and raises it after its last pause, so units of one
 * routine normally share a number.
 */
#include "battle/wave_manager.h"

#include <algorithm>

#include "battle/entity_parameters.h"
#include "battle/field_lists.h"
#include "battle/match_state.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "engine/world.h"

namespace qb {

void WaveManager::StartWaves() {
    if (ctx_->match && ctx_->match->GameIsOver()) return;
    StartRoutine(WaveLoop());
}

engine::Routine WaveManager::WaveLoop() {
    co_await engine::WaitForSeconds(2);
    for (;;) {
        if (ctx_->match->GameIsOver()) co_return;
        StartRoutine(Wave());  // runs alongside; a slow wave may overlap the next
        co_await engine::WaitForSeconds(respawnTime);
    }
}

engine::Routine WaveManager::Wave() {
    const UpgradeOptions& up = ctx_->data->upgradeOptions;
    size_t n = std::max(waveRed.size(), waveBlue.size());
    auto spawn = [&](const ObjectTemplate* tmpl, const engine::Vec3& at, float yaw, Team team,
                     int castleLevel, const std::vector<ParametersValue>& meta) {
        engine::GameObject* go = SpawnTemplate(*ctx_, world(), *tmpl, at, yaw, parentUnit, team);
        auto* params = go->GetComponent<EntityParameters>();
        params->ChangeUnitsParameters(waveNum, castleLevel, up);
        params->ChangeParametersFromMeta(meta);
        auto* unit = go->GetComponent<Unit>();
        ctx_->field->AddUnit(team, unit);
    };
    // Both lists advance together, and the shorter side just stops: with three red and one blue
    // entry, blue spawns in the first pass alone. The pause follows the last pass too, so ten
    // passes at one second take ten seconds.
    for (size_t i = 0; i < n; ++i) {
        if (i < waveRed.size()) {
            gatesOpen = true;
            spawn(waveRed[i], waveRespawnRed, 180, Team::red, ctx_->match->CastleLevel(Team::red),
                  ctx_->match->MetaParameters(Team::red));
        }
        if (i < waveBlue.size())
            spawn(waveBlue[i], waveRespawnBlue, 0, Team::blue, ctx_->match->CastleLevel(Team::blue),
                  ctx_->match->MetaParameters(Team::blue));
        co_await engine::WaitForSeconds(unitSpawnTime);
    }
    gatesOpen = false;
    waveNum += 1;
}

}  // namespace qb
