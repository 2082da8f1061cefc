// The game's sound as it comes out of the mixer: recorded through SDL's disk audio driver, which
// writes the mixed output to a file in real time (silence is all-zero bytes), and checked for
// sound or silence, never for exact samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "battle/battle_scene.h"
#include "config/sound_data.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "frontend/audio.h"
#include "frontend/game_view.h"
#include "frontend_fixture.h"
#include "game/game_app.h"

namespace fs = std::filesystem;

namespace {

// Sets the audio driver for one test and puts the old setting back after it.
class AudioDriver {
public:
    explicit AudioDriver(const std::string& driver, const fs::path& file = {}) {
        Keep("SDL_AUDIODRIVER");
        Keep("SDL_DISKAUDIOFILE");
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
        if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    ~AudioDriver() {
        for (const auto& [name, value] : kept_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }

private:
    void Keep(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        kept_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

struct Heard {
    size_t bytes = 0;
    size_t loud = 0;  // samples that are not silence
    int peak = 0;     // the loudest sample
};

Heard Listen(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Heard h;
    h.bytes = data.size();
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        int16_t s = 0;
        std::memcpy(&s, &data[i], 2);
        if (s != 0) ++h.loud;
        h.peak = std::max(h.peak, std::abs(int(s)));
    }
    return h;
}

fs::path RecordingFile(const std::string& name) {
    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "sound";
    fs::create_directories(dir);
    fs::remove(dir / name);
    return dir / name;
}

qb::SoundOptions ShippedSound() {
    engine::AssetProvider assets(qb::test::ShippedDataDir());
    qb::DataErrors errors;
    auto o = qb::LoadSoundData(assets, errors);
    EXPECT_TRUE(o);
    return o.value_or(qb::SoundOptions{});
}

bool SetInstalled() {
    return fs::is_directory(ShippedSound().root);
}

void Wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A battle of the shipped data with its view and the audio, played by the waves alone: they walk,
// shoot, hit and fall on both sides.
class BattleRecording : public qb::fronttest::BattleViewFixture {
protected:
    void SetUp() override {}
};

TEST_F(BattleRecording, ABattleIsHeardWithSoundOnAndSilentWithBothSlidersAtZero) {
    struct Case {
        const char* name;
        float sound, music;
        bool heard;
    };
    // The music off in the first case, so what is heard there is the battle's own effects.
    for (const Case& c : {Case{"effects", 1, 0, true}, Case{"both_zero", 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = RecordingFile(std::string("battle_") + c.name + ".raw");
        {
            AudioDriver driver("disk", file);
            frontend::Audio audio;
            ASSERT_TRUE(audio.Open());
            audio.SetVolume(c.sound);
            audio.SetMusicVolume(c.music);
            Start(11);
            view->SetAudio(&audio);
            EXPECT_EQ(audio.music(), qb::MusicKind::Battle);
            // Until the waves have met and someone fell, or the first minute of the match.
            for (int i = 0; i < 60 * 60 && !(c.heard && audio.Played(frontend::SoundCue::Death) > 0); ++i)
                Frames(1);
            Wait(0.3);  // the mixer plays out what was started
            if (c.heard) {
                for (auto cue :
                     {frontend::SoundCue::Step, frontend::SoundCue::Attack, frontend::SoundCue::Impact,
                      frontend::SoundCue::Hit, frontend::SoundCue::Death})
                    EXPECT_GT(audio.Played(cue), 0) << qb::EnumName(cue);
            } else {
                EXPECT_EQ(audio.Played(frontend::SoundCue::Step), 0);
            }
            view.reset();
            scene.reset();
        }
        const Heard h = Listen(file);
        EXPECT_GT(h.bytes, 4000u) << "the recording ran";
        if (c.heard) {
            EXPECT_GT(h.loud, 1000u);
            EXPECT_GT(h.peak, 300);
        } else {
            EXPECT_EQ(h.loud, 0u);
        }
    }
}

TEST_F(BattleRecording, AWonBattleEndsOnItsFanfareAndTheMusicGivesWayToTheSting) {
    AudioDriver driver("dummy");
    frontend::Audio audio;
    ASSERT_TRUE(audio.Open());
    Start(5);
    view->SetAudio(&audio);
    view->KeyDown(engine::Key::W);  // the development key that wins
    for (int i = 0; i < 600 && !scene->game->match().Outcome(); ++i) Frames(1);
    ASSERT_EQ(scene->game->match().Outcome(), qb::Result::win);
    Frames(1);
    EXPECT_EQ(audio.Played(frontend::SoundCue::Victory), 1);
    EXPECT_EQ(audio.Played(frontend::SoundCue::Defeat), 0);
    EXPECT_FALSE(audio.music()) << "the battle's music gave way";
    Frames(60);
    EXPECT_EQ(audio.Played(frontend::SoundCue::Victory), 1) << "once";
    view.reset();
    scene.reset();
}

// The game on its meta screen with the effects' slider at 0: what is heard is the music.
class MetaRecording : public qb::fronttest::GameViewFixture {};

TEST_F(MetaRecording, TheMetaSceneHasMusicAndAButtonTapClicks) {
    if (!SetInstalled()) GTEST_SKIP() << "the sound set is not installed (scripts/setup.sh installs it)";
    const fs::path file = RecordingFile("meta.raw");
    {
        AudioDriver driver("disk", file);
        frontend::Audio audio;
        ASSERT_TRUE(audio.Open());
        qb::GameAppOptions o;
        o.skipTutorial = true;
        o.dataDir = qb::test::ShippedDataDir();
        o.profileDir = dir.path();
        app = std::make_unique<qb::GameApp>(o);
        app->session().meta.newProfileStartsInBattle = false;
        ASSERT_TRUE(app->Start());
        view = std::make_unique<frontend::GameView>(*app, 540, 960);
        view->SetAudio(&audio);
        ASSERT_TRUE(StepUntil([&] { return view->screen() == frontend::GameView::Screen::Meta; }));
        EXPECT_EQ(audio.music(), qb::MusicKind::Meta);
        // The player's sliders reach the audio at once.
        view->meta().settings().soundSlider->SetValue(0);
        view->meta().settings().musicSlider->SetValue(1);
        EXPECT_FLOAT_EQ(audio.volume(), 0);
        EXPECT_FLOAT_EQ(audio.musicVolume(), 1);
        for (int i = 0; i < 60; ++i) {
            StepUntil([] { return false; }, 1);
            Wait(1.0 / 60);
        }
        // A tap on a button of the meta screen clicks; a press that slides off it does not.
        view->meta().settings().soundSlider->SetValue(1);
        const auto c = view->meta().fightScreen()->settingsButton->rect().Center();
        view->PointerDown(c.x, c.y, 0);
        StepUntil([] { return false; }, 1);
        view->PointerUp(c.x, c.y + 120, 0);
        EXPECT_EQ(audio.Played(frontend::SoundCue::Click), 0);
        EXPECT_FALSE(view->meta().settings().IsOpen());
        view->PointerDown(c.x, c.y, 0);
        StepUntil([] { return false; }, 1);
        view->PointerUp(c.x, c.y, 0);
        EXPECT_EQ(audio.Played(frontend::SoundCue::Click), 1);
        EXPECT_TRUE(view->meta().settings().IsOpen());
        view.reset();
        app.reset();
    }
    const Heard h = Listen(file);
    EXPECT_GT(h.bytes, 4000u);
    EXPECT_GT(h.loud, 10000u) << "the meta screen's music";
    EXPECT_GT(h.peak, 150) << "heard, not a hiss";
}

TEST(SoundFallback, WithoutTheSetTheCuesAreMadeUpTonesAndTheLogSaysWhyOnce) {
    const fs::path file = RecordingFile("fallback.raw");
    engine::log::Capture log;
    {
        AudioDriver driver("disk", file);
        qb::SoundOptions o = ShippedSound();
        o.root = (fs::path(QB_TEST_BINARY_DIR) / "no-sound-set-here").string();
        frontend::Audio audio(o);
        ASSERT_TRUE(audio.Open());
        EXPECT_TRUE(audio.synthesized());
        audio.PlayMusic(qb::MusicKind::Meta);
        EXPECT_FALSE(audio.music()) << "no music without the set";
        audio.Play(frontend::SoundCue::Buy);
        audio.Play(frontend::SoundCue::Death, "Unit");
        EXPECT_EQ(audio.Played(frontend::SoundCue::Buy), 1);
        EXPECT_EQ(audio.Played(frontend::SoundCue::Death), 1);
        Wait(0.3);
    }
    EXPECT_EQ(log.Count("sound: the sound set is not installed"), 1u);
    EXPECT_TRUE(log.Contains("scripts/setup.sh installs wesnoth-1.16-data"));
    EXPECT_GT(Listen(file).loud, 1000u) << "the tones are heard";
}

TEST(SoundLimits, ACueWaitsItsIntervalAndNeverTakesMoreThanItsVoices) {
    AudioDriver driver("dummy");
    qb::SoundOptions o = ShippedSound();
    // Both cues long enough to still sound while the test runs.
    o.cues["Step"] = {{"data/core/sounds/rumble.ogg"}, 1, 0.5f, 3, false};
    o.cues["Death/Unit"] = {{"data/core/sounds/rumble.ogg"}, 1, 0, 2, false};
    for (const char* shot : {"Attack/ProjectileArrow", "Attack/ProjectileFireball", "Attack/ProjectileBomb"})
        o.cues[shot] = {{"data/core/sounds/rumble.ogg"}, 1, 0, 2, false};
    o.cueVoices[qb::SoundCue::Attack] = 2;
    if (!fs::is_directory(o.root)) o.root = "/nowhere";  // the made-up tones keep the same limits
    frontend::Audio audio(o);
    double t = 100;
    audio.now = [&] { return t; };
    ASSERT_TRUE(audio.Open());
    for (int i = 0; i < 5; ++i) audio.Play(frontend::SoundCue::Step);
    EXPECT_EQ(audio.Played(frontend::SoundCue::Step), 1) << "one within its interval";
    t += 0.6;
    audio.Play(frontend::SoundCue::Step);
    EXPECT_EQ(audio.Played(frontend::SoundCue::Step), 2);
    if (!audio.synthesized()) {
        for (int i = 0; i < 6; ++i) audio.Play(frontend::SoundCue::Death, "Unit");
        EXPECT_EQ(audio.Played(frontend::SoundCue::Death), 2) << "two voices at most";
        // Shots of two kinds share their cue's voices.
        audio.Play(frontend::SoundCue::Attack, "ProjectileArrow");
        audio.Play(frontend::SoundCue::Attack, "ProjectileFireball");
        audio.Play(frontend::SoundCue::Attack, "ProjectileBomb");
        EXPECT_EQ(audio.Played(frontend::SoundCue::Attack), 2) << "the cue's two voices";
    }
    // Off, nothing sounds at all.
    audio.SetVolume(0);
    t += 10;
    audio.Play(frontend::SoundCue::Step);
    EXPECT_EQ(audio.Played(frontend::SoundCue::Step), 2);
}

TEST(SoundDevice, WithoutAnAudioDeviceTheGameGoesOnSilently) {
    AudioDriver driver("nosuchdriver");
    frontend::Audio audio;
    EXPECT_FALSE(audio.Open());
    audio.Play(frontend::SoundCue::Click);
    audio.PlayMusic(qb::MusicKind::Battle);
    audio.SetVolume(0.3f);
    EXPECT_EQ(audio.Played(frontend::SoundCue::Click), 0);
    EXPECT_FALSE(audio.music());
}

}  // namespace
