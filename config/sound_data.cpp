/*
 * Turns the sound record into SoundOptions and answers cue lookups on it. LoadSoundData notes
 * problems in the caller's DataErrors and mostly reads on, so one run can show several faults,
 * then gives a result only if the error count did not grow. File names of cues, music tracks and
 * stings all go through IsSafeRelativePath on the way. The cue map is keyed by the strings as the
 * data spells them, while Find builds its keys with Key, so both must keep the same slash form.
 */
#include "config/sound_data.h"

#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

namespace {

// Faulty entries stay in `out`; the caller does not look at them one by one but drops the whole
// result when errors were added.
void ReadFiles(ObjectReader& r, const char* key, std::vector<std::string>& out) {
    if (!r.Required(key, out)) return;
    if (out.empty()) r.Member(key).Error("expected at least one file");
    // No early exit: each bad entry is reported at its own index.
    for (size_t i = 0; i < out.size(); ++i)
        if (!IsSafeRelativePath(out[i]))
            r.Member(key).Element(i).Error("'" + out[i] +
                                           "' is not a path under the root (relative, without \"..\")");
}

}  // namespace

// Judges the text alone, segment by segment, without looking at the disk. "a/b.ogg" passes, while
// "a//b", "./a" and "a/../b" fail.
bool IsSafeRelativePath(const std::string& path) {
    // The loop below splits on '/' only, so a backslash, a separator on Windows, has to be refused
    // here.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // `<=` lets a trailing slash be seen: for "a/" the second pass starts at 2, equal to the size,
    // finds an empty part and refuses the path. With `<` it would pass.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// An empty variant adds no slash: Step with "" gives "Step", Attack with "x" gives "Attack/x".
std::string SoundOptions::Key(SoundCue cue, const std::string& variant) {
    std::string key(EnumName(cue));
    if (!variant.empty()) key.append("/").append(variant);
    return key;
}

// The pointer leads into `cues`, so it holds only as long as that entry does. Null means neither
// the variant nor the plain cue has a record.
const SoundCueOptions* SoundOptions::Find(SoundCue cue, const std::string& variant) const {
    if (!variant.empty())
        if (auto it = cues.find(Key(cue, variant)); it != cues.end()) return &it->second;
    auto it = cues.find(Key(cue, {}));
    return it == cues.end() ? nullptr : &it->second;
}

std::vector<std::string> SoundDataFiles() {
    return {kSoundPath};
}

std::optional<SoundOptions> LoadSoundData(const engine::AssetProvider& assets, DataErrors& errors,
                                          const std::set<std::string>* variants) {
    // The list may already hold faults of other records, so only its growth during this load
    // counts.
    const size_t before = errors.size();
    SoundOptions d;
    LoadObjectFile(assets, kSoundPath, errors, [&](ObjectReader& r) {
        // The empty test comes first because front() on an empty string is undefined.
        if (r.Required("root", d.root) && (d.root.empty() || d.root.front() != '/'))
            r.Member("root").Error("expected an absolute folder");
        r.Required("voices", d.voices, Between(1, 64));
        // Needs `voices` to be read already. The two may not be equal: with 16 voices, 15 is the
        // highest value accepted.
        if (r.Required("priorityVoices", d.priorityVoices, AtLeast(0)) && d.priorityVoices >= d.voices)
            r.Member("priorityVoices")
                .Error("must leave some of the " + std::to_string(d.voices) + " voices to the other cues");
        r.Required("stepDistance", d.stepDistance, Above(0));
        r.Required("pan", d.pan, Between(0, 1));

        if (r.Expect("cues")) {
            ObjectReader cues(r.Member("cues"));
            if (!cues.IsObject()) cues.node().Error("expected an object of cue names to cues");
            // For anything but an object the loop gets an empty list, so the fault above is the
            // only one reported for it.
            for (const std::string& key : cues.IsObject() ? cues.Keys() : std::vector<std::string>{}) {
                // Done before the checks, so the entries skipped below are marked too.
                cues.MarkRead(key);
                const size_t slash = key.find('/');
                // Without a slash `slash` is npos and substr takes the whole key. Only the first
                // slash splits: "Attack/a/b" gives the variant "a/b".
                const std::string name = key.substr(0, slash);
                const std::string variant = slash == std::string::npos ? "" : key.substr(slash + 1);
                if (!EnumFromName<SoundCue>(name)) {
                    cues.Member(key).Error(
                        "'" + name + "' is not one of " +
                        EnumChoices(EnumNames<SoundCue>::names, EnumNames<SoundCue>::count));
                    continue;
                }
                // "Attack" and "Attack/" both leave `variant` empty, so the slash itself tells
                // them apart. Find could never reach a record stored under "Attack/", since Key
                // drops an empty variant.
                if (slash != std::string::npos && variant.empty()) {
                    cues.Member(key).Error("an empty variant after '/'");
                    continue;
                }
                if (!variant.empty() && variants && !variants->contains(variant)) {
                    cues.Member(key).Error("'" + variant + "' names no template or tag of the battle");
                    continue;
                }
                ObjectReader c(cues.Member(key));
                if (!c.IsObject()) {
                    c.node().Error("expected an object with \"files\"");
                    continue;
                }
                SoundCueOptions cue;
                ReadFiles(c, "files", cue.files);
                c.Optional("volume", cue.volume, Between(0, 1));
                c.Optional("minInterval", cue.minInterval, AtLeast(0));
                c.Optional("maxVoices", cue.maxVoices, AtLeast(1));
                c.Optional("priority", cue.priority);
                // Stored under the key as written, which by now has the form Key produces.
                d.cues[key] = std::move(cue);
            }
        }

        if (r.Has("cueVoices")) {
            r.MarkRead("cueVoices");
            ObjectReader v(r.Member("cueVoices"));
            for (const std::string& name : v.IsObject() ? v.Keys() : std::vector<std::string>{}) {
                // These limits cover a cue with all its variants, so the whole key must be a cue
                // name; "Attack/x" is refused here though `cues` may hold it.
                auto cue = EnumFromName<SoundCue>(name);
                int count = 0;
                if (!v.Required(name, count, AtLeast(1))) continue;
                if (!cue) {
                    v.Member(name).Error("'" + name + "' is not one of " +
                                         EnumChoices(EnumNames<SoundCue>::names, EnumNames<SoundCue>::count));
                    continue;
                }
                d.cueVoices[*cue] = count;
            }
            if (!v.IsObject()) v.node().Error("expected an object of cue names to voice counts");
        }

        if (r.Expect("music")) {
            ObjectReader m(r.Member("music"));
            if (!m.IsObject()) {
                m.node().Error("expected an object");
                // Leaves the whole reading lambda; music is the last section, so nothing after it
                // is skipped.
                return;
            }
            m.Required("volume", d.music.volume, Between(0, 1));
            m.Required("crossfadeSeconds", d.music.crossfadeSeconds, AtLeast(0));
            m.Required("stingFadeSeconds", d.music.stingFadeSeconds, AtLeast(0));
            if (m.Expect("tracks")) {
                ObjectReader t(m.Member("tracks"));
                // Walks the enumeration, not the keys of the file, so every music kind needs its
                // own list of files. The cast of `i` below relies on the names standing in
                // enumerator order from 0.
                for (int i = 0; i < EnumNames<MusicKind>::count; ++i) {
                    std::vector<std::string> files;
                    // A string_view need not end in a null character, so a temporary string
                    // supplies one; it lives until the call returns.
                    ReadFiles(t, std::string(EnumNames<MusicKind>::names[i]).c_str(), files);
                    d.music.tracks[MusicKind(i)] = std::move(files);
                }
            }
            if (m.Expect("stings")) {
                ObjectReader s(m.Member("stings"));
                // Only the cues that end a battle have stings, and each of the three must name
                // one.
                for (SoundCue cue : {SoundCue::Victory, SoundCue::Defeat, SoundCue::Draw}) {
                    const std::string name(EnumName(cue));
                    std::string file;
                    if (!s.Required(name, file)) continue;
                    if (!IsSafeRelativePath(file)) {
                        s.Member(name).Error("'" + file +
                                             "' is not a path under the root (relative, without \"..\")");
                        continue;
                    }
                    d.music.stings[cue] = file;
                }
            }
        }
    });
    if (errors.size() != before) return std::nullopt;
    return d;
}

}  // namespace qb
