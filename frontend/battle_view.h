// One battle on screen: the UI tree with the HUD and the board, the presentation state, and the
// painting of both. It is what a game loop drives for a battle scene:
//
//   frontend::BattleView view(scene, options);   // after scene.Build()
//   each frame: window.PollEvents(view); scene.Step(); view.AfterStep(); view.Draw(window.painter());
//
// It sends the player's input only through the match's own operations (the board's drag
// handlers, the buy and upgrade buttons, the world's key state), so it holds no game rule.
#pragma once

#include <functional>
#include <memory>

#include "engine/ui/ui.h"
#include "frontend/battle_camera.h"
#include "frontend/battle_hud.h"
#include "frontend/battle_presenter.h"
#include "frontend/board_view.h"
#include "frontend/scene_painter.h"
#include "frontend/tutorial_view.h"
#include "frontend/window.h"

namespace qb {
class BattleScene;
class TutorialManager;
}  // namespace qb

namespace frontend {

class Audio;
class BattleSounds;

struct BattleViewOptions {
    int width = 540;
    int height = 960;
    MatchNames names;
    // Motion on screen (see BattlePresenter::motion); a headless run turns it off.
    bool motion = true;
    // The camera frames the fight (see battle_camera.h); off, it keeps the scene's viewpoint.
    bool framing = true;
    // The game's guide, whose layer lies over the battle (none: no tutorial layer).
    qb::TutorialManager* tutorial = nullptr;
};

class BattleView : public InputSink {
public:
    // Sets the battle camera's viewport to the part of the screen above the board.
    BattleView(qb::BattleScene& scene, const BattleViewOptions& options);
    ~BattleView() override;
    BattleView(const BattleView&) = delete;
    BattleView& operator=(const BattleView&) = delete;

    // InputSink: the window's (or a script's) pointer and keys.
    void PointerDown(float x, float y, int pointerId) override;
    void PointerMove(float x, float y, int pointerId) override;
    void PointerUp(float x, float y, int pointerId) override;
    void KeyDown(engine::Key key) override;

    // Once a frame after the scene stepped.
    void AfterStep(float realDelta);
    // Paints the field, then the UI tree over it.
    void Draw(Painter& painter);

    // Sounds go here when set (the window's audio); none in a test.
    void SetAudio(Audio* audio);
    // The restart button and the end screen's button.
    std::function<void()> onRestart;

    engine::ui::Canvas& canvas() { return canvas_; }
    BattleHud& hud() { return *hud_; }
    BattlePresenter& presenter() { return presenter_; }
    BoardView* board() { return board_.get(); }
    // The tutorial's layer over the battle; none when the game has no tutorial.
    TutorialView* tutorial() { return tutorial_.get(); }
    const ScenePainter& scenePainter() const { return scenePainter_; }
    DragVisuals CurrentDrag() const;

private:
    bool PaintSprite(Painter& p, const std::string& sprite, const engine::ui::Rect& r, bool grey,
                     float alpha);
    // Points the battle camera at the fight; `realDelta` eases it there.
    void FrameTheFight(float realDelta, bool snap);
    void DrawMoments(Painter& p);
    // Clear markers over what the field shows, named for a test that reads the layout:
    // "FieldHero:<Kind>:<level>:<side>" over each hero's token, "FieldUnits:<red>:<blue>".
    void MarkTheField();

    qb::BattleScene& scene_;
    engine::ui::Canvas canvas_;
    BattlePresenter presenter_;
    std::unique_ptr<BattleHud> hud_;
    std::unique_ptr<BoardView> board_;
    std::unique_ptr<TutorialView> tutorial_;
    ScenePainter scenePainter_;
    Audio* audio_ = nullptr;
    std::unique_ptr<BattleSounds> sounds_;
    std::vector<engine::Subscription> subs_;
    bool framing_ = true;
    bool framed_ = false;
    float frontZ_ = 0;  // the front the camera shows, eased toward the real one
    bool showRoles_ = false;
    engine::ui::Element* markers_ = nullptr;
    std::vector<engine::ui::Element*> heroMarkers_;
    engine::ui::Element* unitsMarker_ = nullptr;
};

// The names and ratings a battle shows, picked at its start: the cosmetic rival rating draws
// from the presentation generator so that it never changes the match.
MatchNames PickMatchNames(qb::BattleScene& scene, std::string playerName, int playerRating,
                          bool tutorialCompleted);

}  // namespace frontend
