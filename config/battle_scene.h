// The battle scene as data: the field, both castles, the wave spawn points, the walls, the
// navigation geometry, the camera viewpoints and the scene's timings.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/battle_types.h"

namespace qb {

using Vec3Data = std::array<float, 3>;

struct PlacedObject {
    std::string templateName;
    Vec3Data position{0, 0, 0};
    float yaw = 0;  // degrees about the vertical axis
};

// An axis-aligned box on the field (walls, obstacles).
struct BoxArea {
    Vec3Data center{0, 0, 0};
    Vec3Data halfExtents{1, 1, 1};
};

struct CameraViewpoint {
    Vec3Data position{0, 10, -10};
    Vec3Data target{0, 0, 0};
    float fovY = 60;  // degrees
};

struct BattleSceneData {
    float endsInTimer = 180;  // match time, seconds
    float respawnTime = 10;   // between the starts of two waves
    float unitSpawnTime = 1;  // between two units of one wave

    // The field is the plane y = 0 over x in [-halfWidth, halfWidth], z in [-halfLength, halfLength];
    // the blue half is z <= 0, the red half z >= 0.
    float fieldHalfWidth = 8;
    float fieldHalfLength = 14;

    // Each side's structures: index 0 is the gates, then the two towers.
    std::vector<PlacedObject> mainTargetsBlue;
    std::vector<PlacedObject> mainTargetsRed;

    Vec3Data waveRespawnBlue{0, 0, -12};
    Vec3Data waveRespawnRed{0, 0, 12};

    std::vector<BoxArea> restrictions;  // colliders tagged "Restriction" at the field's edges
    std::vector<BoxArea> navObstacles;  // cut out of the navigation mesh (castle footprints)

    CameraViewpoint blueTeamCameraPos;
    CameraViewpoint redTeamCameraPos;
};

}  // namespace qb
