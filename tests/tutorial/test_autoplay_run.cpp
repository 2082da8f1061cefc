// The default start as the headless loop plays it: a new profile, no skip, the bot in the
// player's place. It follows the guide through both guided battles, presses FIGHT at the last
// step and plays on; the profile on disk then holds the finished tutorial.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

TEST(AutoplayRun, ANewProfileIsLedThroughBothGuidedBattlesAndPlaysOn) {
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    ASSERT_TRUE(fs::exists(bin)) << bin;
    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "tutorial_autoplay";
    fs::remove_all(dir);
    fs::create_directories(dir / "profile");
    const fs::path log = dir / "out.txt";
    const std::string cmd = bin.string() + " play --headless --autoplay --profile-dir " +
                            (dir / "profile").string() + " --services none --frames 40000 > " + log.string() +
                            " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Read(log);
    const std::string out = Read(log);

    // The steps in the order the guide runs them, each ended by what the bot did.
    size_t at = 0;
    for (const char* line : {"firstBattleIntro <---this step is trigger", "buy <---this step is trigger",
                             "merge <---this step is trigger", "mergeResultDescr <---this step is trigger",
                             "fight <---this step is trigger", "towersUpgradeButton <---this step is trigger",
                             "secondFight <---this step is trigger", "finish <---this step is trigger"}) {
        size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next;
    }
    EXPECT_NE(out.find("Tutorial completed"), std::string::npos);

    auto prefs = nlohmann::json::parse(Read(dir / "profile" / "preferences.json"));
    ASSERT_TRUE(prefs.contains("Save"));
    nlohmann::json save =
        prefs["Save"].is_string() ? nlohmann::json::parse(prefs["Save"].get<std::string>()) : prefs["Save"];
    EXPECT_TRUE(save["isTutorialCompleted"].get<bool>());
    EXPECT_EQ(save["currentStepId"], 28);
    // Normal battles after the two guided ones.
    EXPECT_GE(save["fightCount"].get<int>(), 3) << out;
}

}  // namespace
