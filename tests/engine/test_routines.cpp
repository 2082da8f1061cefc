// The clock, the time scale and routines resuming on the right frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/world.h"

using namespace engine;

namespace {

struct Recorder : Component {
    std::vector<uint64_t> frames;
    int starts = 0, updates = 0;
    void Start() override { ++starts; }
    void Update() override { ++updates; }
};

Routine WaitThenMark(World& w, double seconds, std::vector<uint64_t>& out) {
    co_await WaitForSeconds(seconds);
    out.push_back(w.clock.frameCount);
}

Routine EveryFrame(World& w, std::vector<uint64_t>& out) {
    for (;;) {
        out.push_back(w.clock.frameCount);
        co_await NextFrame{};
    }
}

Routine RealTimeWait(World& w, double seconds, std::vector<uint64_t>& out) {
    co_await WaitForSecondsRealtime(seconds);
    out.push_back(w.clock.frameCount);
}

Routine Until(World& w, const bool& flag, std::vector<uint64_t>& out) {
    co_await WaitUntil([&] { return flag; });
    out.push_back(w.clock.frameCount);
}

}  // namespace

TEST(Clock, TimeScaleFreezesGameTimeOnly) {
    World w;
    for (int i = 0; i < 60; ++i) w.Step();
    EXPECT_NEAR(w.clock.time, 1.0, 1e-9);
    w.clock.timeScale = 0;
    for (int i = 0; i < 60; ++i) w.Step();
    EXPECT_NEAR(w.clock.time, 1.0, 1e-9);
    EXPECT_NEAR(w.clock.unscaledTime, 2.0, 1e-9);
    EXPECT_EQ(w.clock.deltaTime, 0.0f);
    w.clock.timeScale = 2;
    w.Step();
    EXPECT_NEAR(w.clock.deltaTime, 2.0 / 60.0, 1e-7);
}

TEST(Routines, RunAtOnceUpToTheFirstWait) {
    World w;
    std::vector<uint64_t> frames;
    auto* o = w.CreateObject("o");
    w.StartRoutine(o, EveryFrame(w, frames));
    ASSERT_EQ(frames.size(), 1u);  // the first step ran before any frame
    w.Step();
    w.Step();
    EXPECT_EQ(frames, (std::vector<uint64_t>{0, 1, 2}));
}

TEST(Routines, GameTimeWaitResumesOnTheFrameTheTimeIsReached) {
    // At 60 frames a second, 0.5 s is 30 frames, whatever rounding the sum of 1/60 carries.
    struct Case {
        double seconds;
        uint64_t frame;
    };
    for (Case c : {Case{0.5, 30}, Case{1.0, 60}, Case{0.01, 1}, Case{0.0, 1}, Case{2.5, 150}}) {
        World w;
        std::vector<uint64_t> frames;
        w.StartRoutine(w.CreateObject("o"), WaitThenMark(w, c.seconds, frames));
        for (int i = 0; i < 200; ++i) w.Step();
        ASSERT_EQ(frames.size(), 1u) << c.seconds;
        EXPECT_EQ(frames[0], c.frame) << c.seconds;
    }
}

TEST(Routines, GameTimeWaitDoesNotRunAtTimeScaleZeroButRealTimeWaitDoes) {
    World w;
    std::vector<uint64_t> game, real, frames;
    auto* o = w.CreateObject("o");
    w.StartRoutine(o, WaitThenMark(w, 0.5, game));
    w.StartRoutine(o, RealTimeWait(w, 0.5, real));
    w.StartRoutine(o, EveryFrame(w, frames));
    w.clock.timeScale = 0;
    for (int i = 0; i < 100; ++i) w.Step();
    EXPECT_TRUE(game.empty());
    ASSERT_EQ(real.size(), 1u);
    EXPECT_EQ(real[0], 30u);
    EXPECT_EQ(frames.size(), 101u);  // frame waits are not game-clock waits
    w.clock.timeScale = 1;
    for (int i = 0; i < 30; ++i) w.Step();
    ASSERT_EQ(game.size(), 1u);
    EXPECT_EQ(game[0], 130u);
}

TEST(Routines, WaitUntilResumesInTheFrameTheConditionHolds) {
    World w;
    bool flag = false;
    std::vector<uint64_t> frames;
    w.StartRoutine(w.CreateObject("o"), Until(w, flag, frames));
    for (int i = 0; i < 5; ++i) w.Step();
    EXPECT_TRUE(frames.empty());
    flag = true;
    w.Step();
    EXPECT_EQ(frames, (std::vector<uint64_t>{6}));
}

TEST(Routines, EndWithTheirOwnerDestroyedOrDeactivated) {
    World w;
    std::vector<uint64_t> a, b;
    auto* oa = w.CreateObject("a");
    auto* ob = w.CreateObject("b");
    auto* child = w.CreateObject("child", ob);
    w.StartRoutine(oa, EveryFrame(w, a));
    w.StartRoutine(child, EveryFrame(w, b));
    w.Step();
    w.Destroy(oa);
    ob->SetActive(false);  // the child's routine goes with its parent's deactivation
    w.Step();              // destroyed at the end of this frame: still runs in it
    w.Step();
    w.Step();
    EXPECT_EQ(a, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(b, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(w.RoutineCount(), 0u);
}

// A child of an unturned, unscaled root takes the very bits the general turn-and-scale gives, signed
// zeros included, whether the root's zero yaw is +0 or -0.
TEST(Objects, SettingAChildsWorldPositionUnderAPlainRootMatchesTheGeneralTurnBitForBit) {
    const float values[] = {0.0f, -0.0f, 1.5f, -2.25f, 1e-30f, -7.0f};
    for (float rootYaw : {0.0f, -0.0f}) {
        World w;
        auto* root = w.CreateObject("root");
        root->SetPosition({0.5f, 0, -1.25f});
        root->SetYaw(rootYaw);
        auto* child = w.CreateObject("child", root);
        for (float x : values)
            for (float z : values) {
                const Vec3 world{x, 0.25f, z};
                child->SetPosition(world);
                const Vec3 expected = RotateY(world - root->position(), -root->yaw());
                const Vec3 got = child->transform.localPosition;
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                    << "root yaw " << std::signbit(rootYaw) << " x " << x << " z " << z;
            }
    }
}

TEST(Objects, StartBeforeFirstUpdateAndComponentsAddedMidFrameWait) {
    World w;
    auto* o = w.CreateObject("o");
    auto* r = o->AddComponent<Recorder>();
    EXPECT_EQ(r->starts, 0);
    w.Step();
    EXPECT_EQ(r->starts, 1);
    EXPECT_EQ(r->updates, 1);
    o->SetActive(false);
    w.Step();
    EXPECT_EQ(r->updates, 1);
    o->SetActive(true);
    w.Step();
    EXPECT_EQ(r->updates, 2);
    EXPECT_EQ(r->starts, 1);
}

TEST(Objects, DestructionIsDeferredToTheEndOfTheFrame) {
    struct Destroyer : Component {
        GameObject* victim = nullptr;
        bool sawVictimAlive = false;
        void Update() override {
            world().Destroy(victim);
            sawVictimAlive = Ref<GameObject>(victim).get() != nullptr;
        }
    };
    struct Flag : Component {
        bool* destroyed;
        explicit Flag(bool* d) : destroyed(d) {}
        void OnDestroy() override { *destroyed = true; }
    };
    World w;
    bool destroyed = false;
    auto* victim = w.CreateObject("victim");
    victim->AddComponent<Flag>(&destroyed);
    auto* child = w.CreateObject("child", victim);
    Ref<GameObject> victimRef(victim), childRef(child);
    auto* d = w.CreateObject("d")->AddComponent<Destroyer>();
    d->victim = victim;
    w.Step();
    EXPECT_TRUE(d->sawVictimAlive);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(childRef);  // children go with their parent
    EXPECT_EQ(w.Find("victim"), nullptr);
}

TEST(Objects, ChildrenDestroyedTogetherLeaveTheRestOfTheirParentsInOrder) {
    // Which of two parents' children go in one frame (by index: parent a has 0-5, parent b has
    // 6-9); the lists left must read as removing them one at a time would leave them.
    const std::vector<std::vector<int>> cases = {
        {}, {0}, {5}, {2}, {0, 1, 2, 3, 4, 5}, {1, 3, 4}, {5, 0, 3}, {6, 2, 9, 0}, {7, 8}, {4, 6, 1, 9, 5},
    };
    for (const auto& doomed : cases) {
        World w;
        GameObject* a = w.CreateObject("a");
        GameObject* b = w.CreateObject("b");
        std::vector<GameObject*> kids;
        for (int i = 0; i < 10; ++i) kids.push_back(w.CreateObject("kid" + std::to_string(i), i < 6 ? a : b));
        // A grandchild goes with its parent, and its own parent's list goes with that one.
        w.CreateObject("grandchild", kids[3]);
        std::vector<GameObject*> wantA(a->children()), wantB(b->children());
        for (int i : doomed) {
            std::erase(wantA, kids[size_t(i)]);
            std::erase(wantB, kids[size_t(i)]);
            w.Destroy(kids[size_t(i)]);
        }
        w.Step();
        EXPECT_EQ(a->children(), wantA) << "case of " << doomed.size();
        EXPECT_EQ(b->children(), wantB) << "case of " << doomed.size();
        EXPECT_EQ(w.ObjectCount(),
                  2 + 10 + 1 - doomed.size() - (std::count(doomed.begin(), doomed.end(), 3) ? 1 : 0));
    }
}

TEST(Objects, TransformComposesWithTheParent) {
    World w;
    auto* parent = w.CreateObject("p");
    parent->SetPosition({10, 0, 0});
    parent->SetYaw(90);
    parent->transform.localScale = {2, 2, 2};
    auto* child = w.CreateObject("c", parent);
    child->transform.localPosition = {0, 0, 1};  // forward of the parent, scaled by 2
    Vec3 p = child->position();
    EXPECT_NEAR(p.x, 12, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    child->SetPosition({10, 0, 4});
    EXPECT_NEAR(child->position().z, 4, 1e-5);
    EXPECT_NEAR(child->yaw(), 90, 1e-5);
    child->SetParent(nullptr);
    EXPECT_NEAR(child->position().z, 4, 1e-5);
    EXPECT_NEAR(child->lossyScale().x, 2, 1e-5);
}

TEST(Objects, PostedWorkRunsOnTheWorldThreadAtTheNextFrame) {
    World w;
    int ran = 0;
    std::thread t([&] { w.Post([&] { ++ran; }); });
    t.join();
    EXPECT_EQ(ran, 0);
    w.Step();
    EXPECT_EQ(ran, 1);
}

// The frame loop passes by what has nothing to do: a start pass once everybody started, the
// default Update and LateUpdate after their first call. None of that may skip real work: a
// component waiting inactive still starts when its object wakes, after an unstarted neighbour was
// destroyed; the frame-start event sees the previous frame's count.
TEST(Objects, ComponentsThatWaitToStartStartWhenActivatedAndOverridesKeepRunning) {
    struct Counter : Component {
        int starts = 0, updates = 0, lates = 0;
        void Start() override { ++starts; }
        void Update() override { ++updates; }
        void LateUpdate() override { ++lates; }
    };
    struct Plain : Component {};
    World w;
    GameObject* sleeper = w.CreateObject("Sleeper");
    sleeper->SetActive(false);
    auto* waiting = sleeper->AddComponent<Counter>();
    GameObject* doomed = w.CreateObject("Doomed");
    doomed->SetActive(false);
    doomed->AddComponent<Plain>();
    auto* busy = w.CreateObject("Busy")->AddComponent<Counter>();
    w.CreateObject("Idle")->AddComponent<Plain>();
    std::vector<uint64_t> seenAtFrameStart;
    auto sub = w.beforeFrame.Subscribe([&] {
        seenAtFrameStart.push_back(w.clock.frameCount);
        EXPECT_TRUE(w.InFrame());
    });
    w.Step();
    w.Destroy(doomed);
    for (int i = 0; i < 3; ++i) w.Step();
    EXPECT_EQ(busy->starts, 1);
    EXPECT_EQ(busy->updates, 4);
    EXPECT_EQ(busy->lates, 4);
    EXPECT_EQ(waiting->starts, 0);
    sleeper->SetActive(true);
    w.Step();
    EXPECT_EQ(waiting->starts, 1);
    EXPECT_EQ(waiting->updates, 1);
    EXPECT_EQ(waiting->lates, 1);
    EXPECT_FALSE(w.InFrame());
    EXPECT_EQ(seenAtFrameStart, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
}

// Updates and late updates run in the order the components came, whatever died before them and
// however the frame lists were swept since; a component added in the middle of a frame waits for
// the next one and then runs after everybody older. Each case destroys a different share of the
// crowd on each of several frames (a small share leaves holes, a big one sweeps them out).
TEST(Objects, UpdatesKeepCreationOrderThroughDeathsAndNewcomers) {
    struct Log {
        std::vector<int> updates, lates;
    };
    struct Logger : Component {
        Log* log;
        int id;
        Logger(Log* l, int i) : log(l), id(i) {}
        void Update() override { log->updates.push_back(id); }
        void LateUpdate() override { log->lates.push_back(id); }
    };
    struct Quiet : Component {};
    // Ids grow with creation, so creation order is the order of the ids.
    struct Spawner : Component {
        Log* log;
        std::map<int, GameObject*>* byId;
        int next = 1000;
        Spawner(Log* l, std::map<int, GameObject*>* b) : log(l), byId(b) {}
        void Update() override {
            GameObject* o = world().CreateObject("newcomer");
            o->AddComponent<Quiet>();
            o->AddComponent<Logger>(log, next);
            (*byId)[next++] = o;
        }
    };
    struct Case {
        const char* name;
        size_t every;  // destroys each `every`-th live logger per frame (0: none)
    };
    for (const Case& c : {Case{"none", 0}, Case{"one in nine", 9}, Case{"one in three", 3},
                          Case{"every other", 2}, Case{"all", 1}}) {
        SCOPED_TRACE(c.name);
        World w;
        Log log;
        std::map<int, GameObject*> byId;
        for (int i = 0; i < 40; ++i) {
            GameObject* o = w.CreateObject("crowd");
            if (i % 4 == 1) o->AddComponent<Quiet>();
            o->AddComponent<Logger>(&log, i);
            byId[i] = o;
        }
        w.CreateObject("spawner")->AddComponent<Spawner>(&log, &byId);
        w.Step();
        for (int frame = 0; frame < 6; ++frame) {
            // Everybody made before this frame runs in it but those destroyed between frames.
            std::vector<int> expected;
            std::vector<int> doomed;
            size_t k = 0;
            for (const auto& [id, o] : byId) {
                if (c.every > 0 && k++ % c.every == 0) {
                    w.Destroy(o);
                    doomed.push_back(id);
                } else {
                    expected.push_back(id);
                }
            }
            log = {};
            w.Step();
            EXPECT_EQ(log.updates, expected) << "frame " << frame;
            EXPECT_EQ(log.lates, expected) << "frame " << frame;
            for (int id : doomed) byId.erase(id);
        }
        EXPECT_EQ(w.ObjectCount(), 1 + byId.size());
        EXPECT_EQ(w.FindWithTag("").size(), w.ObjectCount());
        EXPECT_NE(w.Find("spawner"), nullptr);
    }
}

// A turn toward a point is worked out when the yaw is read, and must read exactly as if it had
// been worked out at once, whatever happened to the object and its parent in between.
TEST(Objects, LookingAtAPointReadsAsAnImmediateTurn) {
    struct Case {
        const char* name;
        // Sets up and turns the object; returns the yaw it must have now.
        float (*run)(World& w, GameObject* parent, GameObject* o);
    };
    static const Vec3 kTarget{3, 0, 4};
    const Case cases[] = {
        {"at the root",
         [](World&, GameObject*, GameObject* o) {
             o->SetParent(nullptr);
             o->LookAtHorizontal(kTarget);
             return YawOf(kTarget - o->position());
         }},
        {"under a turned parent",
         [](World&, GameObject*, GameObject* o) {
             o->LookAtHorizontal(kTarget);
             return YawOf(kTarget - o->position());
         }},
        {"the parent turns after the look",
         [](World&, GameObject* parent, GameObject* o) {
             const float look = YawOf(kTarget - o->position());
             o->LookAtHorizontal(kTarget);
             parent->SetYaw(75);
             return 75 + (look - 30);
         }},
        {"moved to the root after the look",
         [](World&, GameObject*, GameObject* o) {
             const float look = YawOf(kTarget - o->position());
             o->LookAtHorizontal(kTarget);
             o->SetParent(nullptr, /*keepWorldPosition=*/true);
             return look;
         }},
        {"moved to the root as it stands locally",
         [](World&, GameObject*, GameObject* o) {
             const float look = YawOf(kTarget - o->position());
             o->LookAtHorizontal(kTarget);
             o->SetParent(nullptr, /*keepWorldPosition=*/false);
             return look - 30;
         }},
        {"a later turn by angle wins",
         [](World&, GameObject*, GameObject* o) {
             o->LookAtHorizontal(kTarget);
             o->SetYaw(-12);
             return -12.0f;
         }},
        {"a later look wins",
         [](World&, GameObject*, GameObject* o) {
             o->LookAtHorizontal(kTarget);
             o->LookAtHorizontal({-5, 0, 1});
             return YawOf(Vec3{-5, 0, 1} - o->position());
         }},
        {"looking at its own spot keeps the yaw",
         [](World&, GameObject*, GameObject* o) {
             o->SetYaw(40);
             o->LookAtHorizontal(o->position() + Vec3{0, 2, 0});
             return 40.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        GameObject* parent = w.CreateObject("parent");
        parent->SetPosition({1, 0, -1});
        parent->SetYaw(30);
        GameObject* o = w.CreateObject("o", parent);
        o->transform.localPosition = {0.5f, 0, 0.25f};
        GameObject* child = w.CreateObject("child", o);
        child->transform.localPosition = {0, 0, 2};
        const float expected = c.run(w, parent, o);
        // The child's place comes from the turned object before anyone reads the yaw.
        const Vec3 childAt = child->position();
        EXPECT_EQ(o->yaw(), expected);
        const Vec3 forward = RotateY(Vec3{0, 0, 2}.Scaled(o->lossyScale()), o->yaw());
        EXPECT_EQ(childAt, o->position() + forward);
    }
}
