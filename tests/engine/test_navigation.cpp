/*
 * Drives the navigation world through whole walks, in fixed frames, and checks where agents end
 * up, how long they take and how near they come to what blocks them. A mesh is built from a flat
 * field, with or without box cut-outs; agents are added to it and given destinations, and nothing
 * moves until Update runs. Cut-outs belong to the mesh from the build on, while round obstacles
 * can be added and switched during a walk. Distances are taken on the ground plane, and a stopped
 * agent is expected to hold exactly the same position, not merely a close one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/navigation.h"

using engine::NavAgentId;
using engine::NavAgentParams;
using engine::NavMeshBuildInput;
using engine::NavWorld;
using engine::Vec3;

namespace {

// The step of each Update; frame counts such as 60 * 8 below mean seconds times frames per second.
constexpr float kDt = 1.0f / 60.0f;

// Leaves height out, because the mesh surface may lie slightly off y = 0 (the tests allow 0.02)
// and that must not count as distance.
float Ground(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Uses EXPECT because ASSERT returns without a value and so needs a void function. The builder's
// message is printed when no world comes back.
std::unique_ptr<NavWorld> BuildOrDie(const NavMeshBuildInput& in) {
    std::string error;
    auto world = NavWorld::Build(in, &error);
    EXPECT_TRUE(world) << error;
    return world;
}

// A 20 x 40 field, as open as the battle's.
class Field : public ::testing::Test {
protected:
    // FlatField takes half sizes: 10 and 20 give x in [-10, 10] and z in [-20, 20].
    void SetUp() override { world = BuildOrDie(engine::FlatField(10, 20)); }

    // Adds an agent and plans its path at once; RemainingDistance is already valid before the
    // first Update.
    NavAgentId Walker(Vec3 from, Vec3 to, float speed = 5, float stop = 0) {
        NavAgentParams p;
        p.speed = speed;
        p.stoppingDistance = stop;
        NavAgentId id = world->AddAgent(from, p);
        world->SetDestination(id, to);
        return id;
    }

    // Runs frames until `done` or the time runs out; returns the frames run.
    template <class F>
    int RunUntil(float seconds, F done) {
        // The condition is asked before each frame, so one that already holds returns 0. It is not
        // asked after the last frame: a full return value does not tell whether it came true, and
        // callers check again.
        int frames = static_cast<int>(seconds / kDt);
        for (int i = 0; i < frames; ++i) {
            if (done()) return i;
            world->Update(kDt);
        }
        return frames;
    }

    // GoogleTest makes a new fixture for each test, so no agents carry over from one test to the
    // next.
    std::unique_ptr<NavWorld> world;
};

TEST_F(Field, MeshCoversTheFieldAtGroundHeight) {
    Vec3 p = world->NearestPoint({3, 0, 4});
    EXPECT_NEAR(p.x, 3, 1e-4f);
    EXPECT_NEAR(p.z, 4, 1e-4f);
    EXPECT_NEAR(p.y, 0, 0.02f);
    // Off the field: the nearest point is just inside its edge (kept an agent radius clear).
    Vec3 edge = world->NearestPoint({30, 0, 0});
    // The edge is at 10, and an agent radius of 0.3 leaves 9.7; the bounds allow for the mesh's
    // cell rounding on both sides of that.
    EXPECT_LT(edge.x, 10);
    EXPECT_GT(edge.x, 9.4f);
    std::vector<Vec3> tris;
    world->DebugTriangles(tris);
    ASSERT_FALSE(tris.empty());
    // The list is flat, three corners to a triangle.
    EXPECT_EQ(tris.size() % 3, 0u);
}

struct StopCase {
    float stop;
    float speed;
};

// The agent walks at its speed and halts where the straight distance to the destination equals its
// stopping distance, then stays.
TEST_F(Field, AgentReachesDestinationAndStopsAtStoppingDistance) {
    const StopCase cases[] = {{0, 5}, {1.5f, 5}, {4, 3}, {0.25f, 12}};
    for (const StopCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stop " << c.stop << " speed " << c.speed);
        const Vec3 from{0, 0, -15}, to{2, 0, 15};
        NavAgentId id = Walker(from, to, c.speed, c.stop);
        EXPECT_FALSE(world->HasArrived(id));
        // Before any frame the remaining distance is the whole straight way, stopping distance not
        // taken off.
        EXPECT_NEAR(world->RemainingDistance(id), Ground(from, to), 1e-2f);
        int frames = RunUntil(20, [&] { return world->HasArrived(id); });
        // For stop 4 and speed 3 the way is 30.07, so 26.07 / 3 = 8.69 seconds, or about 521
        // frames. A tolerance of 1.5 frames leaves no room for speeding up or braking: the agent
        // has to walk at full speed from the first frame.
        float expected = (Ground(from, to) - c.stop) / c.speed / kDt;
        EXPECT_NEAR(frames, expected, 1.5f);
        // At speed 12 a frame covers 0.2 units, a hundred times the tolerance, so the last step
        // must be cut short to end on the stopping distance.
        EXPECT_NEAR(Ground(world->Position(id), to), c.stop, 2e-3f);
        EXPECT_NEAR(world->RemainingDistance(id), c.stop, 2e-3f);

        Vec3 settled = world->Position(id);
        RunUntil(1, [] { return false; });
        // Exact comparison: even a tiny drift after arrival fails.
        EXPECT_EQ(world->Position(id), settled);
        EXPECT_EQ(world->Velocity(id), Vec3{});
        EXPECT_TRUE(world->HasArrived(id));
        // Taken away so that the next case's agent does not meet this one standing near the shared
        // destination.
        world->RemoveAgent(id);
    }
}

TEST_F(Field, VelocityIsSpeedAlongThePath) {
    NavAgentId id = Walker({0, 0, -10}, {0, 0, 10}, 4);
    world->Update(kDt);
    Vec3 v = world->Velocity(id);
    EXPECT_NEAR(v.Magnitude(), 4, 1e-2f);
    EXPECT_GT(v.z, 3.99f);
}

TEST_F(Field, AgentWithoutDestinationStaysPut) {
    NavAgentParams p;
    NavAgentId id = world->AddAgent({1, 0, 1}, p);
    EXPECT_FALSE(world->HasDestination(id));
    EXPECT_FALSE(world->HasArrived(id));
    // Zero distance here does not mean arrival; without a destination HasArrived stays false.
    EXPECT_EQ(world->RemainingDistance(id), 0);
    Vec3 start = world->Position(id);
    RunUntil(1, [] { return false; });
    EXPECT_EQ(world->Position(id), start);

    // A destination given and then taken away: the agent stops where it is.
    world->SetDestination(id, {1, 0, 10});
    RunUntil(0.5f, [] { return false; });
    world->ClearDestination(id);
    EXPECT_FALSE(world->HasDestination(id));
    Vec3 held = world->Position(id);
    // It started at z = 1, so it was really walking when the destination was cleared, and the
    // stillness that follows comes from the clearing.
    EXPECT_GT(held.z, 2);
    RunUntil(1, [] { return false; });
    EXPECT_EQ(world->Position(id), held);
    EXPECT_EQ(world->Velocity(id), Vec3{});
}

TEST_F(Field, DisabledAgentDoesNotMoveAndResumesWhenEnabled) {
    NavAgentId id = Walker({0, 0, -10}, {0, 0, 10});
    RunUntil(0.5f, [] { return false; });
    Vec3 held = world->Position(id);
    world->SetEnabled(id, false);
    EXPECT_FALSE(world->IsEnabled(id));
    RunUntil(2, [] { return false; });
    EXPECT_EQ(world->Position(id), held);
    EXPECT_EQ(world->Velocity(id), Vec3{});

    // No new destination is set: the old one must have survived the time the agent was disabled.
    world->SetEnabled(id, true);
    RunUntil(10, [&] { return world->HasArrived(id); });
    EXPECT_TRUE(world->HasArrived(id));
}

// Others walking into a disabled agent do not shove it either.
TEST_F(Field, DisabledAgentIsNotPushed) {
    NavAgentParams p;
    NavAgentId still = world->AddAgent({0, 0, 0}, p);
    world->SetEnabled(still, false);
    Vec3 held = world->Position(still);
    // The straight way leads right over the disabled agent. At speed 5 it takes 2 seconds, so the
    // 4 seconds below cover the whole encounter.
    Walker({0, 0, -5}, {0, 0, 5});
    RunUntil(4, [] { return false; });
    EXPECT_EQ(world->Position(still), held);
}

TEST_F(Field, WarpSnapsOntoTheMeshAndReplans) {
    NavAgentId id = Walker({0, 0, -10}, {0, 0, 10});
    world->Warp(id, {5, 3, 5});
    EXPECT_NEAR(world->Position(id).x, 5, 1e-4f);
    EXPECT_NEAR(world->Position(id).y, 0, 0.02f);
    // The height of 3 is dropped by the snap, and the path is measured from the new place: from
    // (5, 5) to (0, 10) is about 7.07.
    EXPECT_NEAR(world->RemainingDistance(id), Ground({5, 0, 5}, {0, 0, 10}), 1e-2f);
    RunUntil(10, [&] { return world->HasArrived(id); });
    EXPECT_TRUE(world->HasArrived(id));
}

// A chasing agent keeps up with a target that moves every frame and stops short of it.
TEST_F(Field, AgentChasesAMovingTarget) {
    NavAgentId id = Walker({0, 0, -15}, {0, 0, 0}, 5, 1);
    float t = 0;
    // The target circles at radius 6 and half a radian per second, which is 3 units per second
    // against the agent's 5, so the agent can close in. The destination is renewed before each
    // Update, and repeated planning must not cost it its progress.
    for (int i = 0; i < 60 * 12; ++i) {
        t += kDt;
        Vec3 target{6 * std::cos(t * 0.5f), 0, 6 * std::sin(t * 0.5f)};
        world->SetDestination(id, target);
        world->Update(kDt);
    }
    Vec3 target{6 * std::cos(t * 0.5f), 0, 6 * std::sin(t * 0.5f)};
    // The stopping distance of 1, plus a little for the target's movement.
    EXPECT_LT(Ground(world->Position(id), target), 1.2f);
}

// A wall across most of the field: the agent walks round an end and never crosses it.
TEST(Navigation, AgentRoutesAroundABlocker) {
    NavMeshBuildInput in = engine::FlatField(10, 20);
    // A blocker is a centre and half sizes. This one also reaches the field's left edge, so there
    // is only one way round.
    in.blockers.push_back({{-2, 0, 0}, {8, 1, 1}});  // x in [-10, 6]: the gap is at x > 6
    auto world = BuildOrDie(in);
    NavAgentParams p;
    p.speed = 6;
    const Vec3 from{0, 0, -8}, to{0, 0, 8};
    NavAgentId id = world->AddAgent(from, p);
    world->SetDestination(id, to);
    // Round the wall's end, kept an agent radius (0.3) clear: (6.3, -1.3) then (6.3, 1.3).
    const float around = 2 * std::hypot(6.3f, 6.7f) + 2.6f;
    // The detour comes to about 21 units where the straight line through the wall would be 16, so
    // a path that ignored the wall fails here before any walking.
    EXPECT_NEAR(world->RemainingDistance(id), around, 0.3f);

    float walked = 0;
    Vec3 last = world->Position(id);
    for (int i = 0; i < 60 * 10 && !world->HasArrived(id); ++i) {
        world->Update(kDt);
        Vec3 p2 = world->Position(id);
        walked += Ground(last, p2);
        last = p2;
        // The wall has no free side to the left, so x < 6 is enough to tell its inside.
        bool insideWall = p2.x < 6 && std::fabs(p2.z) < 1;
        ASSERT_FALSE(insideWall) << "at " << p2.x << ", " << p2.z;
    }
    EXPECT_TRUE(world->HasArrived(id));
    // The steps actually walked add up to the length planned at the start, so the agent neither
    // wandered nor cut the corner.
    EXPECT_NEAR(walked, around, 0.3f);
    // A point inside the footprint resolves to the ground on its nearer side.
    EXPECT_GT(world->NearestPoint({-2, 0, 0.2f}).z, 1.0f);
}

// A destination inside a cut-out is reached as closely as the ground allows; the agent then waits
// there without arriving unless its stopping distance covers the gap.
TEST(Navigation, DestinationInsideABlockerIsApproached) {
    NavMeshBuildInput in = engine::FlatField(10, 20);
    in.blockers.push_back({{0, 0, 11}, {3, 2, 2}});  // z in [9, 13]: its near face is closest
    auto world = BuildOrDie(in);
    const Vec3 inside{0, 0, 10};
    const Vec3 edge = world->NearestPoint(inside);
    EXPECT_NEAR(edge.x, 0, 0.05f);
    EXPECT_GT(edge.z, 8.4f);  // the face, less the agent clearance and a cell of rounding
    EXPECT_LT(edge.z, 9.0f);

    NavAgentParams p;
    p.speed = 6;
    NavAgentId shortReach = world->AddAgent({-2, 0, -5}, p);
    world->SetDestination(shortReach, inside);
    for (int i = 0; i < 60 * 6; ++i) world->Update(kDt);
    EXPECT_FALSE(world->HasArrived(shortReach));
    EXPECT_NEAR(Ground(world->Position(shortReach), edge), 0, 1e-3f);
    EXPECT_EQ(world->Velocity(shortReach), Vec3{});
    // The remaining distance runs to the point asked for, not to the end of the reachable path;
    // that gap is what keeps this agent from arriving.
    EXPECT_NEAR(world->RemainingDistance(shortReach), Ground(edge, inside), 1e-3f);
    world->RemoveAgent(shortReach);

    // The edge lies between 8.4 and 9 and the destination at 10, a gap of at most about 1.6, which
    // a stopping distance of 2 covers.
    p.stoppingDistance = 2;
    NavAgentId longReach = world->AddAgent({2, 0, -5}, p);
    world->SetDestination(longReach, inside);
    for (int i = 0; i < 60 * 6; ++i) world->Update(kDt);
    EXPECT_TRUE(world->HasArrived(longReach));
    EXPECT_NEAR(Ground(world->Position(longReach), inside), 2, 2e-3f);
}

// The state an obstacle ends in, and whether it gets there only during the walk, having started in
// the opposite one.
struct ObstacleCase {
    const char* name;
    bool enabled;
    bool addAfterStart;
};

// An obstacle in the straight line between start and destination.
TEST(Navigation, EnabledObstacleIsWalkedAroundAndDisabledOneIsNot) {
    const ObstacleCase cases[] = {
        {"on from the start", true, false},
        {"switched on while walking", true, true},
        {"off", false, false},
        {"switched off while walking", false, true},
    };
    for (const ObstacleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = BuildOrDie(engine::FlatField(10, 20));
        // Slightly beside the agent's line at x = 0, so the two ways round differ in length and
        // there is no tie between them.
        const Vec3 centre{0.1f, 0, 0};
        const float radius = 1.5f;
        NavAgentParams p;
        p.speed = 5;
        NavAgentId id = world->AddAgent({0, 0, -10}, p);
        world->SetDestination(id, {0, 0, 10});
        auto obstacle = world->AddObstacle(centre, radius);
        world->SetObstacleEnabled(obstacle, c.addAfterStart ? !c.enabled : c.enabled);
        float closest = 1e9f;
        for (int i = 0; i < 60 * 8 && !world->HasArrived(id); ++i) {
            // Half a second in, at speed 5, the agent is near z = -7.5, still well short of the
            // obstacle's rim at -1.5.
            if (c.addAfterStart && i == 30) world->SetObstacleEnabled(obstacle, c.enabled);
            world->Update(kDt);
            closest = std::min(closest, Ground(world->Position(id), centre));
        }
        EXPECT_EQ(world->IsObstacleEnabled(obstacle), c.enabled);
        EXPECT_TRUE(world->HasArrived(id));
        // An agent passing an enabled obstacle stays outside its radius. With the obstacle off,
        // the straight line runs 0.1 from the centre, so coming within 0.75 shows that the agent
        // dropped any detour planned while it was on.
        if (c.enabled)
            EXPECT_GE(closest, radius);
        else
            EXPECT_LT(closest, radius * 0.5f);
    }
}

TEST(Navigation, AgentStandingWhereAnObstacleAppearsIsMovedOutOfIt) {
    auto world = BuildOrDie(engine::FlatField(10, 20));
    NavAgentId id = world->AddAgent({0.5f, 0, 0}, NavAgentParams{});
    world->AddObstacle({0, 0, 0}, 2);
    world->Update(kDt);
    // The agent has no destination and starts 0.5 from the centre, so this single Update must
    // carry it at least 1.5 units out.
    EXPECT_GE(Ground(world->Position(id), {0, 0, 0}), 2);
}

// Agents dropped on one spot spread out instead of standing inside each other.
TEST_F(Field, StackedAgentsSeparate) {
    NavAgentParams p;
    p.radius = 0.4f;
    std::vector<NavAgentId> ids;
    // All eight share exactly one point, so their positions give no direction to push them apart
    // in.
    for (int i = 0; i < 8; ++i) ids.push_back(world->AddAgent({0, 0, 0}, p));
    RunUntil(3, [] { return false; });
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_GT(Ground(world->Position(ids[i]), world->Position(ids[j])), 0.7f) << i << " " << j;
}

// The same calls in the same order give bit-identical positions.
TEST(Navigation, IdenticalRunsGiveIdenticalPositions) {
    // Builds everything anew on each call, so the two runs share no state. Cut-outs, an obstacle,
    // crowding and changes in mid-run are combined to bring in as many sources of difference as
    // possible.
    auto run = [] {
        NavMeshBuildInput in = engine::FlatField(10, 20);
        in.blockers.push_back({{0, 0, -16}, {3, 2, 2}});
        in.blockers.push_back({{0, 0, 16}, {3, 2, 2}});
        auto world = NavWorld::Build(in);
        std::vector<NavAgentId> ids;
        for (int i = 0; i < 60; ++i) {
            NavAgentParams p;
            p.speed = 3 + (i % 4);
            p.stoppingDistance = 0.5f * (i % 3);
            // The column repeats after 12, so agents 0, 12 and 24 start on one spot and separation
            // works from the first frame.
            ids.push_back(world->AddAgent({-8.0f + (i % 12) * 1.4f, 0, i < 30 ? -12.0f : 12.0f}, p));
        }
        auto obstacle = world->AddObstacle({0, 0, 0}, 1.5f);
        std::vector<Vec3> trace;
        for (int f = 0; f < 300; ++f) {
            float t = f * kDt;
            for (size_t i = 0; i < ids.size(); ++i) {
                // Each agent chases its partner in the other half, 0 after 30 and 30 after 0, so
                // an error in one position spreads to others. Every fifth one follows a moving
                // point instead.
                Vec3 target = world->Position(ids[(i + 30) % ids.size()]);
                if (i % 5 == 0) target = {std::sin(t + i) * 6, 0, std::cos(t) * 10};
                world->SetDestination(ids[i], target);
            }
            if (f == 120) world->SetObstacleEnabled(obstacle, false);
            if (f == 200) world->SetEnabled(ids[7], false);
            world->Update(kDt);
        }
        // Only the final positions are kept, after 300 frames in which a difference could build
        // up.
        for (NavAgentId id : ids) trace.push_back(world->Position(id));
        return trace;
    };
    std::vector<Vec3> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "agent " << i;
}

TEST(Navigation, BuildRejectsEmptyGround) {
    std::string error;
    EXPECT_EQ(NavWorld::Build(NavMeshBuildInput{}, &error), nullptr);
    EXPECT_FALSE(error.empty());

    // The blocker's half size of 6 overlaps the field's 5 on each side, so no ground is left to
    // build from.
    NavMeshBuildInput covered = engine::FlatField(5, 5);
    covered.blockers.push_back({{0, 0, 0}, {6, 1, 6}});
    // Emptied so that the message checked below can only come from the second build.
    error.clear();
    EXPECT_EQ(NavWorld::Build(covered, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
