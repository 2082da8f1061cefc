/*
 * Walks the village's workers to and fro over a flat navigation mesh made from the village grid.
 * Build comes first, since a worker gets its agent only when the mesh exists; Update then moves
 * the agents, copies their positions to the workers and sends on those whose stay is over. Without
 * a mesh workers can still be created, but they stand still at their spawn point.
 */
#include "meta/village/village_workers.h"

#include <cmath>

namespace qb {

namespace {
engine::Vec3 Flat(engine::Vec3 p) {
    return {p.x, 0, p.z};
}
float GroundDistance(engine::Vec3 a, engine::Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}
}  // namespace

MetaUnitController::MetaUnitController() = default;
MetaUnitController::~MetaUnitController() = default;

// Drops all workers first, so pointers from CreateNewWorker are dead after this call, even when
// the build fails.
bool MetaUnitController::Build(const VillageLayout& layout, std::string* error) {
    workers_.clear();
    arriveDistance = layout.workerArriveDistance;
    speed = layout.workerSpeed;
    // Cell (x, y) is centred on world (x, 0, y).
    const float x0 = -0.5f, z0 = -0.5f, x1 = float(layout.width) - 0.5f, z1 = float(layout.height) - 0.5f;
    engine::NavMeshBuildInput in;
    // A grid 10 wide and 8 high spans x from -0.5 to 9.5 and z from -0.5 to 7.5, so the border
    // cells keep their full square.
    in.vertices = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    // Both triangles are wound so that their normal points up (+y).
    in.indices = {0, 2, 1, 0, 3, 2};
    for (const auto& c : layout.lockedCells)
        in.blockers.push_back({{float(c.x), 0, float(c.y)}, {0.5f, 1, 0.5f}});
    in.cellSize = 0.1f;
    // Same radius as the agents get in CreateNewWorker; change the two together.
    in.agentRadius = 0.2f;
    nav_ = engine::NavWorld::Build(in, error);
    return nav_ != nullptr;
}

// The target is stored even without a mesh, because Update measures arrival against it.
void MetaUnitController::Move(MetaWorkerUnit& w, engine::Vec3 target) {
    w.unitNavMesh.target = Flat(target);
    if (!nav_) return;
    nav_->Warp(w.unitNavMesh.agent, w.position);
    nav_->SetDestination(w.unitNavMesh.agent, w.unitNavMesh.target);
}

// The pointer stays valid while other workers come and go, as a list does not move its elements.
MetaWorkerUnit* MetaUnitController::CreateNewWorker(MetaWorkersType workerType, engine::Vec3 spawnPoint,
                                                    engine::Vec3 targetPoint) {
    workers_.emplace_back();
    MetaWorkerUnit& w = workers_.back();
    w.type = workerType;
    w.SpawnPoint = Flat(spawnPoint);
    w.TargetPoint = Flat(targetPoint);
    w.position = w.SpawnPoint;
    if (nav_) {
        engine::NavAgentParams p;
        p.radius = 0.2f;
        p.speed = speed;
        p.stoppingDistance = 0.1f;
        w.unitNavMesh.agent = nav_->AddAgent(w.position, p);
        w.position = nav_->Position(w.unitNavMesh.agent);
    }
    Move(w, w.TargetPoint);
    return &w;
}

void MetaUnitController::RemoveWorker(MetaWorkerUnit* worker) {
    for (auto it = workers_.begin(); it != workers_.end(); ++it)
        if (&*it == worker) {
            if (nav_) nav_->RemoveAgent(it->unitNavMesh.agent);
            workers_.erase(it);
            return;
        }
}

// Goes through RemoveWorker so that the agents leave the mesh too.
void MetaUnitController::Clear() {
    while (!workers_.empty()) RemoveWorker(&workers_.front());
}

void MetaUnitController::Update(float dt, float waitingInTheHouseTime) {
    if (nav_) nav_->Update(dt);
    for (auto& w : workers_) {
        if (nav_) w.position = nav_->Position(w.unitNavMesh.agent);
        auto& m = w.unitNavMesh;
        // Arrival is judged by arriveDistance, not by the agent's own smaller stopping distance:
        // at the default 2 a worker vanishes two units before its target.
        if (GroundDistance(w.position, m.target) > arriveDistance) continue;
        w.viewShown = false;
        m.waiting = true;
        m.currentTime += dt;
        // With a stay of 3 seconds and frames of 0.5, the sixth frame near the target ends the
        // wait.
        if (m.currentTime < waitingInTheHouseTime) continue;
        if (m.unitHere == WhereIsUnit::Work) {
            w.viewShown = true;
            m.unitHere = WhereIsUnit::Spawn;
            Move(w, w.SpawnPoint);
        } else {
            m.unitHere = WhereIsUnit::Work;
            w.viewShown = true;
            Move(w, w.TargetPoint);
        }
        m.waiting = false;
        m.currentTime = 0;
    }
}

}  // namespace qb
