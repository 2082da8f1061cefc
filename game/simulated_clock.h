// A game stepped on a simulated wall clock: the replies of the services asked for so far land
// first (a reply then always comes on the same frame, however fast the machine), then one frame,
// then the clock moves one frame on. The gaps between sessions are the caller's `Jump`.
#pragma once

#include "engine/wall_clock.h"

namespace qb {

class GameApp;
namespace online {
class GameServices;
}

void StepOnSimulatedClock(GameApp& game, online::GameServices* services, engine::SimulatedWallClock& clock);

}  // namespace qb
