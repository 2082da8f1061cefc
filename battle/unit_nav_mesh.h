// The walker of every unit: steers it on the navigation mesh toward the nearest enemy unit
// within the search radius, else the nearest enemy structure. The giant's walker only ever
// heads for structures.
#pragma once

#include <vector>

#include "battle/battle_context.h"
#include "battle/unit_grid.h"
#include "engine/game_object.h"
#include "engine/navigation.h"
#include "engine/ref.h"

namespace qb {

class ColliderComponent;
class IUnit;
class Unit;

class UnitNavMesh : public engine::Component {
public:
    explicit UnitNavMesh(BattleContext* ctx, float agentRadius) : ctx_(ctx), agentRadius_(agentRadius) {}
    ~UnitNavMesh() override;

    // The other side's lists as the field lists keep them (referred to, not copied); the
    // giant's walker has no unit list.
    const std::vector<Unit*>* enemyPositionList = nullptr;
    const std::vector<IUnit*>* mainTargets = nullptr;
    Unit* unit = nullptr;
    // The unit's collider, which follows the unit at the end of every late step.
    ColliderComponent* collider = nullptr;
    engine::Ref<IUnit> nearestPoint;
    float currentDelta = 0;
    float speed = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    IUnit* FindNearestPoint();
    IUnit* FindNearestMainTarget();
    virtual void AddEnemyToMovePositionList();

    void SetSpeed(float s);
    void SetAgentEnabled(bool on);
    void SetObstacleEnabled(bool on);
    bool agentEnabled() const { return agentOn_; }
    bool obstacleEnabled() const { return obstacleOn_; }
    void Warp(const engine::Vec3& p);

protected:
    BattleContext* ctx_;
    float agentRadius_;
    engine::NavAgentId agent_ = 0;
    bool hasAgent_ = false;
    bool agentOn_ = true;
    bool obstacleOn_ = false;
    NearestMemo enemyMemo_;  // the last nearest-enemy question, to spare the next

private:
    // The same from where the walker stands, already known.
    IUnit* FindNearestPoint(const engine::Vec3& p);
    IUnit* FindNearestMainTarget(const engine::Vec3& p);
};

class GiantNavMesh : public UnitNavMesh {
public:
    using UnitNavMesh::UnitNavMesh;
    void AddEnemyToMovePositionList() override;
};

}  // namespace qb
