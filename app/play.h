// `quillbarrow play`: the game. The options are parsed here once; the battle-only window and the
// full game (scenes, profile, meta) each take them.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/window.h"

namespace qb::app {

struct PlayOptions {
    bool battle = false;     // straight into one battle with the shipped data
    bool headless = false;   // the same loop with no window
    int64_t frames = 0;      // stop after this many frames (0: run until closed)
    std::string screenshot;  // write the last frame as a PNG
    std::string script;      // timed input: pointer press/move/release, key presses
    std::string profileDir;  // the player's data directory (default: XDG data home)
    bool autoplay = false;   // the blue bot plays the battles
    bool skipTutorial = false;
    std::string services;  // URL of a running quillbarrow-server (default: in-process)
    std::string dataDir;   // data folder (default: the shipped data)
    uint64_t seed = 0;     // 0: seeded from the clock
    // The development keys and the opponent's board view; off for players.
    bool dev = false;
    // Written with the window-pixel rectangles of the shown screen's named elements whenever
    // they change, so that a desktop test can aim its clicks without knowing the layout.
    std::string layoutFile;
    // The meta screen or popup to open on: shop, cards, fight, village, leaderboard, settings,
    // trophy-road (empty: the fight screen). It skips the tutorial.
    std::string open;
    // Shifts the in-process services' clock ("1d6h", "-2d"): the game lives that much later.
    // Refused with --services: a client never moves a shared server's clock.
    std::string clockOffset;
    // Headless: the game's wall clock (and the in-process services') is simulated, starting at
    // this Unix time and moving 1/60 s a frame, so a run is the same on every machine (0: the
    // device's clock).
    int64_t simulatedClock = 0;
    // The battle's commands and final state hash written here, as `simulate --record` writes
    // them (battle-only mode), for `quillbarrow replay`.
    std::string record;
    // The window's size in pixels.
    int windowWidth = 540, windowHeight = 960;
    // Which renderer draws the window (auto: SDL's software renderer when GL runs on the CPU).
    frontend::RendererChoice renderer = frontend::RendererChoice::Auto;
};

// One battle, in a window or headless. Returns the process exit code.
int RunBattleOnly(const PlayOptions& options);
// The whole game: loading, meta scene, battles, profile. Returns the process exit code.
int RunGame(const PlayOptions& options);

}  // namespace qb::app
