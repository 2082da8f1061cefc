// Where the battle camera looks. A fixed view of the whole tilted field squeezes the far end,
// where most fights end up, into a thin strip; instead the camera frames the stretch of field from
// just behind our gates to a little beyond the front line, and never lets our castle leave the
// picture. The framing is a pure function of the field's state, so a test checks it without a
// window; the view eases toward it on real time.
#pragma once

#include <vector>

#include "config/presentation_data.h"
#include "engine/camera.h"

namespace frontend {

struct FieldFrame {
    float ourGatesZ = -12.5f;  // our side looks toward +z
    float fieldHalfWidth = 8;
    float fieldHalfLength = 14;
    float frontZ = 0;                // the farthest the fight reaches (see FrontLineZ)
    std::vector<engine::Vec3> keep;  // points that must stay on screen: our gates and towers
};

// The farthest point of the fight from our gates: our most advanced unit or the enemy's most
// advanced one, whichever lies farther from our gates, so both the spearhead and whoever
// attacks us stay in the picture. With nobody on the field it is the enemy's gates: before the
// fight, the whole field shows. `blueZ`/`redZ` are the units' z.
float FrontLineZ(const std::vector<float>& blueZ, const std::vector<float>& redZ, float ourGatesZ,
                 float enemyGatesZ);

// The camera that shows the frame: looking down at the options' pitch, the field from behind our
// gates to the front plus its margin (never less than the least span, never beyond the far
// gates), every keep point inside the picture below the top margin. Keeps `base`'s field of view
// and viewport.
engine::Camera FrameCamera(const qb::CameraFramingOptions& o, const engine::Camera& base,
                           const FieldFrame& f);

// Whether a world point lies inside the camera's picture, `topMargin` pixels clear of the top.
bool OnScreen(const engine::Camera& c, const engine::Vec3& p, float topMargin = 0);

}  // namespace frontend
