// The game's sound: effects on SDL_mixer's channels and music streamed with a crossfade, as
// data/Presentation/Sound says. Effects come from the recorded set the data names; where the set
// is not installed, short tones made at start-up stand in for them (said once in the log). A
// machine without an audio device (or with SDL_AUDIODRIVER pointing nowhere) plays nothing and
// carries on; nothing else in the game depends on sound.
//
//   frontend::Audio audio;            // reads the shipped sound data
//   audio.Open();                     // false: silent, and the game goes on
//   audio.Play(SoundCue::Attack, "ProjectileArrow", pan);
//   audio.PlayMusic(qb::MusicKind::Meta);
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/sound_data.h"

struct Mix_Chunk;

namespace frontend {

using SoundCue = qb::SoundCue;

class MusicStreams;

class Audio {
public:
    // Without options, the shipped data/Presentation/Sound (its root moved by QB_SOUND_ROOT when
    // set); a record that does not load leaves the made-up tones and no music.
    Audio();
    explicit Audio(std::optional<qb::SoundOptions> options);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // False (silently, with one log line) when there is no device.
    bool Open();
    bool isOpen() const { return open_; }
    // True when the recorded set could not be read and the made-up tones play instead.
    bool synthesized() const { return synthesized_; }

    // One cue; `variant` picks its own sound when the data has one ("ProjectileArrow"), and
    // `pan` places it from -1 (left) to 1 (right). Skipped when the cue sounded less than its
    // minimum interval ago or its voices are all busy.
    void Play(SoundCue cue, const std::string& variant = {}, float pan = 0);
    // The battle's sound button: all sound on or off, whatever the sliders say.
    void SetEnabled(bool on);
    bool enabled() const { return enabled_; }
    // The sliders, 0..1. The mixer's level is 20 x log10(slider) decibels, which is the slider
    // itself as a linear gain; 0 is silence.
    void SetVolume(float slider);
    float volume() const { return sfxSlider_; }
    void SetMusicVolume(float slider);
    float musicVolume() const { return musicSlider_; }

    // The music of a kind of screen: a change fades the old music into the new one; the same
    // kind again goes on playing.
    void PlayMusic(qb::MusicKind kind);
    // A battle's end: the music fades away for the sting of Victory, Defeat or Draw, played once.
    void PlaySting(SoundCue end);
    std::optional<qb::MusicKind> music() const { return musicKind_; }

    // The battle's footfall stride and how far its cues pan, from the data.
    float stepDistance() const { return options_ ? options_->stepDistance : 1.5f; }
    float panWidth() const { return options_ ? options_->pan : 0; }

    // How often each cue sounded since Open (for tests and the log).
    int Played(SoundCue cue) const { return played_[size_t(cue)]; }
    // The time rate limits are kept on, in seconds (real time unless a test sets it).
    std::function<double()> now;

private:
    struct Slot {
        std::vector<Mix_Chunk*> chunks;
        float volume = 1;
        double minInterval = 0;
        int maxVoices = 2;
        bool priority = false;
        double last = -1e9;
        size_t next = 0;  // which chunk plays next
    };
    Slot* Resolve(SoundCue cue, const std::string& variant);
    void LoadSet();
    void MakeTones();
    void ApplyVolume();
    int FreeChannel(bool priority) const;

    std::optional<qb::SoundOptions> options_;
    bool open_ = false, startedSubsystem_ = false, synthesized_ = false;
    bool enabled_ = true;
    float sfxSlider_ = 1, musicSlider_ = 1;
    int channels_ = 0, reserved_ = 0;
    std::map<std::string, Mix_Chunk*> loaded_;  // by file, shared by the slots that name it
    std::map<std::string, Slot> slots_;         // by "Cue" or "Cue/Variant"
    std::vector<std::vector<int16_t>> toneSamples_;
    std::array<Slot, qb::EnumNames<qb::SoundCue>::count> tones_;
    std::vector<const Slot*> channelSlot_;
    std::vector<int> channelCue_;  // the cue each voice last played, -1 for none
    std::vector<float> channelVolume_;
    std::array<int, qb::EnumNames<qb::SoundCue>::count> played_{};
    std::unique_ptr<MusicStreams> music_;
    std::optional<qb::MusicKind> musicKind_;
    std::map<qb::MusicKind, size_t> nextTrack_;
};

}  // namespace frontend
