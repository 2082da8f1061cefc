// A world is one running scene: its objects, its clock, its routines, its random generators and
// the queue of work posted from other threads. Everything in a world happens on the thread that
// steps it, so game code never sees a thread or a lock. The batch simulator runs many worlds at
// once, one per thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/routine.h"

namespace engine {

class World {
public:
    explicit World(uint64_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Clock clock;
    Random random;              // the game's shared generator
    Random presentationRandom;  // shakes and other looks; never feeds the simulation
    Input input;

    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Marks the object and its children for destruction at the end of the frame.
    void Destroy(GameObject* object);
    // First live object with the name (creation order), or null.
    GameObject* Find(const std::string& name) const;
    // Live objects with the tag, in creation order.
    std::vector<GameObject*> FindWithTag(const std::string& tag) const;
    size_t ObjectCount() const { return objects_.size() - objectHoles_; }

    // One frame of clock.fixedDeltaTime real seconds.
    void Step() { Step(clock.fixedDeltaTime); }
    // One frame: posted work, clock, Start, Update, routines, LateUpdate, end-of-frame destruction.
    void Step(double realDelta);

    // Starts a routine owned by `owner`; it runs at once up to its first wait.
    void StartRoutine(GameObject* owner, Routine routine);
    void StopRoutines(GameObject* owner);
    size_t RoutineCount() const { return routines_.size(); }

    // Raised at the start of every frame, after the posted work and before the clock moves on:
    // input that came in between two frames takes effect here.
    Event<> beforeFrame;
    // True while a frame runs (from beforeFrame to the end-of-frame destruction).
    bool InFrame() const { return inFrame_; }

    // Thread-safe: runs `work` on this world's thread at the start of the next frame.
    void Post(std::function<void()> work);
    // Runs posted work now (from the world's own thread), e.g. while a loop waits for a reply.
    void RunPosted();

    // Destroys everything now (scene unload).
    void Clear();

private:
    friend class GameObject;
    friend class Component;
    struct RoutineRecord {
        Routine::Handle handle;
        GameObject* owner;
        bool dead = false;
    };
    void RegisterComponent(Component* c);
    // A component's lists: those still waiting for their Start, those that may still have an
    // Update, those that may still have a LateUpdate, each in the order they came. Leaving a list leaves a
    // hole (null) at the component's slot, so neither a crowd's deaths nor its quiet components cost a pass
    // over everybody; the holes are swept out once they are a good share of the list.
    enum ListKind : int { kUnstarted, kUpdaters, kLateUpdaters, kListKinds };
    struct ComponentList {
        std::vector<Component*> items;
        size_t holes = 0;
    };
    void Delist(ListKind kind, Component* c);
    void SweepLists();
    void Resume(RoutineRecord& r);
    void RunRoutines();
    void DestroyPending();
    void DestroyNow(GameObject* object);
    void KillRoutinesOf(GameObject* object, bool subtree);

    uint64_t nextId_ = 1;
    std::vector<std::unique_ptr<GameObject>> objects_;  // null where a destroyed one was
    size_t objectHoles_ = 0;
    ComponentList lists_[kListKinds];
    std::vector<GameObject*> pending_;
    std::vector<RoutineRecord> routines_;
    bool runningRoutines_ = false;
    bool inFrame_ = false;
    size_t unstarted_ = 0;  // components registered and not yet started

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace engine
