// The battle-only mode of `quillbarrow play --battle`: one battle with the shipped data, in a
// window or headless. Both run the same loop: feed the script and the window's events, step the
// battle, update the view, draw. Headless draws into a software surface, and only when a
// screenshot is asked for, since nobody sees the other frames. With --record the battle's
// commands go to a file that `quillbarrow replay` plays headless to the same final state,
// whatever size the window had: written when the battle ends, or when the window closes or
// the battle restarts before that.
#include <SDL.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/frame_pacer.h"
#include "app/layout_file.h"
#include "app/play.h"
#include "battle/battle_scene.h"
#include "battle/board/blue_bot.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/game_manager.h"
#include "config/battle_data.h"
#include "engine/assets.h"
#include "frontend/audio.h"
#include "frontend/battle_view.h"
#include "frontend/script.h"
#include "frontend/window.h"
#include "game/match_record.h"
#include "game/match_runner.h"
#include "meta/core/match_outcome.h"
#include "meta/core/session.h"
#include "tutorial/battle_tutorial.h"

namespace qb::app {

namespace {

constexpr int kPlayerRating = 1000;

// Writes one battle as `simulate --record` does; false with the reason when the file cannot be
// written.
bool WriteRecord(const std::string& file, const MatchRecord& record, std::string* error) {
    std::ofstream out(file);
    out << MatchRecordToJson(record).dump() << "\n";
    if (!out) {
        *error = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace

int RunBattleOnly(const PlayOptions& options) {
    InstallStopSignals();
    std::string error;
    auto data = LoadShippedData(options.dataDir, &error);
    if (!data) {
        std::cerr << error;
        return 2;
    }
    frontend::Script script;
    if (!options.script.empty() && !script.Load(options.script, &error)) {
        std::cerr << "quillbarrow play: " << error << "\n";
        return 2;
    }

    frontend::WindowOptions wo;
    wo.headless = options.headless;
    wo.width = options.windowWidth;
    wo.height = options.windowHeight;
    wo.renderer = options.renderer;
    auto window = frontend::Window::Create(wo, &error);
    if (!window) {
        std::cerr << "quillbarrow play: " << error << "\n";
        return 3;
    }
    frontend::Audio audio;
    if (!options.headless) audio.Open();

    const uint64_t seed =
        options.seed
            ? options.seed
            : (options.headless ? 1 : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    const double frameSeconds = 1.0 / 60.0;
    // Watching a battle runs at its own pace; a headless run, or one with a frame budget, as fast
    // as it can, so a test of a long battle takes seconds.
    const bool paced = !options.headless && options.frames <= 0;
    int64_t frame = 0;
    int exitCode = 0;
    bool quit = false;
    std::unique_ptr<LayoutFile> layout;
    if (!options.layoutFile.empty()) {
        layout = std::make_unique<LayoutFile>(options.layoutFile);
        layout->renderer = window->rendererName();
    }
    bool layoutFailed = false;
    const std::string dataHash =
        options.record.empty()
            ? std::string()
            : DataFolderHash(options.dataDir.empty() ? engine::AssetProvider::DefaultRoot()
                                                     : std::filesystem::path(options.dataDir));

    while (!quit) {
        // One battle; the restart button starts the next one from scratch.
        Session session;
        session.tutorial.isTutorialFinished = true;
        session.meta.fightCount = 5;
        session.rating.Init(kPlayerRating, 0);
        session.meta.heroesForCore = data->gameOptions.aiBaseDeck;

        SessionMatchHost host(session);
        TutorialBattleGuide guide(session.tutorial);
        const uint64_t battleSeed = seed + uint64_t(frame);
        BattleScene scene(*data, battleSeed);
        scene.ctx.setup = MatchSetupFor(session);
        std::vector<BattleCommand> commands;
        scene.commands.record = &commands;
        scene.ctx.host = &host;
        scene.ctx.guide = &guide;
        if (!scene.Build(&error)) {
            std::cerr << "quillbarrow play: " << error << "\n";
            return 2;
        }
        frontend::BattleViewOptions vo;
        vo.width = window->width();
        vo.height = window->height();
        vo.names = frontend::PickMatchNames(scene, "Player", kPlayerRating, true);
        vo.motion = !options.headless;
        vo.tutorial = &session.tutorial;
        frontend::BattleView view(scene, vo);
        view.SetAudio(&audio);
        if (view.hud().aiToggleButton) view.hud().aiToggleButton->SetActive(options.dev);
        bool restart = false;
        view.onRestart = [&restart] { restart = true; };
        // The bot plays the blue side through the same commands as the window.
        if (options.autoplay)
            scene.world.CreateObject("BlueBot")->AddComponent<BlueBot>(&scene.ctx, scene.board, battleSeed);
        // The record: the match as set up, and its state when it ended (or when it was left).
        MatchRecord record;
        record.options = OptionsFor(scene.ctx.setup, battleSeed, true);
        record.dataHash = dataHash;
        bool recorded = false;
        auto keepRecord = [&](int frames) {
            if (recorded || options.record.empty()) return;
            recorded = true;
            const MatchReport r = ReportOf(scene, frames);
            record.options.maxFrames = scene.IsOver() ? 0 : frames;
            record.commands = commands;
            record.result = r.result;
            record.stateHash = HashText(r.stateHash);
            if (!WriteRecord(options.record, record, &error)) {
                std::cerr << "quillbarrow play: " << error << "\n";
                exitCode = 2;
            }
        };

        const int64_t headlessCap = int64_t((data->scene.endsInTimer + 60) / frameSeconds);
        int battleFrames = 0;
        auto last = std::chrono::steady_clock::now();
        FramePacer pacer(frameSeconds);
        while (!restart) {
            if (StopRequested()) {
                quit = true;
                break;
            }
            script.Feed(frame, view, view.canvas());
            if (!window->PollEvents(view)) {
                quit = true;
                break;
            }
            // The development keys act only for the game's developers.
            scene.world.input.keyboardPresent = options.dev;
            scene.Step();
            ++battleFrames;
            if (scene.IsOver()) keepRecord(battleFrames);
            auto now = std::chrono::steady_clock::now();
            float real = paced ? std::chrono::duration<float>(now - last).count() : float(frameSeconds);
            last = now;
            view.AfterStep(real);
            ++frame;
            if (layout) {
                const frontend::ScreenToWindow at = window->screenToWindow();
                layout->shownAt = {at.scale, at.x, at.y};
            }
            if (layout && !layoutFailed &&
                !layout->Publish("Battle", "Battle", uint64_t(frame), view.canvas(), &error)) {
                std::cerr << "quillbarrow play: " << error << "\n";
                layoutFailed = true;
            }

            const bool lastFrame =
                (options.frames > 0 && frame >= options.frames) ||
                (options.headless && options.frames <= 0 && (scene.IsOver() || frame >= headlessCap));
            if (!window->headless() || (lastFrame && !options.screenshot.empty()))
                view.Draw(window->painter());
            if (lastFrame && !options.screenshot.empty() &&
                !window->SaveScreenshot(options.screenshot, &error)) {
                std::cerr << "quillbarrow play: " << error << "\n";
                exitCode = 2;
            }
            window->Present();
            if (lastFrame) {
                if (options.headless || options.frames > 0)
                    std::cout << ReportOf(scene, battleFrames).ToText() << "\n";
                quit = true;
                break;
            }
            if (paced) {
                auto wait = pacer.WaitBeforeNextFrame(std::chrono::steady_clock::now());
                if (wait.count() > 0) SDL_Delay(Uint32(wait.count()));
            }
        }
        keepRecord(battleFrames);
    }
    for (const std::string& u : script.unresolved())
        std::cerr << "quillbarrow play: script " << u << " not found\n";
    return exitCode;
}

}  // namespace qb::app
