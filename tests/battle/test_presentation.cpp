// Presentation hooks: a display facing the camera with a fixed roll, and the intro pause.
#include <gtest/gtest.h>

#include "battle/presentation.h"
#include "engine/log.h"
#include "engine/world.h"

using namespace qb;

TEST(Presentation, ABillboardFollowsTheCameraAndKeepsTheRollItWasGiven) {
    engine::World w;
    engine::Camera camera;
    camera.LookAt({0, 10, -10}, {0, 0, 0});  // 45 degrees down, looking along +z
    auto* fx = w.CreateObject("hp")->AddComponent<BillboardFX>(&camera);
    w.Step();
    EXPECT_NEAR(fx->_rotationToCamera.x, 45, 1e-4);
    EXPECT_NEAR(fx->_rotationToCamera.y, 0, 1e-4);
    EXPECT_NEAR(fx->_rotationToCamera.z, 0, 1e-4);

    engine::log::Capture log;
    fx->SetZAngle(30);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "30 ANGLES");
    camera.LookAt({10, 10, 0}, {0, 0, 0});  // the camera swings round: pitch and yaw follow
    w.Step();
    EXPECT_NEAR(fx->_rotationToCamera.x, 45, 1e-4);
    EXPECT_NEAR(fx->_rotationToCamera.y, -90, 1e-4);
    EXPECT_NEAR(fx->_rotationToCamera.z, 30, 1e-4);
}

TEST(Presentation, AnIntroPauseStopsTheClockAndLeavingItHidesTheIntroAndRestartsIt) {
    engine::World w;
    engine::GameObject* intro = w.CreateObject("intro");
    auto* pause = intro->AddComponent<PauseGame>();
    pause->OnStateEnter();
    w.Step();
    EXPECT_EQ(w.clock.timeScale, 0);
    EXPECT_EQ(w.clock.time, 0);
    pause->OnStateExit();
    EXPECT_FALSE(intro->activeSelf());
    w.Step();
    EXPECT_EQ(w.clock.timeScale, 1);
    EXPECT_GT(w.clock.time, 0);
}
