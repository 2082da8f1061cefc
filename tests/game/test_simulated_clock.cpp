// The game's one wall clock: simulated, it moves with the frames and jumps over the gaps between
// sessions, so headless runs over several days come out the same from the same seed, with the
// days, the saves and the in-process services all on the simulated time.
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/preferences.h"
#include "engine/wall_clock.h"
#include "game/game_app.h"
#include "support/test_files.h"

namespace qb {
namespace {

using nlohmann::json;

TEST(SimulatedWallClock, MovesOnlyWhenToldAndRoundsTowardThePast) {
    struct Case {
        int64_t start;
        int frames;
        int64_t jump;
        int64_t now;
    } cases[] = {
        {1800000000, 0, 0, 1800000000},
        {1800000000, 59, 0, 1800000000},         // 59/60 s is not a second yet
        {1800000000, 60, 0, 1800000001},         // sixty frames are one
        {1800000000, 60 * 3600, 0, 1800003600},  // an hour of frames is an hour
        {1800000000, 0, 86400, 1800086400},
        {-10, 30, 0, -10},  // before 1970 too, half a second on is still the same second
    };
    for (const auto& c : cases) {
        engine::SimulatedWallClock clock(c.start);
        for (int i = 0; i < c.frames; ++i) clock.Advance(1.0 / 60.0);
        clock.Jump(c.jump);
        EXPECT_EQ(clock.Now(), c.now) << c.start << " + " << c.frames << " frames + " << c.jump;
        EXPECT_NEAR(clock.Monotonic(), double(c.start) + c.frames / 60.0 + double(c.jump), 1e-3);
    }
}

json StoredSave(const std::filesystem::path& dir) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    if (!store.Load() || !store.HasKey("Save")) return nullptr;
    json save = json::parse(store.GetString("Save"));
    // The install's own random ids are no part of play (the device's, the battle under way's).
    save.erase("saveDevice");
    save.erase("battleUnderWay");
    return save;
}

// Three days of one headless autoplay session each, an hour later every day, on a new profile.
json PlayThreeDays(const std::filesystem::path& dir, int64_t start, int frames) {
    for (int day = 0; day < 3; ++day) {
        const std::string cmd = std::string(QB_TEST_BINARY_DIR) +
                                "/quillbarrow play --headless --autoplay --skip-tutorial --seed 7 --data " +
                                test::ShippedDataDir().string() + " --profile-dir " + dir.string() +
                                " --frames " + std::to_string(frames) + " --simulated-clock " +
                                std::to_string(start + day * (86400 + 3600)) + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    return StoredSave(dir);
}

TEST(SimulatedWallClock, ThreeDaysOfHeadlessPlayAreExactAndRepeatable) {
    test::TempDir a, b;
    const int64_t start = 1800000000;  // 2027-01-15 08:00 UTC
    const int frames = 9000;           // a fight and the meta visits around it
    json first = PlayThreeDays(a.path(), start, frames);
    json second = PlayThreeDays(b.path(), start, frames);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first, second);
    // The days moved on the simulated clock alone: three logins, saved within the last session.
    EXPECT_EQ(first.value("daysLogin", 0), 3);
    const int64_t lastStart = start + 2 * (86400 + 3600);
    const int64_t saved = first.value("timestamp", int64_t{0});
    EXPECT_GE(saved, lastStart);
    EXPECT_LE(saved, lastStart + frames / 60 + 1);
    EXPECT_GT(first.value("fightCount", 0), 0);
}

}  // namespace
}  // namespace qb
