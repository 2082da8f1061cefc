// A perspective camera: the one the front end draws through and the one whose ray through a
// screen point places heroes on the field. Screen coordinates are pixels, origin top-left.
#pragma once

#include <array>
#include <optional>

#include "engine/math.h"
#include "engine/physics.h"

namespace engine {

struct ScreenPoint {
    float x = 0, y = 0;
    float depth = 0;  // distance along the view direction; > 0 in front of the camera
};

class Camera {
public:
    Vec3 position{0, 10, -10};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 1, 0};
    float fovY = 60;  // degrees
    float nearPlane = 0.1f;
    float width = 720, height = 1280;  // viewport in pixels

    void LookAt(const Vec3& eye, const Vec3& at) {
        position = eye;
        target = at;
    }

    // The ray from the camera through the pixel (x, y).
    Ray ScreenPointToRay(float x, float y) const;
    // The pixel a world point projects to; nullopt when it is behind the camera.
    std::optional<ScreenPoint> WorldToScreen(const Vec3& p) const;

    // Orthonormal basis: right, true up, forward.
    void Basis(Vec3& right, Vec3& upOut, Vec3& forward) const;
};

}  // namespace engine
