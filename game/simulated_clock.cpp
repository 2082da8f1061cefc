#include "game/simulated_clock.h"

#include <chrono>
#include <thread>

#include "game/game_app.h"
#include "online/game_services.h"

namespace qb {

void StepOnSimulatedClock(GameApp& game, online::GameServices* services, engine::SimulatedWallClock& clock) {
    if (services) {
        // The game does not move while it waits: on the simulated clock the network is instant.
        while (services->Http().InFlight() > 0) {
            std::this_thread::yield();
            game.ProcessWorld().RunPosted();
        }
    }
    game.Step();
    clock.Advance(game.ProcessWorld().clock.fixedDeltaTime);
}

}  // namespace qb
