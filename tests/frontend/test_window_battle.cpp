// A battle played in a real window under a virtual X display, as a person would play it: buy
// heroes, drag one onto the field, let the match run, and look at the last frame.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "picture_checks.h"

namespace fs = std::filesystem;
using namespace qb::picturetest;

namespace {

TEST(WindowBattle, APlayedBattleShowsTheFieldTheBoardAndTheHud) {
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";

    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "window_battle";
    fs::create_directories(dir);
    const fs::path script = dir / "play.txt", shot = dir / "last_frame.png", out = dir / "out.txt";
    fs::remove(shot);
    std::ofstream(script) << "# two heroes bought, the first dragged onto our half of the field\n"
                             "30 click @ButtonBuy\n"
                             "45 click @ButtonBuy\n"
                             "200 drag @Card 270 440 20\n"
                             "400 key M\n"
                             "420 click @CastleUpgrade\n";
    const std::string cmd = "SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 720x1280x24' " + bin.string() +
                            " play --battle --dev --seed 3 --script " + script.string() +
                            " --frames 900 --screenshot " + shot.string() + " > " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(out).rdbuf();

    std::stringstream report;
    report << std::ifstream(out).rdbuf();
    EXPECT_NE(report.str().find("releases blue 1"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("castle blue 2"), std::string::npos) << report.str();

    SDL_Surface* loaded = IMG_Load(shot.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 540);
    EXPECT_EQ(s->h, 960);
    // The field with castles and units, the board with its card, and the timer bar: each part
    // of the picture holds many colours, none is blank.
    EXPECT_GT(Colours(s, {0, 60, 540, 580}), 40u) << "the field";
    EXPECT_GT(Colours(s, {0, 660, 360, 300}), 6u) << "the board";
    EXPECT_GT(Colours(s, {150, 0, 240, 56}), 4u) << "the timer";
    EXPECT_GT(Colours(s, {370, 670, 160, 60}), 4u) << "the mana counter";
    SDL_FreeSurface(s);
}

TEST(WindowBattle, WithoutTheIconSetTheBattleStillPlaysInPlainShapesAndSaysWhy) {
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";
    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "window_battle_no_icons";
    fs::create_directories(dir);
    const fs::path shot = dir / "last_frame.png", out = dir / "out.txt";
    fs::remove(shot);
    // A set that is not where it is said to be, as after a failed download.
    const std::string cmd = "QB_ICONS=" + (dir / "missing" / "icons.json").string() +
                            " SDL_AUDIODRIVER=dummy " + bin.string() +
                            " play --battle --headless --seed 3 --frames 120 --screenshot " + shot.string() +
                            " > " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(out).rdbuf();
    std::stringstream report;
    report << std::ifstream(out).rdbuf();
    EXPECT_NE(report.str().find("pictures: cannot read the icon set"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("drawing shapes instead"), std::string::npos) << report.str();
    SDL_Surface* loaded = IMG_Load(shot.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(Colours(s, {0, 60, 540, 580}), 40u) << "the field";
    EXPECT_GT(Colours(s, {370, 670, 160, 60}), 4u) << "the mana counter";
    SDL_FreeSurface(s);
}

}  // namespace
