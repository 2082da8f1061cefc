/*
 * Checks the collision queries of a physics world, a trigger tracker that follows a moving sphere
 * through such a world, and the crossing of a ray with a horizontal plane. A test fills a world
 * with spheres and boxes, keeps the ids it gets back and compares query results against them, so a
 * result must name the right collider and not just report a hit. The ray tests share one lane of
 * colliders, built afresh for each test, so one may remove or enable things without touching the
 * next. List queries are compared as whole vectors, which pins their order as well as their
 * content. Expected values come from simple geometry or, for the grid, from a plain loop over all
 * the spheres.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics.h"

using engine::ColliderId;
using engine::PhysicsWorld;
using engine::Ray;
using engine::RaycastHit;
using engine::TriggerTracker;
using engine::Vec3;

namespace {

// A lane along +z: a disabled unit close by, two units, a unit behind a wall, and the wall.
class RayLane : public ::testing::Test {
protected:
    // Seen from the origin along +z, the front surfaces lie at 1.5 (hidden), 4 (nearUnit), 9
    // (farUnit), 19.5 (wall) and 24 (beyond). The expected distances in the tests follow from
    // these, so moving or resizing a collider here means working them out again.
    void SetUp() override {
        hidden = world.AddSphere({0, 0, 2}, 0.5f, "Unit", &hiddenTag);
        nearUnit = world.AddSphere({0, 0, 5}, 1, "Unit", &nearTag);
        farUnit = world.AddSphere({0, 0, 10}, 1, "Unit");
        wall = world.AddBox({0, 0, 20}, {5, 1, 0.5f}, "Restriction", &wallTag);
        beyond = world.AddSphere({0, 0, 25}, 1, "Unit");
        world.SetEnabled(hidden, false);
    }

    PhysicsWorld world;
    // Only the addresses matter: they are handed over as user pointers, and a test compares the
    // pointer a hit brings back.
    int hiddenTag = 0, nearTag = 0, wallTag = 0;
    ColliderId hidden{}, nearUnit{}, farUnit{}, wall{}, beyond{};
};

// One raycast and its answer. An empty tag means no filter, and distance is ignored when expect is
// 0.
struct RayCase {
    const char* name;
    Vec3 origin;
    Vec3 direction;
    float maxDistance;
    std::string tag;
    int expect;  // index into {none, nearUnit, farUnit, wall, beyond}
    float distance;
};

// From z = 30 looking back, the wall's far face is at 20.5, hence 9.5; from z = 12 the back of
// farUnit is at 11, hence 1. A ray that starts inside a collider hits it at distance 0, and a hit
// exactly at the maximum distance still counts.
TEST_F(RayLane, RaycastCases) {
    const float inf = std::numeric_limits<float>::infinity();
    const RayCase cases[] = {
        {"nearest of several, disabled one ignored", {0, 0, 0}, {0, 0, 1}, 100, "", 1, 4},
        {"direction need not be unit length", {0, 0, 0}, {0, 0, 7}, 100, "", 1, 4},
        {"tag filter skips other colliders", {0, 0, 0}, {0, 0, 1}, 100, "Restriction", 3, 19.5f},
        {"hit exactly at max distance", {0, 0, 0}, {0, 0, 1}, 4, "", 1, 4},
        {"max distance just short", {0, 0, 0}, {0, 0, 1}, 3.99f, "", 0, 0},
        {"infinite reach", {0, 0, 30}, {0, 0, -1}, inf, "Restriction", 3, 9.5f},
        {"start inside a sphere", {0, 0.5f, 5}, {0, 0, 1}, 100, "", 1, 0},
        {"start inside a box", {4, 0, 20}, {1, 0, 0}, 100, "Restriction", 3, 0},
        {"reverse direction finds the one behind", {0, 0, 12}, {0, 0, -1}, 100, "", 2, 1},
        {"sideways misses everything", {0, 0, 0}, {1, 0, 0}, 100, "", 0, 0},
        {"unknown tag", {0, 0, 0}, {0, 0, 1}, 100, "Nothing", 0, 0},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, 100, "", 0, 0},
        {"grazing past the wall's end", {5.5f, 0, 0}, {0, 0, 1}, 100, "", 0, 0},
    };
    // The order must match the index comment in RayCase. It is built inside the test because the
    // ids exist only once SetUp has run.
    const ColliderId ids[] = {engine::kNoCollider, nearUnit, farUnit, wall, beyond};
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RaycastHit> hit = world.Raycast(c.origin, c.direction, c.maxDistance, c.tag);
        if (c.expect == 0) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider, ids[c.expect]);
        EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
        // Distance is measured in world units, not in multiples of the direction: for {0, 0, 7}
        // the answer is still 4, not 4/7, so the direction is normalized here before scaling.
        Vec3 expectedPoint = c.origin + c.direction.Normalized() * c.distance;
        EXPECT_NEAR(hit->point.x, expectedPoint.x, 1e-4f);
        EXPECT_NEAR(hit->point.z, expectedPoint.z, 1e-4f);
        // Holds for colliders added without a user pointer too, such as farUnit.
        EXPECT_EQ(hit->user, world.User(hit->collider));
    }
}

TEST_F(RayLane, EnablingAColliderMakesItTheNearestAgain) {
    world.SetEnabled(hidden, true);
    auto hit = world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, hidden);
    EXPECT_FLOAT_EQ(hit->distance, 1.5f);
    EXPECT_EQ(hit->user, &hiddenTag);
}

// An id kept after removal may still be asked about: it yields an empty tag, a null user and not
// enabled.
TEST_F(RayLane, RemovedColliderIsGone) {
    world.Remove(nearUnit);
    auto hit = world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, farUnit);
    EXPECT_EQ(world.Tag(nearUnit), "");
    EXPECT_EQ(world.User(nearUnit), nullptr);
    EXPECT_FALSE(world.IsEnabled(nearUnit));
}

TEST_F(RayLane, LayerMaskHidesColliders) {
    PhysicsWorld layered;
    // Nearer, but on layer 2, which shares no bit with the query's mask of 1, so the ray must go
    // on to the sphere behind it.
    layered.AddSphere({0, 0, 5}, 1, "Unit", nullptr, 2);
    ColliderId back = layered.AddSphere({0, 0, 10}, 1, "Unit", nullptr, 1);
    auto hit = layered.Raycast({0, 0, 0}, {0, 0, 1}, 100, {}, 1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, back);
}

// A knock-back pushes a unit toward the wall; the push is cut where the ray meets the wall, and
// other units in between do not shorten it.
TEST_F(RayLane, PushTowardRestrictionStopsAtTheWall) {
    // Its front is at 16.5, only 2.5 ahead of the unit. Without the tag filter it would be the hit
    // instead of the wall at 19.5 - 14 = 5.5.
    world.AddSphere({0, 0, 17}, 0.5f, "Unit");
    Vec3 unit{0, 0, 14};
    Vec3 push{0, 0, 10};
    auto hit = world.Raycast(unit, push.Normalized(), push.Magnitude(), "Restriction");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, wall);
    EXPECT_FLOAT_EQ(hit->distance, 5.5f);
    EXPECT_FLOAT_EQ(hit->point.z, 19.5f);
    EXPECT_EQ(hit->user, &wallTag);

    // A push that falls short of the wall is not limited.
    EXPECT_FALSE(world.Raycast(unit, push.Normalized(), 5.0f, "Restriction"));
}

// The box's near face is at x = 2, so a query of radius 2 just touches it and must list it. The
// same vector is passed to each query, and a result replaces what was there before.
TEST(Physics, OverlapSphereListsInAddOrderAndRespectsLayersAndEnabled) {
    PhysicsWorld world;
    ColliderId box = world.AddBox({3, 0, 0}, {1, 1, 1}, "Wall");
    ColliderId a = world.AddSphere({0, 0, 1.5f}, 0.5f, "Unit");
    ColliderId farAway = world.AddSphere({0, 0, 9}, 0.5f, "Unit");
    // Layer 4 drops out under mask 1. Its surface reaches x = -0.5, which makes it the one
    // collider touched by the query of radius 0.5.
    ColliderId other = world.AddSphere({-1, 0, 0}, 0.5f, "Unit", nullptr, 4);
    ColliderId off = world.AddSphere({0, 0, 0}, 0.5f, "Unit");
    world.SetEnabled(off, false);

    std::vector<ColliderId> out;
    world.OverlapSphere({0, 0, 0}, 2, out);
    EXPECT_EQ(out, (std::vector<ColliderId>{box, a, other}));
    world.OverlapSphere({0, 0, 0}, 2, out, 1);
    EXPECT_EQ(out, (std::vector<ColliderId>{box, a}));
    world.OverlapSphere({0, 0, 0}, 0.5f, out);
    EXPECT_EQ(out, (std::vector<ColliderId>{other}));  // touching counts

    // The moved sphere is listed between a and other, where it was added: moving a collider must
    // not change its place in the results.
    world.SetPosition(farAway, {0.5f, 0, 0});
    world.OverlapSphere({0, 0, 0}, 2, out);
    EXPECT_EQ(out, (std::vector<ColliderId>{box, a, farAway, other}));
}

// A pellet's trigger sweeps down a row of three units in uneven steps, once past them and back:
// each unit is entered exactly once, in the order the pellet reached them.
TEST(Physics, TriggerEntersEachOfThreeSpheresOnce) {
    PhysicsWorld world;
    ColliderId self = world.AddSphere({0, 0, 0}, 0.2f, "Pellet");
    ColliderId u1 = world.AddSphere({0, 0, 3}, 0.5f, "Unit");
    ColliderId u2 = world.AddSphere({0.4f, 0, 6}, 0.5f, "Unit");
    ColliderId u3 = world.AddSphere({-0.4f, 0, 9}, 0.5f, "Unit");
    world.AddSphere({3, 0, 6}, 0.5f, "Unit");  // off to the side: never touched

    TriggerTracker trigger(world, 0.2f);
    // The pellet's own sphere stays at the origin, where the first step begins, and would
    // otherwise be the first thing entered.
    trigger.Ignore(self);
    std::vector<ColliderId> all;
    // Contact begins within 0.2 + 0.5 = 0.7 of a centre. The step to 2.8 enters u1, the step to
    // 3.1 stays inside it, and the one from 5 to 12 crosses u2 and u3 at once, so they must come
    // out in order of reach. Going back to 4 and out again must add nothing.
    const float stops[] = {1, 2.8f, 3.1f, 5, 12, 4, 12};
    Vec3 at{0, 0, 0};
    for (float z : stops) {
        Vec3 next{0, 0, z};
        for (ColliderId id : trigger.Move(at, next)) all.push_back(id);
        at = next;
    }
    EXPECT_EQ(all, (std::vector<ColliderId>{u1, u2, u3}));
}

// The box is 0.02 thick and the sweep covers 100 in one step, so testing only the end points would
// miss it.
TEST(Physics, FastSweepDoesNotTunnelThroughAThinBox) {
    PhysicsWorld world;
    ColliderId thin = world.AddBox({0, 0, 50}, {2, 2, 0.01f}, "Restriction");
    ColliderId corner = world.AddBox({10, 0, 10}, {1, 1, 1}, "Restriction");
    std::vector<ColliderId> out;
    world.SweepSphere({0, 0, 0}, {0, 0, 100}, 0.1f, out);
    EXPECT_EQ(out, (std::vector<ColliderId>{thin}));

    // Passing a box corner diagonally: within reach of the rounded corner, then just outside it.
    float d = 0.25f / std::sqrt(2.0f);
    // The path runs at right angles to the box's diagonal and passes its corner (11, 11) at
    // exactly 0.25, so radius 0.3 touches and 0.2 does not. A box merely grown by 0.2 with square
    // corners would wrongly report the second: x + z is about 22.35 on the path, less than 22.4 at
    // the grown corner.
    world.SweepSphere({11 + d - 5, 0, 11 + d + 5}, {11 + d + 5, 0, 11 + d - 5}, 0.3f, out);
    EXPECT_EQ(out, (std::vector<ColliderId>{corner}));
    world.SweepSphere({11 + d - 5, 0, 11 + d + 5}, {11 + d + 5, 0, 11 + d - 5}, 0.2f, out);
    EXPECT_TRUE(out.empty());
}

// The grid must give exactly what testing every collider gives, after lots of movement.
TEST(Physics, GridQueriesMatchBruteForceAfterMoves) {
    PhysicsWorld world;
    uint32_t s = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same numbers on each run. The top 24
    // bits fit a float exactly, so the fraction lies in [0, 1). Calls inside braces run left to
    // right, which keeps the sequence defined; as plain function arguments their order would not
    // be.
    auto rnd = [&](float lo, float hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    };
    struct Ball {
        ColliderId id;
        Vec3 c;
        float r;
    };
    std::vector<Ball> balls;
    for (int i = 0; i < 600; ++i) {
        Vec3 c{rnd(-30, 30), 0, rnd(-60, 60)};
        float r = rnd(0.2f, i % 50 == 0 ? 12.0f : 1.0f);  // a few big ones live outside the grid
        balls.push_back({world.AddSphere(c, r, "Unit"), c, r});
    }
    std::vector<ColliderId> out;
    for (int round = 0; round < 5; ++round) {
        for (size_t i = 0; i < balls.size(); ++i) {
            // A reference, so the model's centre and the world's move together.
            Ball& b = balls[i];
            // A third of them stay where they are (told so again), as a unit standing to fight.
            if ((i + round) % 3 != 0) b.c = b.c + Vec3{rnd(-3, 3), 0, rnd(-3, 3)};
            world.SetPosition(b.id, b.c);
        }
        for (int q = 0; q < 40; ++q) {
            Vec3 c{rnd(-35, 35), 0, rnd(-65, 65)};
            float r = rnd(0.5f, 6);
            world.OverlapSphere(c, r, out);
            std::vector<ColliderId> expect;
            // Balls are walked in the order they were added, the order the query must return, and
            // touching counts as in the world.
            for (const Ball& b : balls)
                if (engine::Distance(b.c, c) <= b.r + r) expect.push_back(b.id);
            ASSERT_EQ(out, expect);

            Vec3 dir = Vec3{rnd(-1, 1), 0, rnd(-1, 1)}.Normalized();
            auto hit = world.Raycast(c, dir, 80);
            std::optional<std::pair<float, ColliderId>> best;
            for (const Ball& b : balls) {
                // Solves t * t + 2 * bb * t + cc = 0 for the nearer root, which needs dir to have
                // unit length. With the centre 5 ahead and radius 1, cc = 24, bb = -5, disc = 1
                // and t = 4. A cc of 0 or less means the ray starts inside; a positive bb means
                // the ball lies behind.
                Vec3 m = c - b.c;
                float cc = engine::Dot(m, m) - b.r * b.r, bb = engine::Dot(m, dir);
                float t;
                if (cc <= 0) {
                    t = 0;
                } else {
                    float disc = bb * bb - cc;
                    if (bb > 0 || disc < 0) continue;
                    t = -bb - std::sqrt(disc);
                }
                // The strict comparison lets the ball added first win a tie. That matters when the
                // ray starts inside several overlapping balls, all at distance 0.
                if (t <= 80 && (!best || t < best->first)) best = {t, b.id};
            }
            ASSERT_EQ(hit.has_value(), best.has_value());
            if (hit) {
                EXPECT_EQ(hit->collider, best->second);
                EXPECT_NEAR(hit->distance, best->first, 1e-4f * (1 + best->first));
            }
        }
    }
}

// Colliders that wander far off (a projectile flying away, a bad position) are still found where
// they are, and the ones left behind are unaffected.
TEST(Physics, CollidersFarFromTheRestAreStillFound) {
    PhysicsWorld world;
    ColliderId home = world.AddSphere({0, 0, 0}, 0.5f, "Unit");
    ColliderId traveller = world.AddSphere({1, 0, 0}, 0.5f, "Unit");
    ColliderId lost = world.AddSphere({2, 0, 0}, 0.5f, "Unit");
    std::vector<ColliderId> out;
    // At 5e6 neighbouring floats are 0.5 apart, so these positions and the ray's start 10 before
    // them are still exact.
    const Vec3 stops[] = {{300, 0, -200}, {-1000, 0, 40}, {5e6f, 0, -5e6f}};
    for (const Vec3& p : stops) {
        world.SetPosition(traveller, p);
        world.OverlapSphere(p, 1, out);
        EXPECT_EQ(out, std::vector<ColliderId>{traveller});
        auto hit = world.Raycast(p + Vec3{0, 0, -10}, {0, 0, 1}, 20);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider, traveller);
    }
    // Now lost has left the spot at x = 2, and the query around the origin must no longer list it
    // there; after it comes back, it must be found again.
    world.SetPosition(lost, {-3e7f, 0, 3e7f});
    world.OverlapSphere({0, 0, 0}, 3, out);
    EXPECT_EQ(out, std::vector<ColliderId>{home});
    world.SetPosition(lost, {0, 0, 2});
    world.OverlapSphere({0, 0, 0}, 3, out);
    EXPECT_EQ(out, (std::vector<ColliderId>{home, lost}));
}

struct PlaneCase {
    const char* name;
    Ray ray;
    float planeY;
    std::optional<Vec3> expect;
};

// From height 10 the slanted ray goes forward as far as it drops: 10 to reach plane 0, 6 to reach
// plane 4, ending at z = -4. An origin on the plane counts as a crossing at distance 0, while a
// plane that lies behind the ray gives no point.
TEST(Physics, RayPlaneYCases) {
    const Vec3 down45 = Vec3{0, -1, 1}.Normalized();
    const PlaneCase cases[] = {
        {"straight down", {{2, 10, 3}, {0, -1, 0}}, 0, Vec3{2, 0, 3}},
        {"slanted", {{0, 10, -10}, down45}, 0, Vec3{0, 0, 0}},
        {"raised plane", {{0, 10, -10}, down45}, 4, Vec3{0, 4, -4}},
        {"parallel", {{0, 10, 0}, {1, 0, 0}}, 0, std::nullopt},
        {"plane behind the origin", {{0, 10, 0}, {0, 1, 0}}, 0, std::nullopt},
        {"looking up from below", {{0, -5, 0}, Vec3{0, -1, 1}.Normalized()}, 0, std::nullopt},
        {"origin on the plane", {{1, 0, 1}, down45}, 0, Vec3{1, 0, 1}},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = engine::RayPlaneY(c.ray, c.planeY);
        ASSERT_EQ(p.has_value(), c.expect.has_value());
        if (!p) continue;
        EXPECT_NEAR(p->x, c.expect->x, 1e-4f);
        // Compared exactly, unlike x and z: the returned height must be the plane's own, free of
        // rounding.
        EXPECT_EQ(p->y, c.expect->y);
        EXPECT_NEAR(p->z, c.expect->z, 1e-4f);
    }
}

}  // namespace
