// The whole game on screen: whichever scene the game loop runs, drawn and given the input. A
// load shows the loading bar, the meta scene the meta screen, the battle scene a BattleView
// built on the battle each time that scene loads. The meta screen's FIGHT button and the battle's
// result (and restart) button ask the loop to change scenes, exactly as a test would; keys go to
// the running scene's input as development keys.
//
//   frontend::GameView view(app, width, height);      // after app.Start()
//   each frame: window.PollEvents(view); app.Step(); view.AfterStep(dt); view.Draw(window.painter());
#pragma once

#include <memory>

#include "engine/event.h"
#include "engine/ui/ui.h"
#include "frontend/battle_view.h"
#include "frontend/meta_view.h"
#include "frontend/sound_taps.h"
#include "frontend/window.h"

namespace qb {
class GameApp;
}

namespace frontend {

class Audio;

class GameView : public InputSink {
public:
    enum class Screen { Loading, Meta, Battle };

    GameView(qb::GameApp& app, int width, int height);
    ~GameView() override;
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // InputSink: pointers go to the screen shown, keys to the running scene.
    void PointerDown(float x, float y, int pointerId) override;
    void PointerMove(float x, float y, int pointerId) override;
    void PointerUp(float x, float y, int pointerId) override;
    void KeyDown(engine::Key key) override;

    // Once a frame after the loop stepped.
    void AfterStep(float realDelta);
    void Draw(Painter& painter);

    // The game's sounds and music go here when set.
    void SetAudio(Audio* audio);

    Screen screen() const;
    // The screen shown, for a script's element names.
    engine::ui::Canvas& canvas();
    MetaView& meta() { return meta_; }
    LoadingView& loading() { return loading_; }
    BattleView* battle() { return battle_.get(); }
    // Whether battles move on screen (off for a headless run, whose pictures must not change).
    bool motion = true;

private:
    void OnSceneLoaded(const std::string& name);

    qb::GameApp& app_;
    int width_, height_;
    Audio* audio_ = nullptr;
    LoadingView loading_;
    MetaView meta_;
    std::unique_ptr<BattleView> battle_;
    engine::Subscription sceneLoaded_;
    engine::Subscription musicVolume_;
    TapSounds taps_;
};

}  // namespace frontend
