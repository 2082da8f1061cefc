/*
 * Turns cues and music requests into SDL_mixer output. Open gets the device, builds a tone for
 * each cue, loads the recorded set into slots and installs the music hook, and until it succeeds
 * Play, PlayMusic and PlaySting return at once while the volume setters only store their values.
 * Play resolves a cue to a slot, checks its limits, picks a channel and notes slot, cue and level
 * in per-channel tables, which later Play calls and ApplyVolume read. Music bypasses the channels:
 * MusicStreams fills the hook's buffer on SDL's audio thread.
 */
#include "frontend/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/assets.h"
#include "engine/log.h"
#include "frontend/sound_music.h"

namespace frontend {

namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 2;

// A short tone (a sweep from f0 to f1, with noise for the percussive cues) as 16-bit stereo.
std::vector<int16_t> Tone(float f0, float f1, float seconds, float volume, bool noise) {
    // A count of frames, not of values: half a second is 22050 frames and so 44100 interleaved
    // samples.
    const size_t n = size_t(seconds * kRate);
    std::vector<int16_t> out(n * kChannels);
    // The fixed seed makes the noise, and so each tone, the same on every run.
    uint32_t seed = 12345;
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / float(n);
        // Phase is counted in cycles and summed step by step, so the wave stays continuous while
        // the frequency slides.
        phase += (f0 + (f1 - f0) * t) / kRate;
        float s = std::sin(phase * 6.2831853f);
        if (noise) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits give a value from 0 up to 1, so the noise spans -0.6 to 0.6; with
            // the sine cut to 0.4 the sum stays within -1 to 1.
            s = s * 0.4f + (float(seed >> 8) / float(1 << 24) - 0.5f) * 1.2f;
        }
        // The level rises over the first 60 frames, a little over a millisecond, and then falls
        // steadily towards zero, so neither end of the tone clicks.
        s *= volume * (1 - t) * std::min(1.0f, float(i) / 60.0f);
        const auto v = int16_t(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        for (int c = 0; c < kChannels; ++c) out[i * kChannels + size_t(c)] = v;
    }
    return out;
}

// SDL_mixer calls this on its audio thread, so Mix can run while the game thread is inside another
// MusicStreams call. The pointer is the one given to Mix_HookMusic and must stay valid until the
// hook is removed.
void SDLCALL MixMusic(void* streams, Uint8* stream, int len) {
    static_cast<MusicStreams*>(streams)->Mix(stream, len);
}

// Returns nothing when the data fails to load, with all its errors joined by "; " in `why`. An
// empty QB_SOUND_ROOT counts as unset and keeps the root from the data.
std::optional<qb::SoundOptions> ShippedOptions(std::string* why) {
    engine::AssetProvider assets(engine::AssetProvider::DefaultRoot());
    qb::DataErrors errors;
    auto options = qb::LoadSoundData(assets, errors);
    if (!options) {
        for (const auto& e : errors.all()) *why += (why->empty() ? "" : "; ") + e.ToString();
        return std::nullopt;
    }
    // A copy of the set somewhere else (or nowhere, to hear the stand-in tones).
    if (const char* root = std::getenv("QB_SOUND_ROOT"); root && *root) options->root = root;
    return options;
}

std::string gDataFault;  // why the shipped sound data did not load, said once at Open

}  // namespace

Audio::Audio() : Audio(ShippedOptions(&gDataFault)) {}

Audio::Audio(std::optional<qb::SoundOptions> options) : options_(std::move(options)) {
    // A steady clock, so a change of the system time cannot stretch or skip a cue's interval. Only
    // differences between its readings are used.
    now = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

Audio::~Audio() {
    if (open_) {
        // How busy the sound was, for whoever tunes the cues' limits.
        std::string counts;
        int total = 0;
        for (size_t i = 0; i < played_.size(); ++i) {
            if (!played_[i]) continue;
            total += played_[i];
            counts += (counts.empty() ? "" : ", ") + std::string(qb::EnumNames<qb::SoundCue>::names[i]) +
                      " " + std::to_string(played_[i]);
        }
        engine::log::Info("sound: " + std::to_string(total) + " cues played" +
                          (counts.empty() ? "" : " (" + counts + ")"));
        // The hook goes first, because music_ is destroyed only after this body ends and the audio
        // thread must not call into it by then.
        Mix_HookMusic(nullptr, nullptr);
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        // Slots that name the same file share one chunk, so chunks are freed through loaded_, once
        // per file, and not through slots_.
        for (auto& [file, chunk] : loaded_) Mix_FreeChunk(chunk);
        for (Slot& tone : tones_)
            for (Mix_Chunk* c : tone.chunks) Mix_FreeChunk(c);
        Mix_Quit();
    }
    // Kept apart from open_, since Open can start the subsystem and then fail to get a device.
    if (startedSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::Open() {
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::log::Info(std::string("audio: no audio device, playing silently (") + SDL_GetError() + ")");
        return false;
    }
    startedSubsystem_ = true;
    Mix_Init(MIX_INIT_OGG);
    // The mixer converts to whatever the device takes, so the hook and the chunks always see
    // this one format.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, 1024, nullptr, 0) != 0) {
        engine::log::Info(std::string("audio: no audio device, playing silently (") + Mix_GetError() + ")");
        Mix_Quit();
        return false;
    }
    open_ = true;
    // The mixer may grant fewer channels than asked for, so the tables below are sized by what it
    // returned.
    channels_ = Mix_AllocateChannels(options_ ? options_->voices : 16);
    reserved_ = Mix_ReserveChannels(options_ ? options_->priorityVoices : 2);
    channelSlot_.assign(size_t(channels_), nullptr);
    channelCue_.assign(size_t(channels_), -1);
    channelVolume_.assign(size_t(channels_), 1.0f);
    // Tones and files are loaded only after the device is open, because the mixer needs its output
    // format to prepare chunks.
    MakeTones();
    LoadSet();
    music_ = std::make_unique<MusicStreams>(kRate, kChannels);
    // The hook receives the raw pointer, so music_ has to exist before this call.
    Mix_HookMusic(&MixMusic, music_.get());
    // Brings in whatever sliders and on/off state were set before the device was open.
    ApplyVolume();
    return true;
}

void Audio::MakeTones() {
    struct T {
        float f0, f1, seconds, volume;
        bool noise;
    };
    // One per cue, in the cues' order.
    static const T kTones[] = {
        {120, 90, 0.04f, 0.05f, true},      // Step
        {520, 300, 0.06f, 0.10f, true},     // Attack
        {300, 200, 0.05f, 0.10f, true},     // Impact
        {200, 150, 0.05f, 0.08f, true},     // Hit
        {300, 80, 0.25f, 0.20f, true},      // Death
        {660, 1320, 0.2f, 0.20f, false},    // Merge
        {660, 990, 0.12f, 0.20f, false},    // Buy
        {440, 1320, 0.4f, 0.25f, false},    // Upgrade
        {90, 60, 0.15f, 0.30f, true},       // GateHit
        {523, 1046, 0.8f, 0.30f, false},    // Victory
        {392, 196, 0.8f, 0.30f, false},     // Defeat
        {440, 440, 0.5f, 0.25f, false},     // Draw
        {900, 900, 0.03f, 0.15f, false},    // Click
        {1400, 1800, 0.05f, 0.12f, false},  // Coin
        {1800, 2400, 0.07f, 0.12f, false},  // Gem
    };
    // This catches a missing or extra row but not a wrong order; rows are matched to cues by index
    // alone.
    static_assert(std::size(kTones) == qb::EnumNames<qb::SoundCue>::count);
    toneSamples_.clear();
    for (size_t i = 0; i < tones_.size(); ++i) {
        const T& t = kTones[i];
        toneSamples_.push_back(Tone(t.f0, t.f1, t.seconds, t.volume, t.noise));
        auto& samples = toneSamples_.back();
        Slot& s = tones_[i];
        // The chunk points into the samples without copying them, so toneSamples_ must outlive it.
        // Growing the outer vector moves the inner ones but leaves their buffers in place.
        s.chunks = {Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()),
                                      Uint32(samples.size() * sizeof(int16_t)))};
        // A battle of hundreds of units would fire the same cue many times a frame.
        s.minInterval = 0.08;
        s.maxVoices = 2;
        s.priority = false;
        if (!options_) continue;
        const std::string name(qb::EnumName(qb::SoundCue(i)));
        // A tone takes its limits from the first key that is the cue itself or one of its
        // variants. The slash keeps a cue from matching another whose name merely begins the same
        // way.
        for (const auto& [key, cue] : options_->cues)
            if (key == name || key.rfind(name + "/", 0) == 0) {
                s.minInterval = cue.minInterval;
                s.maxVoices = cue.maxVoices;
                s.priority = cue.priority;
                break;
            }
    }
}

void Audio::LoadSet() {
    std::string why;
    if (!options_) {
        synthesized_ = true;
        why = "the sound data does not load (" + gDataFault + "); playing made-up tones and no music";
    } else if (std::error_code ec; !std::filesystem::is_directory(options_->root, ec)) {
        synthesized_ = true;
        why = "the sound set is not installed (" + options_->root +
              " is missing; scripts/setup.sh installs wesnoth-1.16-data and wesnoth-1.16-music); "
              "playing made-up tones and no music";
    } else {
        std::vector<std::string> missing;
        const std::filesystem::path root(options_->root);
        for (const auto& [key, cue] : options_->cues) {
            // The slot is made even if none of its files load. Resolve relies on this: no slot
            // means silence, a slot without chunks means the tone.
            Slot& s = slots_[key];
            s.volume = cue.volume;
            s.minInterval = cue.minInterval;
            s.maxVoices = cue.maxVoices;
            s.priority = cue.priority;
            for (const std::string& file : cue.files) {
                auto it = loaded_.find(file);
                if (it == loaded_.end()) {
                    Mix_Chunk* chunk = Mix_LoadWAV((root / file).c_str());
                    if (!chunk) {
                        missing.push_back(file);
                        continue;
                    }
                    it = loaded_.emplace(file, chunk).first;
                }
                s.chunks.push_back(it->second);
            }
        }
        // Music is only checked for presence here; the files are handed to MusicStreams when they
        // are played.
        for (const auto& [kind, tracks] : options_->music.tracks)
            for (const std::string& file : tracks)
                if (!std::filesystem::is_regular_file(root / file, ec)) missing.push_back(file);
        for (const auto& [cue, file] : options_->music.stings)
            if (!std::filesystem::is_regular_file(root / file, ec)) missing.push_back(file);
        if (!missing.empty())
            why = std::to_string(missing.size()) + " files of the sound set are missing under " +
                  options_->root + " (first: " + missing.front() + "); their cues play made-up tones";
    }
    if (!why.empty()) engine::log::Warn("sound: " + why);
}

// Tries the variant's slot, then the plain cue's, and returns null for a cue with neither. A
// variant whose files all failed gets the tone, not the plain cue's recording. The pointers can be
// kept in channelSlot_, since neither map nodes nor the tones_ array move.
Audio::Slot* Audio::Resolve(SoundCue cue, const std::string& variant) {
    if (synthesized_ || !options_) return &tones_[size_t(cue)];
    Slot* s = nullptr;
    if (!variant.empty())
        if (auto it = slots_.find(qb::SoundOptions::Key(cue, variant)); it != slots_.end()) s = &it->second;
    if (!s)
        if (auto it = slots_.find(qb::SoundOptions::Key(cue, {})); it != slots_.end()) s = &it->second;
    // The data gives this cue no sound: it stays quiet on purpose.
    if (!s) return nullptr;
    // A file that did not load leaves its cue the made-up tone.
    if (s->chunks.empty()) return &tones_[size_t(cue)];
    return s;
}

// The first reserved_ channels are open to priority cues only. With 2 of 16 reserved, an ordinary
// cue can take 2 to 15, while a priority cue tries 0 and 1 first and then the rest. Returns -1
// when nothing is free.
int Audio::FreeChannel(bool priority) const {
    if (priority)
        for (int ch = 0; ch < reserved_; ++ch)
            if (!Mix_Playing(ch)) return ch;
    for (int ch = reserved_; ch < channels_; ++ch)
        if (!Mix_Playing(ch)) return ch;
    return -1;
}

void Audio::Play(SoundCue cue, const std::string& variant, float pan) {
    if (!open_ || !enabled_ || sfxSlider_ <= 0) return;
    Slot* s = Resolve(cue, variant);
    if (!s || s->chunks.empty()) return;
    const double t = now();
    // A slot's `last` starts far in the past, so its first play passes. It is updated only after a
    // sound really starts, so a dropped request does not delay the next one.
    if (t - s->last < s->minInterval) return;
    // `busy` counts voices of this very slot, `busyCue` those of the cue across all its variants.
    // The tables keep old entries after a sound ends, hence the Mix_Playing test.
    int busy = 0, busyCue = 0;
    for (int ch = 0; ch < channels_; ++ch) {
        if (!Mix_Playing(ch)) continue;
        if (channelSlot_[size_t(ch)] == s) ++busy;
        if (channelCue_[size_t(ch)] == int(cue)) ++busyCue;
    }
    if (busy >= s->maxVoices) return;
    if (options_)
        if (auto it = options_->cueVoices.find(cue); it != options_->cueVoices.end() && busyCue >= it->second)
            return;
    // Every voice busy: this one is dropped, so a big battle stays a handful of sounds.
    const int ch = FreeChannel(s->priority);
    if (ch < 0) return;
    // Takes the slot's chunks in turn, so repeated cues vary when there are several recordings.
    Mix_Chunk* chunk = s->chunks[s->next++ % s->chunks.size()];
    channelVolume_[size_t(ch)] = s->volume;
    // The cue's level times the slider, on the mixer's scale of 128: 0.5 and 0.5 give 32.
    // channelVolume_ keeps the cue's part alone so that ApplyVolume can redo this product.
    Mix_Volume(ch, int(std::lround(s->volume * sfxSlider_ * MIX_MAX_VOLUME)));
    // Panning only turns the far side down: a pan of 0.5 gives 127 on the left and the full 255 on
    // the right.
    pan = std::clamp(pan, -1.0f, 1.0f);
    if (std::fabs(pan) < 0.01f)
        Mix_SetPanning(ch, 255, 255);  // centre: no panning effect at all
    else
        Mix_SetPanning(ch, Uint8(255 * std::min(1.0f, 1 - pan)), Uint8(255 * std::min(1.0f, 1 + pan)));
    if (Mix_PlayChannel(ch, chunk, 0) < 0) return;
    s->last = t;
    channelSlot_[size_t(ch)] = s;
    channelCue_[size_t(ch)] = int(cue);
    ++played_[size_t(cue)];
}

void Audio::SetEnabled(bool on) {
    enabled_ = on;
    ApplyVolume();
}

void Audio::SetVolume(float slider) {
    sfxSlider_ = std::clamp(slider, 0.0f, 1.0f);
    ApplyVolume();
}

void Audio::SetMusicVolume(float slider) {
    musicSlider_ = std::clamp(slider, 0.0f, 1.0f);
    ApplyVolume();
}

// Switching sound off sets every level to zero but stops nothing, so sounds still running are
// heard again when it is switched back on.
void Audio::ApplyVolume() {
    if (!open_) return;
    // Sounds already playing follow the slider at once, each at its own cue's level.
    const float gain = enabled_ ? sfxSlider_ : 0;
    for (int ch = 0; ch < channels_; ++ch)
        Mix_Volume(ch, int(std::lround(channelVolume_[size_t(ch)] * gain * MIX_MAX_VOLUME)));
    if (music_) music_->SetGain(enabled_ ? musicSlider_ * (options_ ? options_->music.volume : 1) : 0);
}

void Audio::PlayMusic(qb::MusicKind kind) {
    if (!open_ || !music_ || !options_ || synthesized_) return;
    if (musicKind_ == kind) return;
    // Recorded before the tracks are looked up, so a kind without tracks leaves the current music
    // alone and is not tried again until another kind or a sting comes between.
    musicKind_ = kind;
    std::vector<std::string> files;
    auto tracks = options_->music.tracks.find(kind);
    if (tracks == options_->music.tracks.end()) return;
    for (const std::string& f : tracks->second)
        files.push_back((std::filesystem::path(options_->root) / f).string());
    // Each visit starts on the next track of the list.
    size_t& first = nextTrack_[kind];
    std::string error;
    const float fade = options_->music.crossfadeSeconds;
    if (!music_->Play(files, first++, true, fade, fade, &error))
        engine::log::Warn("sound: no " + std::string(qb::EnumName(kind)) + " music (" + error + ")");
}

void Audio::PlaySting(SoundCue end) {
    if (!open_ || !music_ || !options_ || synthesized_) return;
    // Forgets the kind, so that asking for the same music after the sting starts it again instead
    // of being taken as already playing.
    musicKind_.reset();
    auto it = options_->music.stings.find(end);
    if (it == options_->music.stings.end()) {
        music_->Stop(options_->music.stingFadeSeconds);
        return;
    }
    std::string error;
    const std::string file = (std::filesystem::path(options_->root) / it->second).string();
    if (!music_->Play({file}, 0, false, 0, options_->music.stingFadeSeconds, &error))
        engine::log::Warn("sound: no " + std::string(qb::EnumName(end)) + " sting (" + error + ")");
}

}  // namespace frontend
