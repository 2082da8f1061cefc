// The music: ogg tracks streamed from disk on two decks, so the track that leaves fades out while
// the one that comes fades in (SDL_mixer plays only one music stream at a time). The mixer's
// music hook calls Mix() on the audio thread; everything else is called from the main loop.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace frontend {

class MusicStreams {
public:
    // The output format: signed 16-bit, interleaved, at this rate and channel count.
    MusicStreams(int rate, int channels);
    ~MusicStreams();
    MusicStreams(const MusicStreams&) = delete;
    MusicStreams& operator=(const MusicStreams&) = delete;

    // Fades the playing track out over `fadeOut` seconds and `playlist[first]` in over `fadeIn`,
    // then plays the list on in turn (looping it when `loop`, else stopping after the last one).
    // False (with `error`) when the first file cannot be opened; the music playing goes on.
    bool Play(const std::vector<std::string>& playlist, size_t first, bool loop, float fadeIn, float fadeOut,
              std::string* error);
    // Fades whatever plays to silence.
    void Stop(float fadeOut);
    // The music's gain, 0..1 (the player's slider times the data's volume). Exactly 0 is silence.
    void SetGain(float gain) { gain_.store(gain < 0 ? 0 : gain > 1 ? 1 : gain); }
    float gain() const { return gain_.load(); }
    // Whether any deck still sounds (or is about to).
    bool Playing() const;

    // Audio thread: writes `bytes` of output (silence where nothing plays).
    void Mix(unsigned char* stream, int bytes);

private:
    struct Deck;
    std::unique_ptr<Deck> Open(const std::string& file, std::string* error) const;

    const int rate_, channels_;
    std::atomic<float> gain_{1};
    mutable std::mutex mutex_;  // guards the decks between the main loop and the audio thread
    std::unique_ptr<Deck> decks_[2];
    int current_ = 0;
    std::vector<float> mix_;  // the audio thread's scratch
};

}  // namespace frontend
