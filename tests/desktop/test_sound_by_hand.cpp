// The sound settings by hand: the game records what it plays through SDL's disk audio driver
// (written in real time; silence is all-zero bytes), the player taps the music's mute toggle and
// drags the sound slider to its left end, and from then on the recording is silent, and the
// profile on disk keeps both volumes at 0 once the popup is closed.
#include <cstring>
#include <thread>

#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

// Output: 16-bit stereo at 44100 Hz.
constexpr size_t kBytesPerSecond = 44100 * 2 * 2;

struct Recording {
    size_t bytes = 0;
    size_t loudFrom(size_t offset) const {
        size_t loud = 0;
        for (size_t i = offset & ~size_t(1); i + 1 < data.size(); i += 2) {
            int16_t s = 0;
            std::memcpy(&s, &data[i], 2);
            if (s != 0) ++loud;
        }
        return loud;
    }
    std::vector<char> data;
};

Recording Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    Recording r;
    r.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    r.bytes = r.data.size();
    return r;
}

class SoundByHand : public DesktopGame {};

TEST_F(SoundByHand, TheMuteToggleAndTheSliderSilenceTheGameAndTheProfileKeepsThem) {
    MakeProfilePastTheTutorial();
    const fs::path recording = dir / "sound.raw";
    StartGame({"--services", "none"}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording.string()});
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("SettingsButton"); }, 60)) << Log();
    if (Log().find("sound: the sound set is not installed") != std::string::npos)
        GTEST_SKIP() << "the sound set is not installed (scripts/setup.sh installs it)";

    // The meta screen's music, heard.
    const size_t start = Read(recording).bytes;
    ASSERT_TRUE(WaitFor([&] { return Read(recording).loudFrom(start) > 20000; }, 10))
        << "no music on the meta screen: " << Log();

    Click("SettingsButton");
    ASSERT_TRUE(WaitFor([&] { return Pressable("MusicMute") && Pressable("SettingsClose"); }, 10));
    EXPECT_EQ(TextOf("MusicMute/Label"), "ON");
    Click("MusicMute");
    ASSERT_TRUE(WaitFor([&] { return TextOf("MusicMute/Label") == "OFF"; }, 5)) << "the toggle shows off";
    // The sound slider dragged past its left end.
    auto slider = Element("SoundSlider");
    ASSERT_TRUE(slider);
    const Box s = BoxOf(*slider);
    Drag(s.x + s.w / 2, s.cy(), s.x - 40, s.cy());
    ASSERT_TRUE(WaitFor([&] { return TextOf("SoundMute/Label") == "OFF"; }, 5))
        << "the slider at 0 reads off";

    // What was playing dies away within the mixer's buffers (and the tap's own click); after that
    // nothing at all is written but silence.
    const size_t muted = Read(recording).bytes + kBytesPerSecond * 6 / 10;
    ASSERT_TRUE(WaitFor([&] { return Read(recording).bytes > muted + kBytesPerSecond; }, 10))
        << "the recording stopped: " << Log();
    EXPECT_EQ(Read(recording).loudFrom(muted), 0u) << "sound after both were turned down";

    Click("SettingsClose");
    ASSERT_TRUE(WaitFor(
        [&] {
            const json p = Profile();
            return p.contains("settingsData") && p["settingsData"].value("soundSliderValue", 1.0) == 0 &&
                   p["settingsData"].value("musicSliderValue", 1.0) == 0;
        },
        10))
        << "profile: " << Profile().value("settingsData", json()).dump();
    EXPECT_TRUE(game->Running()) << Log();
}

}  // namespace
}  // namespace qb::desktop
