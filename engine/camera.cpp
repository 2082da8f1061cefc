// ScreenPointToRay and WorldToScreen are written as exact inverses over the same basis and the same
// tangent terms, so a hero dropped where the player points lands on the pixel the player saw.
#include "engine/camera.h"

#include <cmath>

namespace engine {

void Camera::Basis(Vec3& right, Vec3& upOut, Vec3& forward) const {
    forward = (target - position).Normalized();
    if (forward == Vec3{}) forward = {0, 0, 1};
    Vec3 r = Cross(up, forward);
    if (r.SqrMagnitude() < 1e-12f) {
        // Looking straight along `up` (a top-down camera with the default up): let +z be the top
        // of the screen, or +x if we look along z.
        Vec3 alt = std::fabs(forward.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        r = Cross(alt, forward);
    }
    right = r.Normalized();
    // Left-handed, like the rest of the engine: right = up x forward.
    upOut = Cross(forward, right);
}

Ray Camera::ScreenPointToRay(float x, float y) const {
    Vec3 right, trueUp, forward;
    Basis(right, trueUp, forward);
    float tanHalf = std::tan(fovY * 0.5f * kDeg2Rad);
    float aspect = height > 0 ? width / height : 1.0f;
    float ndcX = width > 0 ? (2.0f * x / width - 1.0f) : 0.0f;
    float ndcY = height > 0 ? (1.0f - 2.0f * y / height) : 0.0f;
    Vec3 dir = forward + right * (ndcX * tanHalf * aspect) + trueUp * (ndcY * tanHalf);
    // The ray starts at the eye rather than on the near plane: same line, fewer rounding steps.
    return Ray{position, dir.Normalized()};
}

std::optional<ScreenPoint> Camera::WorldToScreen(const Vec3& p) const {
    Vec3 right, trueUp, forward;
    Basis(right, trueUp, forward);
    Vec3 v = p - position;
    float depth = Dot(v, forward);
    if (depth <= 1e-6f) return std::nullopt;
    float tanHalf = std::tan(fovY * 0.5f * kDeg2Rad);
    float aspect = height > 0 ? width / height : 1.0f;
    float ndcX = Dot(v, right) / (depth * tanHalf * aspect);
    float ndcY = Dot(v, trueUp) / (depth * tanHalf);
    ScreenPoint s;
    s.x = (ndcX + 1.0f) * 0.5f * width;
    s.y = (1.0f - ndcY) * 0.5f * height;
    s.depth = depth;
    return s;
}

}  // namespace engine
