// Physics queries the game needs, and nothing more: colliders with tags, ray casts against them,
// overlap queries, and trigger entry of a moving collider into others. There is no dynamics;
// objects move because game code moves them and tells the physics world where they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

using ColliderId = uint32_t;
inline constexpr ColliderId kNoCollider = 0;

// Layers filter which colliders a query sees (bit masks).
inline constexpr uint32_t kAllLayers = 0xffffffffu;

struct RaycastHit {
    ColliderId collider = kNoCollider;
    float distance = 0;
    Vec3 point;
    void* user = nullptr;
};

class PhysicsWorld {
public:
    PhysicsWorld();
    // `cellSize` is the edge of the spatial grid over x,z (default 2 world units): about the size of
    // the common collider, far smaller than the world.
    explicit PhysicsWorld(float cellSize);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // A sphere (units, projectiles) or an axis-aligned box (walls, buildings). `user` is handed back
    // by queries so game code can find the object the collider belongs to.
    ColliderId AddSphere(const Vec3& center, float radius, std::string tag, void* user = nullptr,
                         uint32_t layer = 1);
    ColliderId AddBox(const Vec3& center, const Vec3& halfExtents, std::string tag, void* user = nullptr,
                      uint32_t layer = 1);
    void Remove(ColliderId id);
    void SetPosition(ColliderId id, const Vec3& center);
    void SetEnabled(ColliderId id, bool enabled);
    bool IsEnabled(ColliderId id) const;
    const std::string& Tag(ColliderId id) const;
    void* User(ColliderId id) const;

    // Nearest hit along the ray within maxDistance among enabled colliders whose tag equals `tag`
    // (any tag when empty) and whose layer is in `layerMask`. A ray starting inside a collider
    // hits it at distance 0.
    std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                      std::string_view tag = {}, uint32_t layerMask = kAllLayers) const;

    // Enabled colliders overlapping the sphere, in the order they were added.
    void OverlapSphere(const Vec3& center, float radius, std::vector<ColliderId>& out,
                       uint32_t layerMask = kAllLayers) const;

    // Colliders a sphere of `radius` touches while it moves from `from` to `to` (swept, so a fast
    // mover cannot tunnel through a thin collider), in the order they were added.
    void SweepSphere(const Vec3& from, const Vec3& to, float radius, std::vector<ColliderId>& out,
                     uint32_t layerMask = kAllLayers) const;

private:
    struct Impl;
    Impl* impl_;
};

// Tracks which colliders a moving trigger has entered, so each one is reported once: the
// "entered" event of a trigger. Feed it every move.
class TriggerTracker {
public:
    explicit TriggerTracker(const PhysicsWorld& world, float radius, uint32_t layerMask = kAllLayers)
        : world_(world), radius_(radius), layerMask_(layerMask) {}
    // Colliders entered for the first time during the move from `from` to `to`.
    std::vector<ColliderId> Move(const Vec3& from, const Vec3& to);
    // Set the mover's own collider so it never reports itself.
    void Ignore(ColliderId id) { ignore_ = id; }

private:
    const PhysicsWorld& world_;
    float radius_;
    uint32_t layerMask_;
    ColliderId ignore_ = kNoCollider;
    std::vector<ColliderId> entered_;
    std::vector<ColliderId> scratch_;
};

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
};

// Where the ray meets the horizontal plane at height y, if it does (in front of its origin).
std::optional<Vec3> RayPlaneY(const Ray& ray, float y = 0);

}  // namespace engine
