#include "engine/world.h"

#include <algorithm>

#include "engine/log.h"

namespace engine {

namespace detail {
double GameTimeOf(const World* w) {
    return w ? w->clock.time : 0;
}
double RealTimeOf(const World* w) {
    return w ? w->clock.unscaledTime : 0;
}
uint64_t FrameOf(const World* w) {
    return w ? w->clock.frameCount : 0;
}
}  // namespace detail

// ---------------------------------------------------------------- Component

World& Component::world() const {
    return gameObject_->world();
}
const Clock& Component::time() const {
    return gameObject_->world().clock;
}
void Component::StartRoutine(Routine r) {
    gameObject_->world().StartRoutine(gameObject_, std::move(r));
}

// ---------------------------------------------------------------- GameObject

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // A deactivated object's routines end, as they would in any engine of this kind.
    if (!active) world_->KillRoutinesOf(this, /*subtree=*/true);
}

void GameObject::SetParent(GameObject* newParent, bool keepWorldPosition) {
    if (newParent == parent_) return;
    Vec3 wp = position();
    float wy = yaw();
    Vec3 ws = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorldPosition) {
        SetPosition(wp);
        SetYaw(wy);
        if (parent_) {
            Vec3 ps = parent_->lossyScale();
            transform.localScale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                    ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            transform.localScale = ws;
        }
    }
}

Vec3 GameObject::ComposedPosition() const {
    Vec3 local = transform.localPosition.Scaled(parent_->lossyScale());
    float parentYaw = parent_->yaw();
    if (parentYaw != 0) local = RotateY(local, parentYaw);
    return parent_->position() + local;
}

void GameObject::SetPosition(const Vec3& worldPosition) {
    if (!parent_) {
        transform.localPosition = worldPosition;
        return;
    }
    if (UnderPlainRoot()) {
        // Under an unturned, unscaled root container (every unit): the general way below with
        // its turn by a zero angle written out, a cosine of 1 and a sine of that zero itself, so
        // even the sign of a zero comes out as the general way gives it; the division by a scale
        // of 1 changes nothing and is left off.
        const float s = -parent_->localYaw();
        const Vec3 d = worldPosition - parent_->transform.localPosition;
        transform.localPosition = {d.x * 1.0f + d.z * s, d.y, -d.x * s + d.z * 1.0f};
        return;
    }
    Vec3 local = RotateY(worldPosition - parent_->position(), -parent_->yaw());
    Vec3 ps = parent_->lossyScale();
    transform.localPosition = {ps.x != 0 ? local.x / ps.x : local.x, ps.y != 0 ? local.y / ps.y : local.y,
                               ps.z != 0 ? local.z / ps.z : local.z};
}

float GameObject::yaw() const {
    return parent_ ? parent_->yaw() + localYaw() : localYaw();
}

void GameObject::SetYaw(float worldYaw) {
    lookPending_ = false;
    localYaw_ = parent_ ? worldYaw - parent_->yaw() : worldYaw;
}

void GameObject::ResolveLook() const {
    // Exactly what SetYaw(YawOf(direction)) gave at the time of the look.
    const float worldYaw = YawOf(lookDirection_);
    localYaw_ = parent_ ? worldYaw - lookParentYaw_ : worldYaw;
    lookPending_ = false;
}

Vec3 GameObject::lossyScale() const {
    return parent_ ? parent_->lossyScale().Scaled(transform.localScale) : transform.localScale;
}

void GameObject::LookAtHorizontal(const Vec3& point, const Vec3& from) {
    Vec3 d = point - from;
    d.y = 0;
    if (d.SqrMagnitude() > 1e-12f) FaceAlong(d);
}

void GameObject::FaceAlong(const Vec3& direction) {
    lookDirection_ = direction;
    lookParentYaw_ = parent_ ? parent_->yaw() : 0;
    lookPending_ = true;
}

GameObject* GameObject::FindChild(const std::string& childName) const {
    for (auto* c : children_) {
        if (c->name == childName) return c;
        if (auto* found = c->FindChild(childName)) return found;
    }
    return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    world_->RegisterComponent(raw);
    raw->Awake();
}

// ---------------------------------------------------------------- World

World::World(uint64_t seed) : random(seed), presentationRandom(seed ^ 0x5deece66dull) {}

World::~World() {
    Clear();
}

GameObject* World::CreateObject(std::string name, GameObject* parent) {
    auto obj = std::unique_ptr<GameObject>(new GameObject(*this, nextId_++));
    obj->name = std::move(name);
    GameObject* raw = obj.get();
    raw->slot_ = static_cast<uint32_t>(objects_.size());
    objects_.push_back(std::move(obj));
    if (parent) raw->SetParent(parent, /*keepWorldPosition=*/false);
    return raw;
}

void World::Destroy(GameObject* object) {
    if (!object || object->pendingDestroy_) return;
    object->pendingDestroy_ = true;
    pending_.push_back(object);
    for (auto* child : object->children_) Destroy(child);
}

GameObject* World::Find(const std::string& name) const {
    for (const auto& o : objects_)
        if (o && !o->pendingDestroy_ && o->name == name) return o.get();
    return nullptr;
}

std::vector<GameObject*> World::FindWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (o && !o->pendingDestroy_ && o->tag == tag) out.push_back(o.get());
    return out;
}

void World::RegisterComponent(Component* c) {
    for (int k = 0; k < kListKinds; ++k) {
        c->slot_[k] = static_cast<uint32_t>(lists_[k].items.size());
        lists_[k].items.push_back(c);
    }
    ++unstarted_;
}

void World::Delist(ListKind kind, Component* c) {
    uint32_t& slot = c->slot_[kind];
    if (slot == UINT32_MAX) return;
    lists_[kind].items[slot] = nullptr;
    ++lists_[kind].holes;
    slot = UINT32_MAX;
}

void World::SweepLists() {
    for (int k = 0; k < kListKinds; ++k) {
        ComponentList& list = lists_[k];
        if (list.holes == 0 || list.holes * 4 < list.items.size()) continue;
        std::erase(list.items, nullptr);
        for (size_t i = 0; i < list.items.size(); ++i) list.items[i]->slot_[k] = static_cast<uint32_t>(i);
        list.holes = 0;
    }
    if (objectHoles_ > 0 && objectHoles_ * 4 >= objects_.size()) {
        std::erase(objects_, nullptr);
        for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->slot_ = static_cast<uint32_t>(i);
        objectHoles_ = 0;
    }
}

void World::Step(double realDelta) {
    RunPosted();
    struct InFrame {
        bool& flag;
        explicit InFrame(bool& f) : flag(f) { flag = true; }
        ~InFrame() { flag = false; }
    } inFrame(inFrame_);
    beforeFrame.Invoke();
    input.BeginFrame();
    clock.Advance(realDelta);

    // Components added during this frame wait for the next one, as they would in any engine.
    std::vector<Component*>& unstarted = lists_[kUnstarted].items;
    std::vector<Component*>& updaters = lists_[kUpdaters].items;
    std::vector<Component*>& lateUpdaters = lists_[kLateUpdaters].items;
    const size_t n = unstarted.size(), nu = updaters.size(), nl = lateUpdaters.size();
    auto live = [](Component* c) {
        return c->enabled && !c->gameObject_->pendingDestroy_ && c->gameObject_->activeInHierarchy();
    };
    // Those waiting for their start, in the order they came; they leave the list once started.
    for (size_t i = 0; i < n && unstarted_ > 0; ++i) {
        Component* c = unstarted[i];
        if (c && !c->started_ && live(c)) {
            c->started_ = true;
            --unstarted_;
            Delist(kUnstarted, c);
            c->Start();
        }
    }
    // (Indexed afresh each time: an Update may add components, which moves the lists.)
    for (size_t i = 0; i < nu; ++i) {
        Component* c = updaters[i];
        if (!c || !live(c) || !c->started_) continue;
        c->Update();
        if (c->noUpdate_) Delist(kUpdaters, c);
    }
    RunRoutines();
    for (size_t i = 0; i < nl; ++i) {
        Component* c = lateUpdaters[i];
        if (!c || !live(c) || !c->started_) continue;
        c->LateUpdate();
        if (c->noLateUpdate_) Delist(kLateUpdaters, c);
    }
    DestroyPending();
    SweepLists();
}

void World::StartRoutine(GameObject* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return;
    if (owner && (owner->pendingDestroy_ || !owner->activeInHierarchy())) {
        h.destroy();
        return;
    }
    h.promise().world = this;
    routines_.push_back({h, owner, false});
    Resume(routines_.back());
}

void World::Resume(RoutineRecord& record) {
    Routine::Handle h = record.handle;
    size_t index = &record - routines_.data();
    h.promise().wait = {};
    h.resume();  // may start routines and so move `routines_`
    if (h.done()) {
        routines_[index].dead = true;
        if (auto err = h.promise().error) {
            log::Error("a routine ended with an exception");
            std::rethrow_exception(err);
        }
    }
}

void World::RunRoutines() {
    runningRoutines_ = true;
    const uint64_t frame = clock.frameCount;
    constexpr double kEps = 1e-9;  // fixed frames add up to a wait a hair under its length
    for (size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i].dead) continue;
        const RoutineWait& w = routines_[i].handle.promise().wait;
        if (w.frameSet >= frame) continue;
        bool ready = false;
        switch (w.kind) {
            case RoutineWait::Kind::None:
            case RoutineWait::Kind::NextFrame:
                ready = true;
                break;
            case RoutineWait::Kind::GameTime:
                ready = clock.time + kEps >= w.wakeAt;
                break;
            case RoutineWait::Kind::RealTime:
                ready = clock.unscaledTime + kEps >= w.wakeAt;
                break;
            case RoutineWait::Kind::Until:
                ready = !w.until || w.until();
                break;
        }
        if (ready && !routines_[i].dead) Resume(routines_[i]);
    }
    runningRoutines_ = false;
    for (auto& r : routines_)
        if (r.dead) r.handle.destroy();
    std::erase_if(routines_, [](const RoutineRecord& r) { return r.dead; });
}

void World::KillRoutinesOf(GameObject* object, bool subtree) {
    // Marked only: the routine may be the one running right now. Frames are freed at safe points.
    for (auto& r : routines_) {
        if (r.dead || !r.owner) continue;
        if (r.owner == object) {
            r.dead = true;
        } else if (subtree) {
            for (GameObject* p = r.owner->parent_; p; p = p->parent_)
                if (p == object) {
                    r.dead = true;
                    break;
                }
        }
    }
}

void World::StopRoutines(GameObject* owner) {
    KillRoutinesOf(owner, false);
}

void World::DestroyPending() {
    if (pending_.empty()) return;
    std::vector<GameObject*> doomed;
    // OnDestroy may destroy more objects: keep going until nothing new is pending.
    while (!pending_.empty()) {
        std::vector<GameObject*> batch;
        batch.swap(pending_);
        for (GameObject* o : batch)
            for (auto& c : o->components_) {
                c->OnDestroy();
                c->subscriptions_.clear();
            }
        for (GameObject* o : batch) {
            KillRoutinesOf(o, false);
            doomed.push_back(o);
        }
    }
    // Routine frames go before their owners, since their locals may point at them.
    for (auto& r : routines_)
        if (r.dead) r.handle.destroy();
    std::erase_if(routines_, [](const RoutineRecord& r) { return r.dead; });
    // A parent that stays loses its doomed children in one pass over its list, which keeps the
    // order of the rest: a crowd's projectiles share one parent, and one pass for each of them
    // would cost the length of that list every time. (Grouped by address only to find them;
    // what is left in each list does not depend on that order.)
    std::vector<GameObject*> leaving;
    for (GameObject* o : doomed)
        if (o->parent_ && !o->parent_->pendingDestroy_) leaving.push_back(o);
    std::sort(leaving.begin(), leaving.end(), [](const GameObject* a, const GameObject* b) {
        return a->parent_ != b->parent_ ? std::less<>()(a->parent_, b->parent_) : std::less<>()(a, b);
    });
    for (size_t i = 0, j = 0; i < leaving.size(); i = j) {
        GameObject* parent = leaving[i]->parent_;
        while (j < leaving.size() && leaving[j]->parent_ == parent) ++j;
        const auto first = leaving.begin() + std::ptrdiff_t(i), last = leaving.begin() + std::ptrdiff_t(j);
        std::erase_if(parent->children_,
                      [&](GameObject* c) { return std::binary_search(first, last, c, std::less<>()); });
    }
    for (GameObject* o : doomed)
        for (auto& c : o->components_) {
            if (!c->started_) --unstarted_;
            for (int k = 0; k < kListKinds; ++k) Delist(ListKind(k), c.get());
        }
    // Freed in the order they were made, parents before their children.
    std::sort(doomed.begin(), doomed.end(),
              [](const GameObject* a, const GameObject* b) { return a->slot_ < b->slot_; });
    for (GameObject* o : doomed) {
        objects_[o->slot_].reset();
        ++objectHoles_;
    }
}

void World::Post(std::function<void()> work) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(work));
}

void World::RunPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postMutex_);
        work.swap(posted_);
    }
    for (auto& w : work) w();
}

void World::Clear() {
    for (auto& o : objects_)
        if (o && !o->parent_) Destroy(o.get());
    DestroyPending();
    SweepLists();
    for (auto& r : routines_) r.handle.destroy();
    routines_.clear();
}

}  // namespace engine
