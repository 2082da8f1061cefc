// `play --open SCREEN` headless: each meta screen and popup gives its own filled picture, and a
// name that is none of them is refused.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "picture_checks.h"

namespace fs = std::filesystem;

namespace {

// These tests run the built program as a child process and judge it by its exit code, its output
// and the picture it saves. Without the binary they are skipped, not failed.
class OpenScreens : public ::testing::Test {
protected:
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    fs::path dir;
    void SetUp() override {
        if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";
        // A folder per test: ctest runs them side by side.
        dir = fs::path(QB_TEST_BINARY_DIR) / "open_screens" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Old pictures are removed first, so a run that writes none cannot pass on a leftover.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs one target with a profile folder of its own, so nothing saved by one target shows up in
    // another's picture. Both output streams end up in target.txt, which the refusal test reads.
    int Play(const std::string& target, const fs::path& shot) {
        const fs::path profile = dir / ("profile_" + target);
        const std::string cmd = "SDL_AUDIODRIVER=dummy " + bin.string() +
                                " play --headless --services none --open " + target +
                                " --frames 120 --screenshot " + shot.string() + " --profile-dir " +
                                profile.string() + " > " + (dir / (target + ".txt")).string() + " 2>&1";
        const int rc = std::system(cmd.c_str());
        // A child killed by a signal has no exit status; -1 then matches neither the 0 nor the 2
        // expected below.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

// The colour count leaves out the top and bottom eighths: in a picture 960 high it looks at rows
// 120 to 839.
TEST_F(OpenScreens, EveryScreenAndPopupHasItsOwnFilledPicture) {
    std::map<std::string, std::string> seen;  // picture bytes -> target
    for (const char* target :
         {"shop", "cards", "fight", "village", "leaderboard", "settings", "trophy-road"}) {
        const fs::path shot = dir / (std::string(target) + ".png");
        ASSERT_EQ(Play(target, shot), 0) << target;
        SDL_Surface* loaded = IMG_Load(shot.string().c_str());
        ASSERT_NE(loaded, nullptr) << target;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        // The conversion made a new surface, so the loaded one can go now and the copy after the
        // count.
        SDL_FreeSurface(loaded);
        // Filled: the middle of the screen shows more than a plain background.
        EXPECT_GT(qb::picturetest::Colours(s, {0, s->h / 8, s->w, s->h * 3 / 4}), 6u) << target;
        SDL_FreeSurface(s);
        std::stringstream bytes;
        bytes << std::ifstream(shot, std::ios::binary).rdbuf();
        // emplace keeps the first entry when the bytes are already known: fresh is then false and
        // it points to the earlier target, which the message names.
        auto [it, fresh] = seen.emplace(bytes.str(), target);
        EXPECT_TRUE(fresh) << target << " looks the same as " << it->second;
    }
}

TEST_F(OpenScreens, AnUnknownScreenIsRefused) {
    // The exit code 2 tells a refusal from a success and from a crash.
    EXPECT_EQ(Play("attic", dir / "attic.png"), 2);
    std::stringstream out;
    out << std::ifstream(dir / "attic.txt").rdbuf();
    EXPECT_NE(out.str().find("--open: expected one of"), std::string::npos) << out.str();
}

}  // namespace
