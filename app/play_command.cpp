/*
 * Declares the options of the play subcommand, checks the ones that need more than a type, and
 * hands the result to one of the two game loops. Parsing fills a shared PlayOptions in place; the
 * callback then runs from inside the parse in main, turns the textual renderer and window size
 * into typed fields, and rejects bad values or combinations. Since a callback returns nothing, the
 * outcome travels through SetExitCode to main's return value. A rejected option gives 2 before any
 * window or profile is opened.
 */
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/commands.h"
#include "app/play.h"
#include "frontend/meta/ui_meta_controller.h"

namespace qb::app {

void RegisterPlay(CLI::App& app) {
    auto* cmd = app.add_subcommand("play", "Start the game");
    // Shared ownership, because the options bind to these fields by reference and are written
    // during the parse, after this function has returned. The callback's copy of the pointer keeps
    // them alive.
    auto o = std::make_shared<PlayOptions>();
    cmd->add_flag("--battle", o->battle, "Go straight into a battle");
    cmd->add_flag("--headless", o->headless, "Run with no window");
    cmd->add_option("--frames", o->frames, "Stop after this many frames");
    cmd->add_option("--screenshot", o->screenshot, "Write the last frame to this PNG file");
    cmd->add_option("--script", o->script, "Feed timed input from this file");
    cmd->add_option("--profile-dir", o->profileDir, "The player's data directory");
    cmd->add_flag("--autoplay", o->autoplay, "Let the bot play the blue side");
    cmd->add_flag("--skip-tutorial", o->skipTutorial, "Skip the tutorial");
    cmd->add_option("--services", o->services, "URL of a running quillbarrow-server");
    cmd->add_option("--data", o->dataDir, "Data folder (default: the shipped data)");
    cmd->add_option("--seed", o->seed, "Seed of the game's random generator");
    cmd->add_flag("--dev", o->dev, "Turn on the development keys and the opponent's board view");
    cmd->add_option("--layout-file", o->layoutFile,
                    "Keep this JSON file up to date with the shown screen's UI rectangles");
    cmd->add_option("--clock-offset", o->clockOffset,
                    "Run the in-process services' clock this far ahead, e.g. 1d6h (testing days)");
    cmd->add_option("--simulated-clock", o->simulatedClock,
                    "Headless: simulate the wall clock from this Unix time, one frame's time a frame");
    cmd->add_option("--record", o->record,
                    "With --battle: write the battle's commands to this file for quillbarrow replay");
    cmd->add_option("--open", o->open,
                    "Open the meta scene on this screen or popup: shop, cards, fight, village, leaderboard, "
                    "settings, trophy-road (skips the tutorial)");
    // Held as text until the callback, so that an empty value leaves PlayOptions' own default,
    // Auto, in place. The size below works the same way.
    auto renderer = std::make_shared<std::string>();
    cmd->add_option("--renderer", *renderer,
                    "auto, software or gl (default auto: software when the GL driver runs on the CPU)");
    auto size = std::make_shared<std::string>();
    cmd->add_option("--window-size", *size,
                    "The window's size as WIDTHxHEIGHT (default 540x960); the screen scales to it");
    cmd->callback([o, size, renderer] {
        if (!renderer->empty() && !frontend::ParseRendererChoice(*renderer, &o->renderer)) {
            std::cerr << "quillbarrow play: --renderer: expected auto, software or gl, got '" << *renderer
                      << "'\n";
            SetExitCode(2);
            return;
        }
        if (!size->empty()) {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The fourth conversion only catches trailing text: "540x960" converts three items and
            // passes, "540x960p" converts four and "540" one, so both fail. The separator must be
            // a lower-case x.
            if (std::sscanf(size->c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 320 ||
                h < 480 || w > 4096 || h > 4096) {
                std::cerr << "quillbarrow play: --window-size: expected WIDTHxHEIGHT from 320x480 to "
                             "4096x4096, got '"
                          << *size << "'\n";
                SetExitCode(2);
                return;
            }
            o->windowWidth = w;
            o->windowHeight = h;
        }
        if (!o->open.empty() && !frontend::IsMetaOpenTarget(o->open)) {
            std::cerr
                << "quillbarrow play: --open: expected one of shop, cards, fight, village, leaderboard, "
                   "settings, trophy-road, got '"
                << o->open << "'\n";
            SetExitCode(2);
            return;
        }
        // The battle-only loop never reads this option, so the pair is refused rather than the
        // screen being silently ignored.
        if (!o->open.empty() && o->battle) {
            std::cerr << "quillbarrow play: --open opens a meta screen; it cannot be used with --battle\n";
            SetExitCode(2);
            return;
        }
        // The reverse case: only RunBattleOnly writes a record, and the full game would run
        // without producing the file.
        if (!o->record.empty() && !o->battle) {
            std::cerr << "quillbarrow play: --record records one battle: give --battle too\n";
            SetExitCode(2);
            return;
        }
        // Blocks until the game ends, so the whole run happens within the parse.
        SetExitCode(o->battle ? RunBattleOnly(*o) : RunGame(*o));
    });
}

}  // namespace qb::app
