// The sound record: what a designer can get wrong in it is reported as FILE: KEY: what, and a
// file it names must stay under the sound set's folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/check_data.h"
#include "config/data_fixture.h"
#include "config/sound_data.h"
#include "engine/assets.h"
#include "meta/ui/meta_screens.h"

namespace qb {
namespace {

using ::testing::HasSubstr;

// Covers the sound record from lookup to fault report. The shipped record is loaded with
// LoadSoundData and asked for its cues through Find, whose fallback from variant to plain cue is
// then checked on a record built by hand. The path rule is checked alone on good and bad strings,
// and finally a copy of the shipped record is damaged one way at a time and run through
// RunCheckData, where the exit code and the printed line must both show the fault.
TEST(SoundData, ShippedRecordNamesACueForEveryBattleMoment) {
    engine::AssetProvider assets(test::ShippedDataDir());
    DataErrors errors;
    auto sound = LoadSoundData(assets, errors);
    ASSERT_TRUE(sound) << test::Describe(errors);
    // A cue the front end raises but the data leaves out would be silent without anyone noticing.
    for (SoundCue cue : {SoundCue::Step, SoundCue::Hit, SoundCue::Death, SoundCue::Merge, SoundCue::Buy,
                         SoundCue::Upgrade, SoundCue::GateHit, SoundCue::Victory, SoundCue::Defeat,
                         SoundCue::Draw, SoundCue::Click, SoundCue::Coin, SoundCue::Gem})
        EXPECT_TRUE(sound->Find(cue, "Unit") || sound->Find(cue, "blue")) << EnumName(cue);
    // Find falls back to the plain cue, so a projectile without a variant of its own still passes
    // when Attack or Impact has a plain record.
    for (const char* projectile :
         {"ProjectileMelee", "ProjectileArrow", "ProjectileFireball", "ProjectileTowerBolt"}) {
        EXPECT_TRUE(sound->Find(SoundCue::Attack, projectile)) << projectile;
        EXPECT_TRUE(sound->Find(SoundCue::Impact, projectile)) << projectile;
    }
    EXPECT_FALSE(sound->music.tracks.at(MusicKind::Meta).empty());
    EXPECT_FALSE(sound->music.tracks.at(MusicKind::Battle).empty());
    EXPECT_EQ(sound->music.stings.size(), 3u);
}

// A variant is stored under the cue name, a slash and the variant name. Tower finds Death/Tower
// and gets 0.9, while Unit and the empty variant have no entry and get the 0.1 of plain Death. Hit
// has neither, so Find returns null and callers must check before dereferencing.
TEST(SoundData, AVariantWinsOverItsCueAndAnUnknownOneFallsBackToIt) {
    SoundOptions o;
    o.cues["Death"].volume = 0.1f;
    o.cues["Death/Tower"].volume = 0.9f;
    EXPECT_FLOAT_EQ(o.Find(SoundCue::Death, "Tower")->volume, 0.9f);
    EXPECT_FLOAT_EQ(o.Find(SoundCue::Death, "Unit")->volume, 0.1f);
    EXPECT_FLOAT_EQ(o.Find(SoundCue::Death, "")->volume, 0.1f);
    EXPECT_EQ(o.Find(SoundCue::Hit, "Unit"), nullptr) << "no record: the cue is quiet";
}

TEST(SoundData, PathsStayUnderTheRoot) {
    for (const char* good : {"a.ogg", "data/core/sounds/bow.ogg", "x/y.z/w.wav"})
        EXPECT_TRUE(IsSafeRelativePath(good));
    // Refused are the empty string, a leading or trailing slash, a doubled slash, a backslash and
    // steps made of one or two dots. In a/../../b.ogg the first double dot cancels a and the
    // second climbs above the root.
    for (const char* bad :
         {"", "/etc/passwd", "../x.ogg", "a/../../b.ogg", "a//b.ogg", "./a.ogg", "a\\b.ogg", "a/"})
        EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
}

TEST(SoundData, FaultsNameTheFileAndTheKey) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"unknown cue",
         [](nlohmann::json& j) {
             // The nested braces build an object with the key files holding a one-element list, so
             // only the cue name is at fault.
             j["cues"]["Sneeze"] = {{"files", {"a.ogg"}}};
         },
         "Presentation/Sound.json: cues.Sneeze: 'Sneeze' is not one of"},
        {"variant of no template",
         [](nlohmann::json& j) {
             j["cues"]["Attack/ProjectileArow"] = {{"files", {"a.ogg"}}};
         },
         "Presentation/Sound.json: cues.Attack/ProjectileArow: 'ProjectileArow' names no template or tag"},
        {"file outside the root",
         [](nlohmann::json& j) { j["cues"]["Click"]["files"] = {"../../../etc/shadow"}; },
         "Presentation/Sound.json: cues.Click.files[0]: '../../../etc/shadow' is not a path under the root"},
        {"no files", [](nlohmann::json& j) { j["cues"]["Click"]["files"] = nlohmann::json::array(); },
         "Presentation/Sound.json: cues.Click.files: expected at least one file"},
        {"loud", [](nlohmann::json& j) { j["cues"]["Buy"]["volume"] = 1.5; },
         "Presentation/Sound.json: cues.Buy.volume: must be between 0 and 1, got 1.5"},
        {"every voice kept", [](nlohmann::json& j) { j["priorityVoices"] = j["voices"]; },
         "Presentation/Sound.json: priorityVoices: must leave some of the"},
        {"relative root", [](nlohmann::json& j) { j["root"] = "usr/share"; },
         "Presentation/Sound.json: root: expected an absolute folder"},
        {"sting outside the root", [](nlohmann::json& j) { j["music"]["stings"]["Victory"] = "/x.ogg"; },
         "Presentation/Sound.json: music.stings.Victory: '/x.ogg' is not a path under the root"},
        {"no battle music", [](nlohmann::json& j) { j["music"]["tracks"].erase("Battle"); },
         "Presentation/Sound.json: music.tracks.Battle: missing required field"},
        {"voices of no cue", [](nlohmann::json& j) { j["cueVoices"]["Shout"] = 2; },
         "Presentation/Sound.json: cueVoices.Shout: 'Shout' is not one of"},
        {"no voices", [](nlohmann::json& j) { j["cueVoices"]["Step"] = 0; },
         "Presentation/Sound.json: cueVoices.Step: must be at least 1, got 0"},
        {"misspelt key", [](nlohmann::json& j) { j["cues"]["Step"]["minIntervall"] = 1; },
         "Presentation/Sound.json: cues.Step.minIntervall: unknown key"},
    };
    const auto dir = test::CopyShippedData("sound");
    std::string original;
    // EditText serves as a reader here: the callback keeps the text and leaves it unchanged.
    test::EditText(dir, "Presentation/Sound.json", [&](std::string& text) { original = text; });
    for (const Case& c : cases) {
        // The cases share one folder, so the shipped text is put back first; otherwise the faults
        // of earlier cases would stay in the file and RunCheckData would return 1 whatever the
        // current edit did.
        test::EditText(dir, "Presentation/Sound.json", [&](std::string& text) { text = original; });
        test::EditJson(dir, "Presentation/Sound.json", c.edit);
        std::ostringstream out;
        EXPECT_EQ(RunCheckData(dir, out, kMetaScreenNames), 1) << c.what;
        EXPECT_THAT(out.str(), HasSubstr(c.line)) << c.what;
    }
}

}  // namespace
}  // namespace qb
