// What the game sounds like, read from data/Presentation/Sound: which recorded file plays for each
// cue, how loud, how often at most and on how many voices at once, which tracks play on the meta
// screens and in battle, and how long one track takes to fade into the next. The files live
// outside the repository, under `root` (where Debian's packages install them).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/battle_types.h"
#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

// Every moment the front end can sound. Data names them by these names; a cue may also have
// variants, written "Cue/Variant" (an attack by the projectile it fires, a death by the kind of
// thing that fell), which win over the plain cue when present.
enum class SoundCue {
    Step,     // a walking unit's footfall
    Attack,   // a shot or swing leaves (by projectile template)
    Impact,   // a projectile lands (by projectile template)
    Hit,      // hit points lost (by tag: Unit, Tower)
    Death,    // something falls (by tag: Unit, Tower, Gates)
    Merge,    // two cards became one
    Buy,      // a hero bought
    Upgrade,  // a castle level bought (by side: blue, red)
    GateHit,  // a gate took damage
    Victory,
    Defeat,
    Draw,
    Click,  // a button tapped, on any screen
    Coin,   // a flying coin home in the bar
    Gem,    // a flying gem home in the bar
};
template <>
struct EnumNames<SoundCue> {
    static constexpr std::string_view names[] = {"Step",   "Attack", "Impact",  "Hit",     "Death",
                                                 "Merge",  "Buy",    "Upgrade", "GateHit", "Victory",
                                                 "Defeat", "Draw",   "Click",   "Coin",    "Gem"};
    static constexpr int count = 15;
};

// Which music plays: the meta screens', the battle's, or the stings that end a battle.
enum class MusicKind { Meta, Battle };
template <>
struct EnumNames<MusicKind> {
    static constexpr std::string_view names[] = {"Meta", "Battle"};
    static constexpr int count = 2;
};

struct SoundCueOptions {
    std::vector<std::string> files;  // under the root; one is picked at random each time
    float volume = 1;                // 0..1, times the player's sound slider
    float minInterval = 0;           // seconds: a cue asked for sooner is skipped
    int maxVoices = 2;               // at most this many of it sound at once
    bool priority = false;           // plays on the voices kept free of the battle's noise
};

struct MusicOptions {
    float volume = 1;               // 0..1, times the player's music slider
    float crossfadeSeconds = 2;     // one track fades out while the next fades in
    float stingFadeSeconds = 0.6f;  // the battle's music gives way to its end's sting this fast
    std::map<MusicKind, std::vector<std::string>> tracks;  // played in turn, looping the list
    std::map<SoundCue, std::string> stings;                // Victory, Defeat, Draw: played once
};

struct SoundOptions {
    std::string root;           // absolute folder the files are read from
    int voices = 16;            // effects that can sound at once in all
    int priorityVoices = 2;     // of those, kept for priority cues (taps, buys, the end)
    float stepDistance = 1.5f;  // a walker's footfall every this many units walked
    float pan = 0.6f;           // how far left or right a cue on the field's edge sounds (0..1)
    // By "Cue" or "Cue/Variant".
    std::map<std::string, SoundCueOptions> cues;
    // At most this many sounds of a cue at once, all its variants together (a crowd's shots of
    // twelve kinds stay a few); a cue not named here has only its records' own limits.
    std::map<SoundCue, int> cueVoices;
    MusicOptions music;

    // The record for a cue and variant: the variant's when it has one, else the plain cue's.
    const SoundCueOptions* Find(SoundCue cue, const std::string& variant) const;
    static std::string Key(SoundCue cue, const std::string& variant);
};

inline constexpr const char* kSoundPath = "Presentation/Sound";

std::vector<std::string> SoundDataFiles();

// Loads and validates the record. `variants`, when given, are the names a variant may use
// (template names and tags); any other is reported as a broken reference. Nullopt on any fault.
std::optional<SoundOptions> LoadSoundData(const engine::AssetProvider& assets, DataErrors& errors,
                                          const std::set<std::string>* variants = nullptr);

// A file named under the root must stay under it: relative, without "..".
bool IsSafeRelativePath(const std::string& path);

}  // namespace qb
