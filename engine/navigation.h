// Navigation on a Recast/Detour mesh: a mesh built from the field's geometry, agents that walk
// to a destination at a speed and stop at a stopping distance, and obstacles that can be
// switched on and off. Agents are moved by Update(), once per frame, on the game clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

namespace engine {

struct NavBox {
    Vec3 center;
    Vec3 halfExtents;
};

struct NavMeshBuildInput {
    // Walkable ground as triangles (counter-clockwise seen from above is not required).
    std::vector<Vec3> vertices;
    std::vector<int> indices;  // three per triangle
    // Static blockers cut out of the mesh (castle footprints, rocks).
    std::vector<NavBox> blockers;
    float cellSize = 0.1f;
    float cellHeight = 0.1f;
    float agentRadius = 0.3f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;
    // Edge of a square tile in world units (0 picks 64 cells). Switching an obstacle rebuilds only
    // the tiles it touches; bigger tiles mean fewer polygons to search, smaller ones less to rebuild.
    float tileSize = 0;
};

// Convenience: a flat rectangle x in [-halfWidth, halfWidth], z in [-halfLength, halfLength] at y = 0.
NavMeshBuildInput FlatField(float halfWidth, float halfLength);

using NavAgentId = uint32_t;
using NavObstacleId = uint32_t;

struct NavAgentParams {
    float radius = 0.4f;
    float speed = 3.5f;
    float stoppingDistance = 0;
};

class NavWorld {
public:
    // Builds the mesh; on failure returns null and fills `error`.
    static std::unique_ptr<NavWorld> Build(const NavMeshBuildInput& input, std::string* error = nullptr);
    ~NavWorld();
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    // Agents. A new agent is placed at the mesh point nearest to `position`, enabled, with no
    // destination.
    NavAgentId AddAgent(const Vec3& position, const NavAgentParams& params);
    void RemoveAgent(NavAgentId id);
    void SetDestination(NavAgentId id, const Vec3& destination);
    // Forgets the destination: the agent stands still (others can still push it aside).
    void ClearDestination(NavAgentId id);
    bool HasDestination(NavAgentId id) const;
    void SetSpeed(NavAgentId id, float speed);
    void SetStoppingDistance(NavAgentId id, float distance);
    // A disabled agent does not move and keeps its position; enabling it again resumes its path.
    void SetEnabled(NavAgentId id, bool enabled);
    bool IsEnabled(NavAgentId id) const;
    // Moves the agent to a point (snapped onto the mesh), as when something pushes it.
    void Warp(NavAgentId id, const Vec3& position);
    Vec3 Position(NavAgentId id) const;
    Vec3 Velocity(NavAgentId id) const;
    // Distance left along the path to the destination (0 with none); when the destination lies
    // off the mesh, the straight gap from the path's end to it is included. Infinity when no path
    // exists at all.
    float RemainingDistance(NavAgentId id) const;
    // True when the agent stands within its stopping distance of the destination, measured as a
    // straight line on the ground plane (x, z). This is also the rule Update() stops agents by.
    bool HasArrived(NavAgentId id) const;

    // Obstacles: upright cylinders that enabled agents do not walk into while the obstacle is on.
    // They are carved into the mesh: a change rebuilds the tiles the cylinder touches at the next
    // Update() (or query), which suits buildings and gates, not hundreds of toggles per frame.
    // A new obstacle is on.
    NavObstacleId AddObstacle(const Vec3& position, float radius);
    void SetObstaclePosition(NavObstacleId id, const Vec3& position);
    void SetObstacleEnabled(NavObstacleId id, bool enabled);
    bool IsObstacleEnabled(NavObstacleId id) const;
    void RemoveObstacle(NavObstacleId id);

    // Advances every enabled agent by dt seconds: it follows its path at its speed and halts where
    // the straight ground distance to the destination reaches its stopping distance. Agents that
    // overlap are pushed apart; one that is standing (arrived, without destination, or at the end
    // of a path that cannot get closer) holds its place against one that is walking. Nothing here
    // reads a clock or depends on memory layout, so the same calls give the same positions.
    void Update(float dt);

    // The mesh point nearest to p (p itself when it is on the mesh).
    Vec3 NearestPoint(const Vec3& p) const;
    // Triangles of the built mesh, for drawing and tests.
    void DebugTriangles(std::vector<Vec3>& out) const;

private:
    NavWorld();
    struct Impl;
    friend struct NavWorldInternals;  // the navigation's own tests reach the mesh through it
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
