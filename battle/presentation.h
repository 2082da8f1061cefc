// Presentation hooks of the battle that sit on scene objects: a display that keeps facing the
// camera (optionally tilted to a fixed angle about the view axis) and the pause that an intro
// animation holds while it plays. Neither changes the simulation's rules.
#pragma once

#include <string>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace qb {

// Keeps a display (a health bar, a badge) turned to the camera. Rotations are Euler angles in
// degrees: x the pitch, y the yaw, z the roll about the view axis.
class BillboardFX : public engine::Component {
public:
    explicit BillboardFX(const engine::Camera* camera) : camera_(camera) {}

    engine::Vec3 _rotationToCamera{};  // the display's rotation after the last frame
    bool camPosChanged = false;
    bool _shouldBeRoatatedToDirection = false;
    float _zAngle = 0;
    std::string powerUpObject;  // the board-row badge shown on a hero's display

    // Keeps the camera's pitch and yaw but rolls the display to `angle` from now on.
    void SetZAngle(float angle);
    // The camera's rotation as (pitch, yaw, 0).
    static engine::Vec3 CameraRotation(const engine::Camera& camera);

    void LateUpdate() override;

private:
    const engine::Camera* camera_;
};

// The hook of an animation state that pauses the match while it plays: entering the state stops
// the game clock; leaving it hides the animated object and lets the clock run again.
class PauseGame : public engine::Component {
public:
    void OnStateEnter();
    void OnStateExit();
};

}  // namespace qb
