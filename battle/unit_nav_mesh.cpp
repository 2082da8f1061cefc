#include "battle/unit_nav_mesh.h"

#include "battle/entity_parameters.h"
#include "battle/field_lists.h"
#include "battle/match_state.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "config/battle_data.h"

namespace qb {

UnitNavMesh::~UnitNavMesh() = default;

void UnitNavMesh::Awake() {
    if (ctx_ && ctx_->nav) {
        engine::NavAgentParams params;
        params.radius = agentRadius_;
        agent_ = ctx_->nav->AddAgent(gameObject()->position(), params);
        hasAgent_ = true;
    }
}

void UnitNavMesh::Start() {
    EntityParameters* p = unit ? unit->parameters : nullptr;
    if (!p) return;
    SetSpeed(p->movementSpeed);
    if (hasAgent_) ctx_->nav->SetStoppingDistance(agent_, p->radius - 0.2f);
}

void UnitNavMesh::SetSpeed(float s) {
    speed = s;
    if (hasAgent_) ctx_->nav->SetSpeed(agent_, s);
}

void UnitNavMesh::SetAgentEnabled(bool on) {
    if (on && agentOn_) return;  // only this walker switches its agent: already on
    agentOn_ = on;
    if (hasAgent_) ctx_->nav->SetEnabled(agent_, on);
}

void UnitNavMesh::SetObstacleEnabled(bool on) {
    // A walking unit's obstacle is only ever switched off (when it walks and when it dies), so it
    // is kept as a flag rather than carved into the mesh.
    obstacleOn_ = on;
}

void UnitNavMesh::Warp(const engine::Vec3& p) {
    if (hasAgent_) ctx_->nav->Warp(agent_, p);
}

void UnitNavMesh::Update() {
    const MatchState* match = unit ? unit->match : nullptr;
    if (!match || match->GameIsOver() || !unit->IsAlive()) return;
    // Nothing below moves this unit or its target: where they stand is read once.
    const engine::Vec3 self = gameObject()->position();
    IUnit* target = nearestPoint.get();
    if (!target || !target->IsAlive() || !unit->field->GetMyEnemies(unit->team()).empty()) {
        target = FindNearestPoint(self);
        nearestPoint = target;
        SetObstacleEnabled(false);
        SetAgentEnabled(true);
    }
    if (!target) {
        unit->CheckForAttack(nullptr);
        return;
    }
    const engine::Vec3 targetPos = target->GetUnitPosition();
    if (agentOn_ && hasAgent_) ctx_->nav->SetDestination(agent_, targetPos);
    currentDelta = engine::Distance(self, targetPos);
    unit->CheckForAttack(target, self, targetPos, currentDelta);
}

void UnitNavMesh::LateUpdate() {
    // The navigation world moved the agent this frame; the object follows it.
    if (hasAgent_ && agentOn_ && unit && unit->IsAlive()) {
        engine::Vec3 p = ctx_->nav->Position(agent_);
        engine::GameObject* go = gameObject();
        engine::Vec3 old = go->position();
        go->SetPosition({p.x, old.y, p.z});
        engine::Vec3 v = ctx_->nav->Velocity(agent_);
        // A walker on its way faces where it goes; the angle is worked out only when read.
        if (!unit->isAttack && v.x * v.x + v.z * v.z > 1e-6f) go->FaceAlong(v);
    }
    // Wherever the unit now stands (walked, pushed or warped this frame), its collider goes there
    // too, before the next unit's late step, as if it were a late step of its own.
    if (collider) collider->Follow();
}

void UnitNavMesh::OnDestroy() {
    if (!ctx_ || !ctx_->nav) return;
    if (hasAgent_) ctx_->nav->RemoveAgent(agent_);
    hasAgent_ = false;
}

void UnitNavMesh::AddEnemyToMovePositionList() {
    FieldLists* field = unit->field;
    enemyPositionList = &field->GetMyEnemies(unit->team());
    mainTargets = &field->GetEnemyMainTargets(unit->team());
}

void GiantNavMesh::AddEnemyToMovePositionList() {
    enemyPositionList = nullptr;
    mainTargets = &unit->field->GetEnemyMainTargets(unit->team());
}

IUnit* UnitNavMesh::FindNearestMainTarget() {
    return FindNearestMainTarget(gameObject()->position());
}

IUnit* UnitNavMesh::FindNearestMainTarget(const engine::Vec3& p) {
    const MatchState* match = unit->match;
    IUnit* best = nullptr;
    float bestD2 = 0;
    if (!mainTargets) return nullptr;
    for (size_t i = 0; i < mainTargets->size(); ++i) {
        IUnit* s = (*mainTargets)[i];
        if (!s) continue;
        // In the first tutorial fight the towers are hidden, so nobody walks at them.
        if (match->tutorialFirstFight() && s->gameObject()->tag == "Tower") continue;
        float d2 = engine::SqrDistance(p, s->GetUnitPosition());
        if (!best || d2 < bestD2) {
            best = s;
            bestD2 = d2;
        }
    }
    return best;
}

IUnit* UnitNavMesh::FindNearestPoint() {
    return FindNearestPoint(gameObject()->position());
}

IUnit* UnitNavMesh::FindNearestPoint(const engine::Vec3& p) {
    AddEnemyToMovePositionList();
    const float searchingRadius = ctx_->data->gameOptions.searchingRadius;
    // The nearest enemy: the smallest distance, the earliest in list order among equals; none
    // when it is farther than the search radius. The field lists' grid of the other side
    // answers that for the usual list; a walker with a list of its own scans it.
    IUnit* nearestUnit = nullptr;
    float unitD = 0;
    FieldLists* field = unit->field;
    if (enemyPositionList && enemyPositionList == &field->GetMyEnemies(unit->team())) {
        if (!enemyPositionList->empty()) {
            const UnitGrid& grid = field->UnitsGrid(Other(unit->team()));
            int i = grid.Nearest(p, searchingRadius, enemyMemo_, &unitD);
            if (i >= 0) nearestUnit = grid.units()[size_t(i)];
        }
    } else if (enemyPositionList) {
        float unitD2 = 0;
        for (Unit* u : *enemyPositionList) {
            float d2 = engine::SqrDistance(p, u->GetUnitPosition());
            if (!nearestUnit || d2 < unitD2) {
                nearestUnit = u;
                unitD2 = d2;
            }
        }
        unitD = nearestUnit ? engine::Distance(p, nearestUnit->GetUnitPosition()) : 0;
        if (nearestUnit && unitD > searchingRadius) nearestUnit = nullptr;
    }
    IUnit* nearestMain = FindNearestMainTarget(p);
    // A missing candidate counts as 999 away; on equal distance the unit wins.
    float u = nearestUnit ? unitD : 999.0f;
    float m = nearestMain ? engine::Distance(p, nearestMain->GetUnitPosition()) : 999.0f;
    return m < u ? nearestMain : nearestUnit;
}

}  // namespace qb
