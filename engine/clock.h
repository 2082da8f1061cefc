// The game clock. The simulation always advances in fixed frames, so a run is repeatable. The
// time scale multiplies the game clock only: at 0 everything on the game clock stands still
// while the unscaled clock (shakes, loading bars) keeps running.
#pragma once

#include <cstdint>

namespace engine {

struct Clock {
    double fixedDeltaTime = 1.0 / 60.0;
    float timeScale = 1;

    float deltaTime = 0;          // game time of the current frame (scaled)
    float unscaledDeltaTime = 0;  // real time of the current frame
    double time = 0;              // game time since start
    double unscaledTime = 0;      // real time since start
    uint64_t frameCount = 0;

    void Advance(double realDelta) {
        unscaledDeltaTime = float(realDelta);
        deltaTime = float(realDelta * timeScale);
        time += realDelta * timeScale;
        unscaledTime += realDelta;
        ++frameCount;
    }
};

}  // namespace engine
