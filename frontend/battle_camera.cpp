/*
 * Finds the battle camera by search. The pitch fixes the view direction, the state of the field
 * fixes the points that have to be in the picture, and two nested halvings find the look point and
 * the distance. Place builds each trial camera and Measure projects the points through it to
 * pixels. Nothing is kept between calls, so the result depends on the arguments alone.
 */
#include "frontend/battle_camera.h"

#include <algorithm>
#include <cmath>

namespace frontend {

using engine::Vec3;

float FrontLineZ(const std::vector<float>& blueZ, const std::vector<float>& redZ, float ourGatesZ,
                 float enemyGatesZ) {
    if (blueZ.empty() && redZ.empty()) return enemyGatesZ;
    float front = ourGatesZ;
    if (!blueZ.empty()) front = std::max(front, *std::max_element(blueZ.begin(), blueZ.end()));
    // Red's least z is its unit nearest to us. With our gates at -12.5, blue at -3 and 2, and red
    // at 1 and 9, front goes from -12.5 to 2 and stays there, since 1 is less.
    if (!redZ.empty()) front = std::max(front, *std::min_element(redZ.begin(), redZ.end()));
    return front;
}

bool OnScreen(const engine::Camera& c, const Vec3& p, float topMargin) {
    auto s = c.WorldToScreen(p);
    return s && s->x >= -0.5f && s->x <= c.width + 0.5f && s->y >= topMargin - 0.5f &&
           s->y <= c.height + 0.5f;
}

namespace {

struct Span {
    float top = 1e9f, bottom = -1e9f, halfWidth = 0;
    bool ok = true;
};

Span Measure(const engine::Camera& c, const std::vector<Vec3>& points) {
    Span s;
    for (const Vec3& p : points) {
        auto q = c.WorldToScreen(p);
        if (!q) {
            // One point without a screen position rejects the whole view: centred lowers hi, and
            // fits returns false.
            s.ok = false;
            return s;
        }
        s.top = std::min(s.top, q->y);
        s.bottom = std::max(s.bottom, q->y);
        s.halfWidth = std::max(s.halfWidth, std::fabs(q->x - c.width * 0.5f));
    }
    return s;
}

engine::Camera Place(const engine::Camera& base, const Vec3& forward, float lookZ, float distance) {
    engine::Camera c = base;
    const Vec3 at{0, 0, lookZ};
    c.LookAt(at - forward * distance, at);
    return c;
}

}  // namespace

engine::Camera FrameCamera(const qb::CameraFramingOptions& o, const engine::Camera& base,
                           const FieldFrame& f) {
    const float pitch = o.pitchDegrees * engine::kDeg2Rad;
    const Vec3 forward{0, -std::sin(pitch), std::cos(pitch)};
    const float nearZ = f.ourGatesZ - o.behindMargin;
    const float farLimit = f.fieldHalfLength + o.behindMargin;
    // std::clamp needs its low bound not above its high one, which the inner min ensures. With
    // nearZ -14, minSpan 12 and farLimit 15.5, farZ stays between -2 and 15.5.
    const float farZ = std::clamp(f.frontZ + o.aheadMargin, std::min(nearZ + o.minSpan, farLimit), farLimit);
    std::vector<Vec3> points = f.keep;
    points.push_back({0, 0, nearZ});
    points.push_back({-f.fieldHalfWidth, 0, farZ});
    points.push_back({f.fieldHalfWidth, 0, farZ});
    const float top = std::min(o.topMarginPixels, base.height * 0.4f);
    const float band = base.height - top;

    // For a distance, the look point whose picture of the points sits in the middle of the band;
    // then the least distance at which they all fit. Both answers move one way with their
    // unknown, so halving the interval finds them.
    auto centred = [&](float distance) {
        float lo = nearZ - 30, hi = farZ + 30;
        for (int i = 0; i < 28; ++i) {
            const float mid = (lo + hi) * 0.5f;
            const Span s = Measure(Place(base, forward, mid, distance), points);
            const float centre = (s.top + s.bottom) * 0.5f;
            // Looking farther ahead moves every point down the screen.
            if (!s.ok || centre > top + band * 0.5f)
                hi = mid;
            else
                lo = mid;
        }
        return (lo + hi) * 0.5f;
    };
    auto fits = [&](const engine::Camera& c) {
        const Span s = Measure(c, points);
        return s.ok && s.top >= top && s.bottom <= base.height && s.halfWidth <= base.width * 0.5f;
    };
    float lo = 2, hi = 400;
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) * 0.5f;
        if (fits(Place(base, forward, centred(mid), mid)))
            hi = mid;
        else
            lo = mid;
    }
    // hi is the end of the interval that passed fits, while lo did not; if no trial passes, hi is
    // still 400.
    return Place(base, forward, centred(hi), hi);
}

}  // namespace frontend
