/*
 * Synthesises one short clip per cue when the device opens and mixes the clips that are playing
 * into SDL's output buffer. Play, on the caller's thread, hands a clip to a free voice; Callback,
 * on SDL's audio thread, advances that voice and frees it at the clip's end. The voices are shared
 * between the two threads, so Play changes them only under the device lock. Until Open succeeds,
 * Play does nothing.
 */
#include "frontend/audio.h"

#include <cmath>

#include "engine/log.h"

namespace frontend {

namespace {
constexpr int kRate = 22050;

std::vector<float> Tone(float f0, float f1, float seconds, float volume, bool noise) {
    std::vector<float> out(size_t(seconds * kRate));
    uint32_t seed = 12345;
    float phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / float(out.size());
        float f = f0 + (f1 - f0) * t;
        // Phase is accumulated in cycles, so the pitch glides from f0 to f1 without jumps in the
        // wave.
        phase += f / kRate;
        float s = std::sin(phase * 6.2831853f);
        if (noise) {
            seed = seed * 1664525u + 1013904223u;
            // The noise part spans -0.6 to 0.6 and the sine is cut to 0.4, so their sum stays
            // within -1 to 1.
            s = s * 0.4f + (float(seed >> 8) / float(1 << 24) - 0.5f) * 1.2f;
        }
        // Fades to nothing over the clip and ramps up over the first 60 samples (about 2.7 ms),
        // which avoids a click at the start.
        out[i] = s * volume * (1 - t) * std::min(1.0f, float(i) / 60.0f);
    }
    return out;
}
}  // namespace

Audio::~Audio() {
    // Closing the device stops the callback before the clips and voices it reads are destroyed.
    if (device_) SDL_CloseAudioDevice(device_);
    if (startedSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::log::Info(std::string("audio: no audio device, playing silently (") + SDL_GetError() + ")");
        return false;
    }
    startedSubsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &Audio::Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        engine::log::Info(std::string("audio: no audio device, playing silently (") + SDL_GetError() + ")");
        return false;
    }
    clips_[int(SoundCue::Attack)] = Tone(520, 300, 0.06f, 0.10f, true);
    clips_[int(SoundCue::Death)] = Tone(300, 80, 0.25f, 0.20f, true);
    clips_[int(SoundCue::Step)] = Tone(120, 90, 0.04f, 0.05f, true);
    clips_[int(SoundCue::Buy)] = Tone(660, 990, 0.12f, 0.20f, false);
    clips_[int(SoundCue::Click)] = Tone(900, 900, 0.03f, 0.15f, false);
    clips_[int(SoundCue::Upgrade)] = Tone(440, 1320, 0.4f, 0.25f, false);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Audio::Play(SoundCue cue) {
    if (!device_ || !enabled_) return;
    // A battle of hundreds of units would fire the same cue many times a frame; once is enough.
    ++frame_;
    int& last = lastCueFrame_[int(cue)];
    if (cue == SoundCue::Attack || cue == SoundCue::Step) {
        if (frame_ - last < 6) return;
    }
    last = frame_;
    SDL_LockAudioDevice(device_);
    // With all voices busy the cue is dropped.
    for (Voice& v : voices_)
        if (!v.clip) {
            v.clip = &clips_[int(cue)];
            v.pos = 0;
            break;
        }
    SDL_UnlockAudioDevice(device_);
}

void Audio::Callback(void* self, Uint8* stream, int len) {
    auto* a = static_cast<Audio*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    const int n = len / int(sizeof(float));
    for (int i = 0; i < n; ++i) out[i] = 0;
    const float gain = a->volume_.load();
    for (Voice& v : a->voices_) {
        if (!v.clip) continue;
        for (int i = 0; i < n && v.pos < v.clip->size(); ++i) out[i] += gain * (*v.clip)[v.pos++];
        if (v.pos >= v.clip->size()) v.clip = nullptr;
    }
}

}  // namespace frontend
