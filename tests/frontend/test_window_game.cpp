// The whole game as the player starts it: `quillbarrow play` in a window under a virtual X
// display, the same run drawn by the software renderer with no display at all, and a scripted
// run through a battle's result panel to the meta screen and back into the next battle.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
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

struct Picture {
    SDL_Surface* s = nullptr;
    explicit Picture(const fs::path& file) {
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        if (!loaded) return;
        s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
    }
    ~Picture() {
        if (s) SDL_FreeSurface(s);
    }
};

class WindowGame : public ::testing::Test {
protected:
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    fs::path dir;

    void SetUp() override {
        if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";
        dir = fs::path(QB_TEST_BINARY_DIR) / "window_game" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "profile");
    }

    // Runs `quillbarrow play` with a fresh profile; the exit status, and the output in `out`.
    int Play(const std::string& prefix, const std::string& args, std::string* out) {
        const fs::path log = dir / "out.txt";
        const std::string cmd = "SDL_AUDIODRIVER=dummy " + prefix + " " + bin.string() + " play " + args +
                                " --profile-dir " + (dir / "profile").string() +
                                " --skip-tutorial --services none > " + log.string() + " 2>&1";
        int rc = std::system(cmd.c_str());
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        *out = text.str();
        return rc;
    }
};

constexpr const char* kXvfb = "xvfb-run -a -s '-screen 0 720x1280x24'";

TEST_F(WindowGame, ANewProfileOpensOnItsFirstBattleInTheWindow) {
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path shot = dir / "out.png";
    std::string out;
    ASSERT_EQ(Play(kXvfb, "--frames 400 --screenshot " + shot.string(), &out), 0) << out;
    // A new profile goes from the loading bar through the meta start into its first battle.
    EXPECT_NE(out.find("scene Game  battles 1"), std::string::npos) << out;

    Picture p(shot);
    ASSERT_NE(p.s, nullptr) << IMG_GetError();
    EXPECT_EQ(p.s->w, 540);
    EXPECT_EQ(p.s->h, 960);
    EXPECT_GT(Colours(p.s, {0, 60, 540, 580}), 40u) << "the field";
    EXPECT_GT(Colours(p.s, {0, 660, 540, 300}), 6u) << "the board and its buttons";
}

TEST_F(WindowGame, WithNoDisplayTheSameRunDrawsIntoTheSoftwareRenderer) {
    const fs::path shot = dir / "out.png";
    std::string out;
    ASSERT_EQ(Play("env -u DISPLAY -u WAYLAND_DISPLAY",
                   "--headless --frames 400 --screenshot " + shot.string(), &out),
              0)
        << out;
    EXPECT_NE(out.find("scene Game  battles 1"), std::string::npos) << out;
    Picture p(shot);
    ASSERT_NE(p.s, nullptr) << IMG_GetError();
    EXPECT_GT(Colours(p.s, {0, 60, 540, 580}), 40u) << "the field";
    EXPECT_GT(Colours(p.s, {0, 660, 540, 300}), 6u) << "the board and its buttons";
}

TEST_F(WindowGame, WithoutADisplayTheWindowSaysSoInOneLine) {
    std::string out;
    EXPECT_NE(Play("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--frames 10", &out), 0);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // Nothing of the profile was touched.
    EXPECT_TRUE(fs::is_empty(dir / "profile"));
}

TEST_F(WindowGame, TheResultPanelLeadsToTheMetaScreenWhoseFightButtonStartsTheNextBattle) {
    // Lose the first battle at once, leave through the result panel, then press FIGHT.
    const fs::path script = dir / "play.txt";
    std::ofstream(script) << "300 key L\n"
                             "520 click @Continue\n"
                             "800 click @Fight\n";
    const std::string common = "--headless --dev --seed 3 --script " + script.string();
    const fs::path shot = dir / "meta.png";
    std::string out;
    ASSERT_EQ(Play("", common + " --frames 780 --screenshot " + shot.string(), &out), 0) << out;
    EXPECT_NE(out.find("scene Meta  battles 1  fightCount 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;

    // The meta screen: the profile panel, the balances, the deck and the fight button.
    Picture p(shot);
    ASSERT_NE(p.s, nullptr) << IMG_GetError();
    EXPECT_GT(Colours(p.s, {16, 24, 508, 120}), 6u) << "the name and rating";
    EXPECT_GT(Colours(p.s, {12, 164, 516, 76}), 8u) << "the balances";
    EXPECT_GT(Colours(p.s, {12, 356, 516, 140}), 8u) << "the deck";
    EXPECT_GT(Colours(p.s, {120, 762, 300, 96}), 2u) << "the fight button";

    fs::remove_all(dir / "profile");
    fs::create_directories(dir / "profile");
    ASSERT_EQ(Play("", common + " --frames 900", &out), 0) << out;
    EXPECT_NE(out.find("scene Game  battles 2  fightCount 1"), std::string::npos) << out;
}

}  // namespace
