// The village's workers: one per house, walking between its house and the citadel on the
// village's walkable ground and waiting inside each building for a while. Decoration only: they
// carry nothing, change no balance and never block a house.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "config/village_options.h"
#include "engine/math.h"
#include "engine/navigation.h"

namespace qb {

enum class MetaWorkersType { worker_1 = 0, worker_2 = 1, worker_3 = 2 };
enum class WhereIsUnit { Spawn = 0, Work = 1 };

// A worker's walking and waiting on the village's navigation mesh.
struct MetaUnitNavMesh {
    engine::NavAgentId agent = 0;
    engine::Vec3 target;
    bool waiting = false;
    float currentTime = 0;
    WhereIsUnit unitHere = WhereIsUnit::Spawn;
};

class MetaWorkerUnit {
public:
    MetaWorkersType type = MetaWorkersType::worker_1;
    engine::Vec3 SpawnPoint;
    engine::Vec3 TargetPoint;
    bool viewShown = true;  // hidden while inside a building
    engine::Vec3 position;  // on the ground, y = 0
    MetaUnitNavMesh unitNavMesh;
};

class MetaUnitController {
public:
    MetaUnitController();
    ~MetaUnitController();
    // The walkable ground: the village's grid, less its scenery. False with the reason when the
    // mesh cannot be built (the village then has no workers).
    bool Build(const VillageLayout& layout, std::string* error = nullptr);

    MetaWorkerUnit* CreateNewWorker(MetaWorkersType workerType, engine::Vec3 spawnPoint,
                                    engine::Vec3 targetPoint);
    void RemoveWorker(MetaWorkerUnit* worker);
    void Clear();
    // Walks every worker one frame; `waitingInTheHouseTime` is the stay inside a building.
    void Update(float dt, float waitingInTheHouseTime);

    const std::list<MetaWorkerUnit>& workers() const { return workers_; }
    float arriveDistance = 2;
    float speed = 2.5f;

private:
    void Move(MetaWorkerUnit& w, engine::Vec3 target);
    std::unique_ptr<engine::NavWorld> nav_;
    std::list<MetaWorkerUnit> workers_;
};

}  // namespace qb
