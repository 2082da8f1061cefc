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

namespace {

bool OnPath(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The same start played by a person in a window under a virtual display: taps on the guide and
// the buttons, the two drags the finger shows, the development key W for the wins (the battles'
// own play is not what this is about), CONTINUE on the result panels and FIGHT at the end. The
// services are out of reach in the second run: the no-connection popup comes up over the guide's
// last step on the meta screen, and a player who chooses PLAY OFFLINE must still reach FIGHT.
struct GuidedRun {
    const char* name;
    const char* services;
    const char* afterFirstBattle;  // script lines played when the meta screen first shows
    const char* beforeFight;       // script lines played just before FIGHT is pressed
};

void PrintTo(const GuidedRun& run, std::ostream* os) {
    *os << run.name;
}

class WindowRun : public ::testing::TestWithParam<GuidedRun> {};

TEST_P(WindowRun, AScriptedPlayerFollowsTheGuideThroughBothBattlesAndFight) {
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const GuidedRun& run = GetParam();
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    ASSERT_TRUE(fs::exists(bin)) << bin;
    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "tutorial_window" / run.name;
    fs::remove_all(dir);
    fs::create_directories(dir / "profile");
    std::ofstream(dir / "script.txt")
        << R"(# the first guided battle
250 click @TutorialCharacter
260 click @ButtonBuy
270 click @TutorialCharacter
280 click @ButtonBuy
300 drag @Slot1 @Slot2 10
330 click @TutorialCharacter
350 drag @Slot2 @FieldDropPoint 10
380 click @TutorialCharacter
400 click @TutorialCharacter
420 key W
520 click @Continue
)" << run.afterFirstBattle
        << R"(# the meta screen between them: the cards tab, GET on the first win's chest, its popup tapped
# open, past the new hero's hold, to the summary and closed, the new hero's card, USE, the deck's
# last card, the guide's word, the fight tab, the first road reward, FIGHT
820 click @TabCards
850 click @GetReward
880 click @ChestPopup
900 click @ChestPopup
920 click @ChestPopup
940 click @ChestPopup
970 click @CollectionCard_Freezer
1000 click @UseButton_Freezer
1030 click @CardsDeck4
1060 click @TutorialCharacter
1090 click @TabFight
1150 click @TrophyRoadReward0
1210 click @Fight
# the second battle
1520 click @TutorialCharacter
1540 click @CastleUpgrade
1560 click @TutorialCharacter
1580 key W
1680 click @Continue
)" << run.beforeFight
        << R"(# the village: its tab, the guide's two words, the citadel, a house bought, built and carried
# onto free ground (the village waits up to ten seconds for the server's clock), the guide's last
# two words, and FIGHT
1970 click @TabVillage
2020 click @TutorialCharacter
2050 click @TutorialCharacter
2620 click @Citadel
2670 click @BuyHouseRed
3920 drag @ClaimMarker @FreeSpot 10
3970 click @TutorialCharacter
4000 click @TutorialCharacter
4070 click @Fight
)";
    const fs::path log = dir / "out.txt";
    const std::string cmd = "SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 720x1280x24' " + bin.string() +
                            " play --dev --services " + run.services + " --frames 4170 --profile-dir " +
                            (dir / "profile").string() + " --script " + (dir / "script.txt").string() +
                            " > " + log.string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Read(log);
    const std::string out = Read(log);
    size_t at = 0;
    for (const char* line :
         {"merge <---this step is trigger", "mergeResultDescr <---this step is trigger",
          "Fight 1: win; fightCount 1", "collection <---this step is trigger",
          "getReward <---this step is trigger", "lootboxClaimed <---this step is trigger",
          "newCard <---this step is trigger", "replaceCard <---this step is trigger",
          "goToFightTab <---this step is trigger", "getRewardOnRoad <---this step is trigger",
          "goToBattle <---this step is trigger", "towersUpgradeButton <---this step is trigger",
          "Fight 2: win; fightCount 2", "townTab <---this step is trigger",
          "citadel <---this step is trigger", "buyHouse <---this step is trigger",
          "takeHouse <---this step is trigger", "new step started finish",
          "finish <---this step is trigger"}) {
        size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next;
    }
    EXPECT_EQ(out.find(": @PlayOffline not found"), std::string::npos)
        << "the popup was not up to be dismissed\n"
        << out;
    auto prefs = nlohmann::json::parse(Read(dir / "profile" / "preferences.json"));
    nlohmann::json save =
        prefs["Save"].is_string() ? nlohmann::json::parse(prefs["Save"].get<std::string>()) : prefs["Save"];
    EXPECT_TRUE(save["isTutorialCompleted"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Starts, WindowRun,
                         ::testing::Values(GuidedRun{"Offline", "none", "", ""},
                                           GuidedRun{"ServicesOutOfReach", "http://127.0.0.1:1",
                                                     "780 click @PlayOffline\n",
                                                     "1920 click @PlayOffline\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
