// How the painter fits a text into its box, measured with the game's font: as it is when it
// fits, on more lines of its own size when the box is tall enough, smaller on one line when it is
// not, and cut with an ellipsis only when nothing else fits.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/painter.h"

namespace {

class TextFit : public ::testing::Test {
protected:
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<frontend::Painter> painter;
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        painter = std::make_unique<frontend::Painter>(renderer);
        std::string error;
        ASSERT_TRUE(painter->LoadFont(&error)) << error;
    }
    void TearDown() override {
        painter.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
};

TEST_F(TextFit, ATextTakesLinesOrAsmallerSizeBeforeItIsCut) {
    const std::string sentence = "Shoots from afar and never misses a wounded foe.";
    const int full = painter->Measure(sentence, 14).x;
    struct Case {
        const char* name;
        std::string text;
        float width, height;
        size_t lines;   // how many lines it is shown on
        bool fullSize;  // in the size asked for
        bool cut;       // ends in "..."
    };
    const Case cases[] = {
        {"fits as it is", "Ranger", 200, 20, 1, true, false},
        {"a tall box takes lines", sentence, float(full) * 0.6f, 130, 2, true, false},
        {"a low box takes a smaller line", sentence, float(full) * 0.9f, 20, 1, false, false},
        {"smaller lines when the full size would not fit in two", sentence, float(full) * 0.45f, 40, 2, false,
         false},
        {"one long word cannot break", "Supercalifragilisticexpialidocious", 60, 200, 1, false, true},
        {"nothing fits", sentence, float(full) * 0.3f, 18, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& shown = painter->FitLines(c.text, 14, false, c.width, c.height);
        ASSERT_EQ(shown.lines.size(), c.lines);
        EXPECT_EQ(shown.size == 14, c.fullSize) << shown.size;
        EXPECT_GE(shown.size, 14 * 3 / 4);
        std::string joined;
        for (const auto& line : shown.lines) {
            EXPECT_LE(painter->Measure(line, shown.size).x, int(c.width)) << line;
            joined += (joined.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(joined.ends_with("..."), c.cut) << joined;
        if (!c.cut) {
            EXPECT_EQ(joined, c.text);
        }
        if (c.lines > 1) {
            EXPECT_LE(float(shown.lineHeight) * float(c.lines), c.height);
        }
    }
}

}  // namespace
