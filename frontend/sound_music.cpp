/*
 * Plays music by decoding up to two ogg decks and summing them into the output buffer. Play opens
 * a track, puts it in the slot that is not current and turns the current deck towards silence;
 * Stop turns both. Mix does the rest on the audio thread: it moves each deck's gain frame by
 * frame, steps through its playlist and removes it once it has faded out or run out of tracks. The
 * slots are touched only under `mutex_`, while the overall gain is atomic and needs no lock.
 */
#include "frontend/sound_music.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace frontend {

// Each deck carries its own playlist and fade, so a leaving deck can still go on to its next track
// while it fades.
struct MusicStreams::Deck {
    OggVorbis_File vf{};
    bool open = false;
    std::vector<std::string> playlist;
    size_t index = 0;
    bool loop = true;
    float gain = 0;
    float step = 0;  // gain change per output frame: up while fading in, down while fading out
    float target = 1;
    ~Deck() {
        if (open) ov_clear(&vf);
    }
};

MusicStreams::MusicStreams(int rate, int channels) : rate_(rate), channels_(std::max(1, channels)) {}

// Defined here because destroying the `unique_ptr<Deck>` slots needs the complete Deck type.
MusicStreams::~MusicStreams() = default;

std::unique_ptr<MusicStreams::Deck> MusicStreams::Open(const std::string& file, std::string* error) const {
    auto d = std::make_unique<Deck>();
    if (ov_fopen(file.c_str(), &d->vf) != 0) {
        if (error) *error = file + ": cannot be read as an ogg file";
        return nullptr;
    }
    // Set only after a successful open, so the destructor clears `vf` only when it holds a stream.
    d->open = true;
    const vorbis_info* info = ov_info(&d->vf, -1);
    // The tracks we ship are all at the output's rate; resampling one would cost more than
    // choosing another track.
    if (!info || info->rate != rate_ || info->channels < 1) {
        if (error)
            *error = file + ": plays at " + std::to_string(info ? info->rate : 0) + " Hz, the output at " +
                     std::to_string(rate_) + " Hz";
        return nullptr;
    }
    return d;
}

bool MusicStreams::Play(const std::vector<std::string>& playlist, size_t first, bool loop, float fadeIn,
                        float fadeOut, std::string* error) {
    if (playlist.empty()) return false;
    first %= playlist.size();
    // Opened before the lock is taken: a failure leaves the decks untouched, and the audio thread
    // does not wait for the disk.
    std::unique_ptr<Deck> next = Open(playlist[first], error);
    if (!next) return false;
    next->playlist = playlist;
    next->index = first;
    next->loop = loop;
    next->gain = fadeIn > 0 ? 0 : 1;
    next->step = fadeIn > 0 ? 1 / (fadeIn * float(rate_)) : 0;
    std::unique_ptr<Deck> gone[2];
    {
        std::lock_guard lock(mutex_);
        const int other = 1 - current_;
        // This slot may still hold a track fading out from an earlier Play; it is cut at once, as
        // there are only two slots.
        gone[0] = std::move(decks_[other]);
        if (Deck* leaving = decks_[current_].get()) {
            if (fadeOut > 0) {
                leaving->target = 0;
                // The slope starts from the present gain, so the fade lasts `fadeOut` whatever the
                // level: at gain 0.5, 2 seconds and 44100 Hz it is -0.5 / 88200 per frame.
                leaving->step = -std::max(leaving->gain, 1e-6f) / (fadeOut * float(rate_));
            } else {
                gone[1] = std::move(decks_[current_]);
            }
        }
        decks_[other] = std::move(next);
        current_ = other;
    }
    // The old decks close here, outside the audio thread's lock.
    return true;
}

void MusicStreams::Stop(float fadeOut) {
    // Declared before the lock and therefore destroyed after it, so the files close once the mutex
    // is free.
    std::unique_ptr<Deck> gone[2];
    std::lock_guard lock(mutex_);
    for (int i = 0; i < 2; ++i) {
        Deck* d = decks_[i].get();
        if (!d) continue;
        if (fadeOut <= 0) {
            gone[i] = std::move(decks_[i]);
            continue;
        }
        d->target = 0;
        d->step = -std::max(d->gain, 1e-6f) / (fadeOut * float(rate_));
    }
}

bool MusicStreams::Playing() const {
    std::lock_guard lock(mutex_);
    for (const auto& d : decks_)
        if (d && (d->target > 0 || d->gain > 0)) return true;
    return false;
}

void MusicStreams::Mix(unsigned char* stream, int bytes) {
    const int frames = bytes / int(sizeof(int16_t)) / channels_;
    mix_.assign(size_t(frames) * size_t(channels_), 0.0f);
    {
        std::lock_guard lock(mutex_);
        for (auto& slot : decks_) {
            int done = 0, faults = 0;
            while (slot && done < frames) {
                Deck& d = *slot;
                float** pcm = nullptr;
                int bitstream = 0;
                // May return fewer frames than asked for, hence the loop until `done` reaches
                // `frames`.
                const long n = ov_read_float(&d.vf, &pcm, frames - done, &bitstream);
                if (n <= 0) {
                    // A damaged page is skipped; the end of a track (or a track that keeps
                    // failing) moves on to the next one, or ends the deck.
                    if (n == OV_HOLE && ++faults < 8) continue;
                    // At index 2 of 3 tracks, a looping deck goes on to (2 + 1) % 3 = 0 and any
                    // other ends. It also ends when the next file cannot be opened.
                    const bool more = d.loop || d.index + 1 < d.playlist.size();
                    std::unique_ptr<Deck> next;
                    if (more) next = Open(d.playlist[(d.index + 1) % d.playlist.size()], nullptr);
                    if (!next) {
                        slot.reset();
                        break;
                    }
                    next->playlist = std::move(d.playlist);
                    next->index = (d.index + 1) % next->playlist.size();
                    next->loop = d.loop;
                    // Gain, step and target carry over, so a fade runs on unbroken across the
                    // change of track.
                    next->gain = d.gain;
                    next->step = d.step;
                    next->target = d.target;
                    slot = std::move(next);
                    faults = 0;
                    continue;
                }
                const vorbis_info* info = ov_info(&d.vf, bitstream);
                const int source = info ? std::max(1, info->channels) : 1;
                for (long i = 0; i < n; ++i) {
                    const float g = d.gain;
                    d.gain += d.step;
                    if (d.step > 0 && d.gain >= d.target) d.gain = d.target, d.step = 0;
                    if (d.step < 0 && d.gain <= 0) d.gain = 0, d.step = 0;
                    float* out = &mix_[size_t(done + i) * size_t(channels_)];
                    // A mono track feeds its one channel to every output channel; source channels
                    // beyond the output's count are dropped.
                    for (int c = 0; c < channels_; ++c) out[c] += g * pcm[std::min(c, source - 1)][i];
                }
                done += int(n);
                if (d.target <= 0 && d.gain <= 0) slot.reset();
            }
        }
    }
    auto* out = reinterpret_cast<int16_t*>(stream);
    const float gain = gain_.load();
    const size_t samples = size_t(frames) * size_t(channels_);
    // Tested after the decks were read, so tracks and fades keep advancing while the music is
    // muted.
    if (gain <= 0) {
        std::memset(stream, 0, size_t(bytes));
        return;
    }
    // Two loud decks can sum above 1: 1.5 would give 49150 and is clamped to 32767 instead of
    // wrapping around.
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::clamp(mix_[i] * gain * 32767.0f, -32768.0f, 32767.0f));
}

}  // namespace frontend
