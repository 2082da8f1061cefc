/*
 * Checks that the camera's two mappings, world point to pixel and pixel to ray, undo each other,
 * and that the screen axes and basis vectors point the right way. Rays are cut with a horizontal
 * plane by RayPlaneY to get a ground point back. An empty optional stands for "no pixel" or "no
 * hit", so results are tested for a value before they are read.
 */
#include <gtest/gtest.h>

#include "engine/camera.h"

using engine::Camera;
using engine::Vec3;

namespace {

Camera MakeCamera(Vec3 eye, Vec3 at, float fov, float w, float h) {
    Camera cam;
    cam.LookAt(eye, at);
    cam.fovY = fov;
    cam.width = w;
    cam.height = h;
    return cam;
}

struct Pose {
    const char* name;
    Camera cam;
};

// The sizes cover portrait, landscape and square, so a mix-up of width and height in the aspect
// ratio shows. In the last pose the view direction is parallel to the y axis, where a cross
// product with a vertical up vector is zero and the basis needs another choice.
std::vector<Pose> Poses() {
    return {
        {"default portrait", Camera{}},
        {"high and steep", MakeCamera({0, 30, -8}, {0, 0, 2}, 45, 720, 1280)},
        {"off to the side, landscape", MakeCamera({-12, 9, -15}, {3, 0, 4}, 70, 1920, 1080)},
        {"straight down", MakeCamera({1, 20, 1}, {1, 0, 1}, 60, 800, 800)},
    };
}

// What the player sees at a pixel is where a hero dropped on that pixel lands.
TEST(Camera, WorldToScreenThenRayMeetsTheSameGroundPoint) {
    const Vec3 ground[] = {{0, 0, 0}, {2.5f, 0, 4}, {-3, 0, -1.5f}, {4, 0, 9}, {-6, 0, 12}};
    for (const Pose& pose : Poses()) {
        SCOPED_TRACE(pose.name);
        for (const Vec3& p : ground) {
            auto s = pose.cam.WorldToScreen(p);
            ASSERT_TRUE(s.has_value());
            EXPECT_GT(s->depth, 0);
            auto back = engine::RayPlaneY(pose.cam.ScreenPointToRay(s->x, s->y));
            ASSERT_TRUE(back.has_value());
            EXPECT_NEAR(back->x, p.x, 1e-3f);
            EXPECT_NEAR(back->z, p.z, 1e-3f);
            // Compared exactly: the hit must carry the plane's own height, not a sum along the ray
            // with its rounding.
            EXPECT_EQ(back->y, 0);
        }
    }
}

TEST(Camera, RayThenWorldToScreenReturnsThePixel) {
    // The camera looks about 49 degrees down and half its field of view is 27.5, so even the top
    // row points some 22 degrees below the horizon and each of these pixels has ground behind it.
    const float pixels[][2] = {{0, 0}, {100, 900}, {360, 640}, {700, 20}};
    Camera cam = MakeCamera({0, 14, -12}, {0, 0, 0}, 55, 720, 1280);
    for (const auto& px : pixels) {
        auto ground = engine::RayPlaneY(cam.ScreenPointToRay(px[0], px[1]));
        ASSERT_TRUE(ground.has_value());
        auto s = cam.WorldToScreen(*ground);
        ASSERT_TRUE(s.has_value());
        EXPECT_NEAR(s->x, px[0], 1e-2f);
        EXPECT_NEAR(s->y, px[1], 1e-2f);
    }
}

TEST(Camera, ScreenCentreLooksAtTheTarget) {
    for (const Pose& pose : Poses()) {
        SCOPED_TRACE(pose.name);
        const Camera& cam = pose.cam;
        engine::Ray ray = cam.ScreenPointToRay(cam.width / 2, cam.height / 2);
        EXPECT_NEAR(ray.direction.Magnitude(), 1, 1e-5f);
        // The plane goes through the target's own height, so the check also holds for a target off
        // the ground.
        auto hit = engine::RayPlaneY(ray, cam.target.y);
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->x, cam.target.x, 1e-3f);
        EXPECT_NEAR(hit->z, cam.target.z, 1e-3f);
        EXPECT_NEAR(engine::Distance(ray.origin, cam.position), 0, 1e-6f);
    }
}

// Screen axes: x grows to the right, y grows downward; farther ground is higher up the screen.
TEST(Camera, ScreenAxesPointRightAndDown) {
    Camera cam;  // behind the field's near edge, looking along +z
    auto centre = cam.WorldToScreen({0, 0, 0});
    auto right = cam.WorldToScreen({1, 0, 0});
    auto farther = cam.WorldToScreen({0, 0, 3});
    auto above = cam.WorldToScreen({0, 2, 0});
    ASSERT_TRUE(centre && right && farther && above);
    EXPECT_NEAR(centre->x, cam.width / 2, 1e-3f);
    EXPECT_NEAR(centre->y, cam.height / 2, 1e-3f);
    EXPECT_GT(right->x, centre->x);
    EXPECT_LT(farther->y, centre->y);
    EXPECT_LT(above->y, centre->y);

    Vec3 r, u, f;
    cam.Basis(r, u, f);
    EXPECT_NEAR(engine::Dot(r, u), 0, 1e-6f);
    EXPECT_NEAR(engine::Dot(r, f), 0, 1e-6f);
    EXPECT_NEAR(engine::Dot(u, f), 0, 1e-6f);
    EXPECT_GT(r.x, 0.99f);
    EXPECT_GT(u.y, 0);
}

TEST(Camera, PointBehindTheCameraHasNoPixel) {
    Camera cam;
    EXPECT_FALSE(cam.WorldToScreen({0, 10, -20}).has_value());
    // The camera's own position has zero depth, which a perspective division cannot take.
    EXPECT_FALSE(cam.WorldToScreen(cam.position).has_value());
}

TEST(Camera, RayAboveTheHorizonMissesTheGround) {
    Camera cam = MakeCamera({0, 5, -10}, {0, 5, 0}, 60, 720, 1280);  // looking level
    // With a level view the horizon is the middle row, 640: row 100 looks upward and misses, row
    // 1200 looks downward and hits.
    EXPECT_FALSE(engine::RayPlaneY(cam.ScreenPointToRay(360, 100)).has_value());
    EXPECT_TRUE(engine::RayPlaneY(cam.ScreenPointToRay(360, 1200)).has_value());
}

}  // namespace
