/*
 * Computes the rotation that turns a display to the camera, with an optional stored roll, and
 * halts the game clock while an animation state lasts.
 */
#include "battle/presentation.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/log.h"
#include "engine/world.h"

namespace qb {

engine::Vec3 BillboardFX::CameraRotation(const engine::Camera& camera) {
    const engine::Vec3 d = camera.target - camera.position;
    // The horizontal length pairs with atan2, so a camera looking straight down, where this is 0,
    // still gets a pitch of 90 without a division.
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    constexpr float toDegrees = 180.0f / std::numbers::pi_v<float>;
    // Looking down is a positive pitch; yaw 0 looks along +z.
    return {std::atan2(-d.y, flat) * toDegrees, std::atan2(d.x, d.z) * toDegrees, 0};
}

void BillboardFX::SetZAngle(float angle) {
    char line[64];
    std::snprintf(line, sizeof line, "%g ANGLES", double(angle));
    engine::log::Debug(line);
    _zAngle = angle;
    _shouldBeRoatatedToDirection = true;
}

void BillboardFX::LateUpdate() {
    if (!camera_) return;
    engine::Vec3 rotation = CameraRotation(*camera_);
    if (_shouldBeRoatatedToDirection) rotation.z = _zAngle;
    _rotationToCamera = rotation;
}

void PauseGame::OnStateEnter() {
    world().clock.timeScale = 0;
}

void PauseGame::OnStateExit() {
    gameObject()->SetActive(false);
    // The clock returns to 1 whatever scale it had before the pause.
    world().clock.timeScale = 1;
}

}  // namespace qb
