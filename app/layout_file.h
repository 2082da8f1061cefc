// The shown screen's UI layout as a JSON file, for desktop tests that drive the real window: each
// named element that is shown, with its rectangle in window pixels (as the window shows it now,
// scaled and centred at whatever size the player gave the window; "scale" says by how much), and what a test
// needs to recognise it (a button's state, a text with its font size and boldness, an image's sprite). The
// file is replaced whole (written to a temporary file, then renamed) and only when something in it changed,
// so a reader never sees half a file.
//
//   {"scene": "Meta", "screen": "Meta", "frame": 812, "renderer": "software", "scale": 1,
//    "elements": [{"name": "Fight", "path": "Fight", "x": 120, "y": 714, "w": 300, "h": 96,
//                  "interactable": true}, ...]}
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/ui/ui.h"

namespace qb::app {

// Where the game's screen shows in the window: window pixel = screen unit * scale + offset.
struct ShownAt {
    float scale = 1, x = 0, y = 0;
};

// The shown elements of a canvas, in drawing order, placed as `at` says (font sizes scaled too).
nlohmann::json DescribeLayout(engine::ui::Canvas& canvas, const ShownAt& at = {});

class LayoutFile {
public:
    explicit LayoutFile(std::filesystem::path file) : file_(std::move(file)) {}
    // The SDL renderer that draws the window ("software", "opengl"), written with every layout.
    std::string renderer;
    // Set before each Publish: a resize moves every rectangle, which rewrites the file.
    ShownAt shownAt;
    // Writes the file when the scene, the screen or the elements differ from the last write.
    // False with the reason when the file cannot be written (the game goes on).
    bool Publish(const std::string& scene, const std::string& screen, uint64_t frame,
                 engine::ui::Canvas& canvas, std::string* error);

private:
    std::filesystem::path file_;
    std::string last_;
};

}  // namespace qb::app
