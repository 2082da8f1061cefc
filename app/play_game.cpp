// The full game of `quillbarrow play`: the entry scene, the meta scene, battles and the profile,
// one fixed frame at a time. Headless, it runs until --frames (or forever); the window plugs its
// drawing and input into the same loop.
#include <iostream>

#include "app/play.h"
#include "meta/core/game_app.h"

namespace qb::app {

int RunGame(const PlayOptions& options) {
    if (!options.headless) {
        std::cerr << "quillbarrow play: the window is not built yet; use --headless\n";
        return 1;
    }
    if (!options.services.empty())
        std::cerr << "quillbarrow play: --services is not wired into the game yet; playing offline\n";
    GameAppOptions o;
    o.dataDir = options.dataDir;
    o.profileDir = options.profileDir;
    o.autoplay = options.autoplay;
    o.skipTutorial = options.skipTutorial;
    o.seed = options.seed ? options.seed : 1;
    GameApp game(o);
    std::string error;
    if (!game.Start(&error)) {
        std::cerr << error;
        return 2;
    }
    for (int64_t frame = 0; options.frames <= 0 || frame < options.frames; ++frame) game.Step();
    const Save& save = *game.session().saveManager.save;
    std::cout << "frames " << game.frame() << "  scene " << game.CurrentSceneName() << "  battles "
              << game.battlesStarted() << "  fightCount " << save.fightCount << "  rating " << save.rating
              << "  gold " << save.currency_soft_core << "\n";
    return 0;
}

}  // namespace qb::app
