// Scene objects and their components. A GameObject has a name, a tag, an active flag, a
// transform (position, rotation about the vertical axis, scale) relative to its parent, children
// and components. Components get the usual hooks: Awake when added, Start before their first
// update, Update and LateUpdate every frame while active, OnDestroy when the object goes.
// Destroying an object is deferred to the end of the frame, so everything in the frame still
// sees it; after that every Ref to it reads null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {

class World;
class GameObject;
struct Clock;

// Position and scale relative to the parent; the rotation about the vertical axis is the
// object's own (yaw() and SetYaw()), since a turn toward a point is worked out only when read.
struct Transform {
    Vec3 localPosition;
    Vec3 localScale{1, 1, 1};
};

// Components and objects start on a cache line of their own: the frame loop looks at a
// component's first bytes and at its object's transform, parent and flags, and each of those
// then costs one line, not two.
class alignas(64) Component : public Object {
public:
    ~Component() override = default;

    virtual void Awake() {}
    virtual void Start() {}
    // A component that does not override these is called once, and then the frame loop passes
    // it by without following its object (most components of a crowded scene have no LateUpdate).
    virtual void Update() { noUpdate_ = true; }
    virtual void LateUpdate() { noLateUpdate_ = true; }
    virtual void OnDestroy() {}

    GameObject* gameObject() const { return gameObject_; }
    World& world() const;
    const Clock& time() const;
    bool enabled = true;

    // Starts a routine owned by this component's object.
    void StartRoutine(Routine r);
    // Keeps a subscription until this component is destroyed.
    void Keep(Subscription s) { subscriptions_.push_back(std::move(s)); }
    void DropSubscriptions() { subscriptions_.clear(); }

private:
    friend class GameObject;
    friend class World;
    GameObject* gameObject_ = nullptr;
    bool started_ = false;
    bool noUpdate_ = false, noLateUpdate_ = false;
    // Where the world's frame lists hold this component (see World::ComponentList).
    uint32_t slot_[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
    std::vector<Subscription> subscriptions_;
};

class alignas(64) GameObject : public Object {
public:
    ~GameObject() override;

    // (Declared first, with the fields the frame loop reads just below, so they share the
    // object's first cache line; the name and tag come last.)
    Transform transform;

    World& world() const { return *world_; }
    uint64_t id() const { return id_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    // Re-parents; with keepWorldPosition the object stays where it is in the world.
    void SetParent(GameObject* parent, bool keepWorldPosition = true);

    // World space. Inline for the common cases: a root object, or one under an unrotated,
    // unscaled root container.
    Vec3 position() const {
        if (!parent_) return transform.localPosition;
        if (UnderPlainRoot()) return parent_->transform.localPosition + transform.localPosition;
        return ComposedPosition();
    }
    void SetPosition(const Vec3& worldPosition);
    float yaw() const;  // world space, degrees
    void SetYaw(float worldYaw);
    // Degrees about the vertical axis relative to the parent.
    float localYaw() const {
        if (lookPending_) ResolveLook();
        return localYaw_;
    }
    Vec3 lossyScale() const;
    // Turns the object so its forward (+z) points along the horizontal direction. The angle is
    // worked out when the yaw is next read: a projectile turns every frame, and only a drawn one
    // needs to know its angle.
    void LookAtHorizontal(const Vec3& point) { LookAtHorizontal(point, position()); }
    // The same, for a caller that already knows where the object stands (`from`).
    void LookAtHorizontal(const Vec3& point, const Vec3& from);
    // Turns the object so its forward points along the direction's x and z, worked out when read
    // as for LookAtHorizontal. The direction must not be (nearly) vertical.
    void FaceAlong(const Vec3& direction);

    bool pendingDestroy() const { return pendingDestroy_; }

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    T* GetComponentInChildren() const {
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Depth-first search of the children by name.
    GameObject* FindChild(const std::string& childName) const;

private:
    friend class World;
    GameObject(World& world, uint64_t id) : world_(&world), id_(id) {}
    void Attach(std::unique_ptr<Component> c);
    // The common case position() and SetPosition() take a short way for: the parent is a root
    // that is neither turned nor scaled.
    bool UnderPlainRoot() const {
        return !parent_->parent_ && parent_->localYaw() == 0 &&
               parent_->transform.localScale == Vec3{1, 1, 1};
    }
    Vec3 ComposedPosition() const;
    void ResolveLook() const;

    // What every frame reads, right after the transform.
    GameObject* parent_ = nullptr;
    // The yaw relative to the parent; while a look is pending, it is the direction looked along
    // and the parent's yaw at that moment that give it.
    mutable float localYaw_ = 0;
    mutable bool lookPending_ = false;
    bool active_ = true;
    bool pendingDestroy_ = false;
    World* world_;
    // The rest.
    Vec3 lookDirection_;
    float lookParentYaw_ = 0;
    uint64_t id_;
    uint32_t slot_ = 0;  // index in the world's object list
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;

public:
    std::string name;
    std::string tag;
};

}  // namespace engine
