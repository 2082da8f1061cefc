// The battle's sounds: short tones made at start-up for each cue, mixed on SDL's audio thread.
// A machine without an audio device (or with SDL_AUDIODRIVER pointing nowhere) plays nothing and
// carries on; nothing else in the game depends on sound.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <vector>

#include "frontend/battle_presenter.h"

namespace frontend {

class Audio {
public:
    Audio() = default;
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // False (silently, with one log line) when there is no device.
    bool Open();
    bool isOpen() const { return device_ != 0; }
    void Play(SoundCue cue);
    void SetEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // The sound effects' volume, 0..1 (the settings' slider); read by the mixing thread.
    void SetVolume(float volume) { volume_.store(volume < 0 ? 0 : volume > 1 ? 1 : volume); }
    float volume() const { return volume_.load(); }

private:
    static void Callback(void* self, Uint8* stream, int len);
    struct Voice {
        const std::vector<float>* clip = nullptr;
        size_t pos = 0;
    };
    SDL_AudioDeviceID device_ = 0;
    bool enabled_ = true;
    std::atomic<float> volume_{1};
    bool startedSubsystem_ = false;
    std::array<std::vector<float>, 6> clips_;
    std::array<Voice, 16> voices_{};
    int lastCueFrame_[6] = {};
    int frame_ = 0;
};

}  // namespace frontend
