// The music's two decks, mixed by hand (no audio device): a change of track is a crossfade, not a
// cut and not a pile-up; a sting plays once and ends; the music's gain at 0 is silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "frontend/sound_music.h"

namespace fs = std::filesystem;

namespace {

const fs::path kMusic = "/usr/share/games/wesnoth/1.16/data/core/music";

class MusicDecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_regular_file(kMusic / "silence.ogg") || !fs::is_regular_file(kMusic / "victory.ogg"))
            GTEST_SKIP() << "the music set is not installed (scripts/setup.sh installs wesnoth-1.16-music)";
    }
    static std::string Track(const char* name) { return (kMusic / name).string(); }
    // The peak of the next `seconds` of output.
    int Peak(double seconds) {
        std::vector<int16_t> block(size_t(seconds * 44100) * 2);
        music.Mix(reinterpret_cast<unsigned char*>(block.data()), int(block.size() * sizeof(int16_t)));
        int peak = 0;
        for (int16_t s : block) peak = std::max(peak, std::abs(int(s)));
        return peak;
    }
    frontend::MusicStreams music{44100, 2};
};

TEST_F(MusicDecks, ANewTrackFadesInWhileTheOldOneFadesOutAndThenIsGone) {
    ASSERT_TRUE(music.Play({Track("the_city_falls.ogg")}, 0, true, 0, 0, nullptr));
    const int full = Peak(1.5);
    ASSERT_GT(full, 3000);
    // Into a silent track over 0.4 s: the old one is still heard at first, softer towards the end,
    // and gone once the fade is over.
    ASSERT_TRUE(music.Play({Track("silence.ogg")}, 0, true, 0.4f, 0.4f, nullptr));
    const int early = Peak(0.1);
    Peak(0.2);
    const int late = Peak(0.09);
    EXPECT_GT(early, 0) << "a crossfade, not a cut";
    EXPECT_LT(late, early);
    Peak(0.02);
    // Only the silent track's own hiss of a few steps is left.
    EXPECT_LE(Peak(0.5), 10) << "the old track has left";
    EXPECT_TRUE(music.Playing()) << "the new track goes on";
}

TEST_F(MusicDecks, AStingPlaysOnceAndEnds) {
    ASSERT_TRUE(music.Play({Track("victory.ogg")}, 0, false, 0, 0, nullptr));
    EXPECT_GT(Peak(1), 3000);
    for (int i = 0; i < 30 && music.Playing(); ++i) Peak(1);
    EXPECT_FALSE(music.Playing()) << "no loop";
    EXPECT_EQ(Peak(0.5), 0);
}

TEST_F(MusicDecks, AtGainZeroNothingIsHeardAndAMissingTrackKeepsTheMusicPlaying) {
    ASSERT_TRUE(music.Play({Track("victory.ogg")}, 0, true, 0, 0, nullptr));
    music.SetGain(0);
    EXPECT_EQ(Peak(0.5), 0);
    music.SetGain(1);
    std::string error;
    EXPECT_FALSE(music.Play({Track("no-such-track.ogg")}, 0, true, 0, 0, &error));
    EXPECT_NE(error.find("no-such-track.ogg"), std::string::npos) << error;
    EXPECT_GT(Peak(0.5), 1000) << "what played goes on";
}

}  // namespace
