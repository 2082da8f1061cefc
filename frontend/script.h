// Timed input for a battle, so that a test can play as a person would. One command a line:
//
//   # a comment; blank lines are ignored
//   <frame> press   <x> <y>              pointer down at a screen point (pixels, top-left origin)
//   <frame> move    <x> <y>              pointer moves (while down this drags)
//   <frame> release <x> <y>              pointer up
//   <frame> click   <x> <y>              press and release in the same frame
//   <frame> drag    <x0> <y0> <x1> <y1> <n>   press at frame, move a step a frame, release at frame + n
//   <frame> key     <name>               a key press: Space M T L W U P S 1 G A Z B J Escape
//
// Instead of "<x> <y>" a point may be "@Name": the centre of the first UI element of that name
// when the command runs (for example "@ButtonBuy", "@CastleUpgrade", "@Card" for the first card
// on the board), so a script survives a layout change. Frames count from 0, the first frame of
// the run, and go on across scenes: with `play --battle` frame 0 is the battle's first frame; in
// the whole game it is the first frame of the loading screen, so a script can press FIGHT on the
// meta screen and play the battle that follows. Commands of one frame run in file order, before
// that frame is stepped. Keys act only with `play --dev`, like the keyboard's.
#pragma once

#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/ui/ui.h"
#include "frontend/window.h"

namespace frontend {

struct ScriptPoint {
    float x = 0, y = 0;
    std::string element;  // non-empty: resolve by name when the command runs
};

struct ScriptCommand {
    enum class Kind { Press, Move, Release, Key };
    int64_t frame = 0;
    Kind kind = Kind::Press;
    ScriptPoint point;
    engine::Key key = engine::Key::Space;
    int line = 0;
};

class Script {
public:
    // Parses the text; false with "line N: what is wrong" on the first bad line.
    bool Parse(const std::string& text, std::string* error);
    bool Load(const std::string& path, std::string* error);

    // Sends every command of `frame` to the sink; names are looked up in the canvas.
    void Feed(int64_t frame, InputSink& sink, engine::ui::Canvas& canvas);
    bool Done() const { return next_ >= commands_.size(); }
    const std::vector<ScriptCommand>& commands() const { return commands_; }
    // Names that did not match an element when their command ran.
    const std::vector<std::string>& unresolved() const { return unresolved_; }

private:
    std::vector<ScriptCommand> commands_;
    size_t next_ = 0;
    std::vector<std::string> unresolved_;
};

bool KeyFromName(const std::string& name, engine::Key* out);

}  // namespace frontend
