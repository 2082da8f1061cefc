// The battle-only mode of `quillbarrow play --battle`.
#include <iostream>

#include "app/data_loading.h"
#include "app/play.h"
#include "battle/match_runner.h"

namespace qb::app {

int RunBattleOnly(const PlayOptions& options) {
    if (!options.headless) {
        std::cerr << "quillbarrow play: the window is not built yet; use --headless\n";
        return 1;
    }
    std::string error;
    auto data = LoadShippedData(options.dataDir, &error);
    if (!data) {
        std::cerr << error;
        return 2;
    }
    MatchOptions m;
    m.seed = options.seed ? options.seed : 1;
    if (options.frames > 0) m.maxFrames = int(options.frames);
    MatchReport r = RunMatch(*data, m);
    std::cout << r.ToText() << "\n";
    return r.error.empty() ? 0 : 2;
}

}  // namespace qb::app
