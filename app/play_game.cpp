// The full game of `quillbarrow play`: loading, the meta scene, battles and the profile.
#include <iostream>

#include "app/play.h"

namespace qb::app {

int RunGame(const PlayOptions&) {
    std::cout << "quillbarrow play: the meta game is not built yet; `quillbarrow play --battle --headless` "
                 "runs one battle.\n";
    return 0;
}

}  // namespace qb::app
