// Nothing the player earned is lost without a word: stored texts the game cannot use as they are
// are kept aside byte for byte, a file it cannot read is never replaced, out-of-range values are
// brought back with a warning naming their key, and at sign-in the copy ahead is kept while the
// other is put aside.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "game/game_app.h"
#include "meta/core/save_manager.h"
#include "meta_fixture.h"

namespace qb {
namespace {

using nlohmann::json;

// A profile with progress, as the game writes it.
json Progress(int fights = 77, float gold = 12345) {
    // Later rows lean on these values: 77 fights tell whether the rest of a damaged profile
    // survived, and the two heroes are addressed by index, Tank as entry 0 and Ranger as entry 1.
    Save s;
    s.isNewby = false;
    s.isTutorialCompleted = true;
    s.fightCount = fights;
    s.rating = 120;
    s.currency_soft_core = gold;
    s.heroesCollection = {{Heroes::Tank, 7, 3, true, 0, false, true},
                          {Heroes::Ranger, 7, 0, true, 1, false, true}};
    return json::parse(SaveToJson(s).dump());
}

std::string PrefsWith(const json& save) {
    return json{{"Save", save}}.dump();
}

// The shape the game stores: the record as JSON text inside the file's JSON. A reader therefore
// parses twice, first the file and then the text under Save.
std::string PrefsWithText(const std::string& saveText) {
    return json{{"Save", saveText}}.dump();
}

// Starts from a fresh Progress on each call, so a row carries just the damage its edit makes.
std::string With(std::function<void(json&)> edit) {
    json j = Progress();
    edit(j);
    return j.dump();
}

enum class Aside { None, SaveText, FileBytes };

// One kind of damage and what the load must make of it. Where the record cannot be used at all, a
// new profile with 0 fights follows; where one value is bad, the others are kept, so fights stays
// 77 unless fightCount itself was hit: the text "5" gives 0, and 99999999999 is brought down to
// INT_MAX.
struct Corruption {
    const char* name;
    // Makes the profile folder's preferences; returns the text that must survive (the whole file
    // or the stored profile text, as `aside` says).
    std::function<std::string(const std::filesystem::path& file)> make;
    Aside aside;
    bool refused;     // the game must not start on it
    int fights;       // fights of the profile in use, -1: not checked
    bool newProfile;  // the load ends with a new profile
    const char* log;  // a log line names the fault
};

// Hands back what it wrote, so a row's lambda can write the file and name the bytes that must
// survive in one expression.
std::string WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    test::WriteText(file, bytes);
    return bytes;
}

// Returns the inner text and not the file's bytes: the kept copy is compared with the profile text
// as it was before the outer JSON quoted it.
std::string WriteSaveText(const std::filesystem::path& file, const std::string& text) {
    test::WriteText(file, PrefsWithText(text));
    return text;
}

const std::vector<Corruption>& Corruptions() {
    static const std::vector<Corruption> cases = {
        {"truncated profile text", [](auto f) { return WriteSaveText(f, Progress().dump().substr(0, 40)); },
         Aside::SaveText, false, 0, true, "kept it aside"},
        {"empty profile text", [](auto f) { return WriteSaveText(f, ""); }, Aside::SaveText, false, 0, true,
         "kept it aside"},
        {"empty file", [](auto f) { return WriteFile(f, ""); }, Aside::FileBytes, false, 0, true,
         "kept it aside"},
        {"truncated file",
         [](auto f) {
             // Cut in half, the outer JSON is left unclosed, so no Save text can be taken from it
             // and the whole file has to be kept.
             std::string full = PrefsWithText(Progress().dump());
             return WriteFile(f, full.substr(0, full.size() / 2));
         },
         Aside::FileBytes, false, 0, true, "kept it aside"},
        {"profile stored as an object, not a text",
         [](auto f) { return WriteFile(f, PrefsWith(Progress())); }, Aside::FileBytes, false, 77, false,
         "Save: expected a text"},
        {"profile stored as a number", [](auto f) { return WriteFile(f, PrefsWith(5)); }, Aside::FileBytes,
         false, 0, true, "kept it aside"},
        {"record is a list", [](auto f) { return WriteSaveText(f, "[1, 2, 3]"); }, Aside::SaveText, false, 0,
         true, "kept it aside"},
        {"count as a text",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j["fightCount"] = "5"; })); },
         Aside::SaveText, false, 0, false, "fightCount: expected a whole number"},
        {"count beyond 32 bits",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j["fightCount"] = 99999999999; })); },
         Aside::SaveText, false, INT_MAX, false, "fightCount: out of range"},
        {"rating beyond 32 bits",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j["rating"] = 3000000000u; })); },
         Aside::SaveText, false, 77, false, "rating: out of range"},
        {"unknown hero kind",
         [](auto f) {
             return WriteSaveText(f, With([](json& j) { j["heroesCollection"][0]["hero"] = 99; }));
         },
         Aside::SaveText, false, 77, false, "heroesCollection[0].hero: unknown value 99"},
        {"the same hero twice",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j["heroesCollection"][1]["hero"] = 0; })); },
         Aside::SaveText, false, 77, false, "a second entry of hero 0"},
        {"negative gold",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j["currency_soft_core"] = -50; })); },
         Aside::SaveText, false, 77, false, "currency_soft_core: below 0"},
        {"unknown tutorial step",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j["currentStepId"] = 99; })); },
         Aside::SaveText, false, 77, false, "currentStepId: unknown value 99"},
        {"hero level as a text",
         [](auto f) {
             return WriteSaveText(f, With([](json& j) { j["heroesCollection"][0]["level"] = "seven"; }));
         },
         Aside::SaveText, false, 77, false, "heroesCollection[0].level: expected a whole number"},
        {"missing isNewby on a profile with progress",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j.erase("isNewby"); })); }, Aside::SaveText,
         false, 77, false, "isNewby: missing"},
        {"isNewby as a text",
         [](auto f) { return WriteSaveText(f, With([](json& j) { j["isNewby"] = "no"; })); }, Aside::SaveText,
         false, 77, false, "isNewby: expected true or false"},
        {"a folder in place of the file",
         [](auto f) {
             // The folder inside lets the test see afterwards that nothing was removed. The empty
             // return value is not compared, as a refused row ends before that check.
             std::filesystem::create_directories(f / "inside");
             return std::string();
         },
         Aside::None, true, -1, false, "cannot be read"},
    };
    return cases;
}

TEST(ProfileKeeping, EveryCorruptionStartsOrRefusesAndKeepsTheStoredTextAside) {
    for (const auto& c : Corruptions()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto file = dir / "preferences.json";
        std::string original = c.make(file);
        // Capturing starts before OpenStore, because a refused row expects its log line without
        // CompleteLoad having run.
        engine::log::Capture log;
        SaveManager m;
        m.OpenStore(file);
        EXPECT_EQ(!m.storeRefusal().empty(), c.refused);
        // A refused store must also refuse to save: writing here would replace something the game
        // could not read.
        if (c.refused) {
            EXPECT_FALSE(m.SaveData());
            EXPECT_TRUE(std::filesystem::is_directory(file / "inside")) << "what was there stays";
            EXPECT_TRUE(log.Contains(c.log));
            continue;
        }
        m.CompleteLoad();
        if (c.fights >= 0) {
            EXPECT_EQ(m.save->fightCount, c.fights);
        }
        EXPECT_EQ(m.save->isNewby, c.newProfile);
        EXPECT_TRUE(log.Contains(c.log)) << ::testing::PrintToString(log.lines());
        // The load's own save writes the profile in use over the stored one: the original is
        // kept aside byte for byte all the same.
        m.save->isNewby = false;
        ASSERT_TRUE(m.SaveData());
        // Exactly one copy: the save that follows the load must not put a second one aside.
        ASSERT_EQ(m.keptAside().size(), 1u);
        EXPECT_EQ(test::ReadText(m.keptAside()[0]), original);
    }
}

TEST(ProfileKeeping, AProfileFolderThatCannotBeOpenedIsRefusedWithItsReason) {
    test::TempDir dir;
    // A file where the profile folder should be: opening the profile inside fails.
    test::WriteText(dir / "notadir", "mine");
    SaveManager m;
    m.OpenStore(dir / "notadir" / "preferences.json");
    // The path runs through a plain file, which the system reports as not a directory. Taking that
    // for a profile that does not exist yet would start a new game, so the system's reason has to
    // come through.
    EXPECT_THAT(m.storeRefusal(), ::testing::HasSubstr("Not a directory"));
    EXPECT_EQ(test::ReadText(dir / "notadir"), "mine");
}

TEST(ProfileKeeping, AFileWithoutReadPermissionIsRefused) {
    test::TempDir dir;
    auto file = dir / "preferences.json";
    test::WriteText(file, PrefsWithText(Progress().dump()));
    // Root may read a file whatever its mode says, so the mode 0 set inside would refuse nothing
    // without the change of user.
    test::AsOrdinaryUser(dir.path(), [&] {
        ::chmod(file.c_str(), 0);
        SaveManager m;
        m.OpenStore(file);
        EXPECT_THAT(m.storeRefusal(), ::testing::HasSubstr("Permission denied"));
        // The folder is still writable, and a rename over the file does not need permission on the
        // file itself; the refusal has to stop the save.
        EXPECT_FALSE(m.SaveData());
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(test::ReadText(file), PrefsWithText(Progress().dump()));
    });
}

TEST(ProfileKeeping, TheGameDoesNotStartOnAnUnreadableProfile) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "preferences.json");
    GameAppOptions o;
    o.dataDir = test::ShippedDataDir();
    o.profileDir = dir.path();
    GameApp app(o);
    std::string error;
    EXPECT_FALSE(app.Start(&error));
    EXPECT_THAT(error, ::testing::HasSubstr("cannot be read"));
    EXPECT_THAT(error, ::testing::HasSubstr((dir / "preferences.json").string()));
}

TEST(ProfileKeeping, AFailedSaveIsReportedUntilASaveWorksAgain) {
    test::TempDir dir;
    auto file = dir / "preferences.json";
    test::WriteText(file, PrefsWithText(Progress(5).dump()));
    SaveManager m;
    m.OpenStore(file);
    m.CompleteLoad();
    // The save's temporary file cannot be made: the disk refuses every save (read-only, full).
    std::filesystem::create_directories(dir / "preferences.json.tmp");
    m.save->fightCount = 6;
    EXPECT_FALSE(m.SaveData());
    EXPECT_TRUE(m.lastSaveFailed());
    EXPECT_THAT(m.lastSaveError(), ::testing::HasSubstr("preferences.json.tmp"));
    // Nothing new since, but the failure is not forgotten: the next save tries again.
    EXPECT_FALSE(m.SaveData());
    EXPECT_EQ(
        SaveFromJson(json::parse(json::parse(test::ReadText(file))["Save"].get<std::string>())).fightCount,
        5);
    std::filesystem::remove(dir / "preferences.json.tmp");
    // The profile in memory has not been touched since the failure, so a success that writes 6
    // shows the change was still waiting.
    EXPECT_TRUE(m.SaveData());
    EXPECT_FALSE(m.lastSaveFailed());
    EXPECT_EQ(
        SaveFromJson(json::parse(json::parse(test::ReadText(file))["Save"].get<std::string>())).fightCount,
        6);
}

TEST(ProfileKeeping, AReadOnlyFolderFailsTheSave) {
    test::TempDir dir;
    test::AsOrdinaryUser(dir.path(), [&] {
        SaveManager m;
        m.OpenStore(dir / "preferences.json");
        // The load runs while the folder can still be written; the mode changes after it, so
        // SaveData is the step that fails.
        m.CompleteLoad();
        ::chmod(dir.path().c_str(), 0500);
        // An unchanged profile need not be written, so something has to differ for the save to
        // reach the disk.
        m.save->fightCount = 1;
        EXPECT_FALSE(m.SaveData());
        EXPECT_TRUE(m.lastSaveFailed());
        ::chmod(dir.path().c_str(), 0700);
    });
}

TEST(ProfileKeeping, ASecondLockOnAProfileNamesTheHolder) {
    test::TempDir dir;
    std::string error;
    auto first = engine::ProfileLock::Acquire(dir.path(), &error);
    ASSERT_TRUE(first) << error;
    // Both attempts come from this one process, so the lock must shut out a second holder here
    // too, and the holder it names is our own pid.
    auto second = engine::ProfileLock::Acquire(dir.path(), &error);
    EXPECT_FALSE(second);
    EXPECT_THAT(error, ::testing::HasSubstr("process " + std::to_string(::getpid())));
    first.reset();
    EXPECT_TRUE(engine::ProfileLock::Acquire(dir.path(), &error)) << "free again once the holder is gone";
}

// ---- the device's copy and the cloud's at sign-in ----

class FakeCloud : public ICloudProfile {
public:
    Status status = Status::SuccessSync;
    std::shared_ptr<Save> cloudSave = std::make_shared<Save>();
    std::vector<std::string> faults;
    std::string text;
    // Stays null until a save is handed to the cloud, which is how the tests see what would be
    // uploaded.
    std::shared_ptr<Save> handedIn;
    int saves = 0;
    Status SyncStatus() const override { return status; }
    void RegisterSave() override {}
    std::shared_ptr<Save> GetSave() const override { return cloudSave; }
    void SetSave(std::shared_ptr<Save> save) override { handedIn = std::move(save); }
    void SaveAll() override { ++saves; }
    // Together with LoadedText this tells the manager that the copy was damaged and what its raw
    // text was; both are empty unless a test fills them.
    std::vector<std::string> LoadFaults() const override { return faults; }
    std::string LoadedText() const override { return text; }
};

// device and counter mark a point in a profile's history: who saved it last and how far that line
// of saves had come. isNewby is off, so the copy counts as a played one.
Save Copy(const std::string& device, int64_t counter, int fights, float gold = 0) {
    Save s;
    s.isNewby = false;
    s.saveDevice = device;
    s.saveCounter = counter;
    s.fightCount = fights;
    s.currency_soft_core = gold;
    return s;
}

// One sign-in: the two copies, the point they last shared and the expected outcome. A copy still
// at the shared point has nothing new, so the other one is taken.
struct Meeting {
    const char* name;
    std::optional<Save> local;
    Save cloud;
    std::optional<SaveManager::Point> synced;  // what both held last
    int keptFights;
    int asideFights;  // fights of the copy kept aside, -1: none
    bool notice;      // the player is told
};

TEST(ProfileKeeping, AtSignInTheCopyAheadIsKeptAndTheOtherPutAside) {
    // On one device's line the counter decides: A at 12 is ahead of A at 6. Where both left the
    // shared point B 4, the counters are no measure, for they belong to different devices: A at 9
    // with 8 fights loses to C at 7 with 12. Such a choice is told to the player, as is one
    // between played copies with equal points or none, while a clear succession passes silently.
    const Meeting cases[] = {
        {"offline progress over an older cloud copy of this device", Copy("A", 12, 10, 860),
         Copy("A", 6, 5, 680), std::nullopt, 10, 5, false},
        {"a newer cloud copy of this device's line", Copy("A", 6, 5), Copy("A", 12, 10), std::nullopt, 10, 5,
         false},
        {"the cloud moved on elsewhere, nothing new here", Copy("B", 4, 5), Copy("C", 9, 8),
         SaveManager::Point{"B", 4}, 8, -1, false},
        {"this device moved on, the cloud did not", Copy("A", 9, 8), Copy("B", 4, 5),
         SaveManager::Point{"B", 4}, 8, 5, false},
        {"both moved on, the cloud further", Copy("A", 9, 8), Copy("C", 7, 12), SaveManager::Point{"B", 4},
         12, 8, true},
        {"both moved on, this device further", Copy("A", 9, 14), Copy("C", 7, 12), SaveManager::Point{"B", 4},
         14, 12, true},
        {"older profiles without a line of history", Copy("", 0, 10), Copy("", 0, 5), std::nullopt, 10, 5,
         true},
        {"the same point changed outside the game", Copy("A", 6, 3), Copy("A", 6, 5), std::nullopt, 5, 3,
         true},
        {"a new device", std::nullopt, Copy("A", 6, 5), std::nullopt, 5, -1, false},
        {"a new account", Copy("A", 6, 5), Save{}, std::nullopt, 5, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto file = dir / "preferences.json";
        // This device is A, so copies marked A belong to its own line of saves.
        json prefs = {{"DeviceId", "A"}};
        if (c.local) prefs["Save"] = SaveToJson(*c.local).dump();
        if (c.synced) prefs["SaveCloudBase"] = {{"device", c.synced->device}, {"counter", c.synced->counter}};
        test::WriteText(file, prefs.dump());
        // Declared before the manager, which keeps a pointer to it, so the cloud is destroyed
        // last.
        FakeCloud cloud;
        *cloud.cloudSave = c.cloud;
        SaveManager m;
        m.OpenStore(file);
        m.SetCloud(&cloud);
        m.Init();
        engine::log::Capture log;
        m.CompleteLoad();
        EXPECT_EQ(m.save->fightCount, c.keptFights);
        if (c.asideFights < 0) {
            EXPECT_TRUE(m.keptAside().empty());
        } else {
            ASSERT_EQ(m.keptAside().size(), 1u);
            // A copy put aside is the bare record, so one parse is enough here, while the
            // preferences file below needs two.
            EXPECT_EQ(SaveFromJson(json::parse(test::ReadText(m.keptAside()[0]))).fightCount, c.asideFights);
            EXPECT_TRUE(log.Contains(m.keptAside()[0].string())) << "the log says where";
        }
        EXPECT_EQ(m.notices.size(), c.notice ? 1u : 0u);
        // What is kept is what the device writes and the cloud gets.
        ASSERT_TRUE(m.SaveData());
        auto stored = SaveFromJson(json::parse(json::parse(test::ReadText(file))["Save"].get<std::string>()));
        EXPECT_EQ(stored.fightCount, c.keptFights);
        ASSERT_TRUE(cloud.handedIn);
        EXPECT_EQ(cloud.handedIn->fightCount, c.keptFights);
    }
}

TEST(ProfileKeeping, AMalformedCloudCopyIsRefusedAndTheDevicesKept) {
    // Two numbers arrive as texts, but isNewby is well formed; the second round checks that this
    // part is still used.
    const std::string cloudText = R"({"isNewby":false,"fightCount":"5","currency_soft_core":"0"})";
    for (bool deviceHasProfile : {true, false}) {
        SCOPED_TRACE(deviceHasProfile ? "device profile" : "new device");
        test::TempDir dir;
        auto file = dir / "preferences.json";
        json prefs = {{"DeviceId", "A"}};
        if (deviceHasProfile) prefs["Save"] = SaveToJson(Copy("A", 3, 9, 400)).dump();
        test::WriteText(file, prefs.dump());
        FakeCloud cloud;
        std::vector<std::string> faults;
        *cloud.cloudSave = SaveFromJson(json::parse(cloudText), &faults);
        // The manager has to learn of the damage from the faults and not from the parsed copy,
        // where a bad count just reads as 0.
        cloud.faults = faults;
        cloud.text = cloudText;
        SaveManager m;
        m.OpenStore(file);
        m.SetCloud(&cloud);
        m.Init();
        engine::log::Capture log;
        m.CompleteLoad();
        EXPECT_TRUE(log.Contains("fightCount: expected a whole number"));
        ASSERT_EQ(m.keptAside().size(), 1u);
        // The raw text is kept as it came: writing the parsed copy instead would lose the values
        // that could not be read.
        EXPECT_EQ(test::ReadText(m.keptAside()[0]), cloudText);
        if (deviceHasProfile) {
            EXPECT_EQ(m.save->fightCount, 9);
            EXPECT_EQ(m.save->currency_soft_core, 400);
            EXPECT_EQ(m.notices.size(), 1u);
        } else {
            EXPECT_FALSE(m.save->isNewby) << "what could be read of the cloud copy is used";
        }
    }
}

TEST(ProfileKeeping, ACloudCopyThatIsNotJsonIsKeptAside) {
    test::TempDir dir;
    FakeCloud cloud;
    SaveManager m;
    m.OpenStore(dir / "preferences.json");
    m.SetCloud(&cloud);
    m.Init();
    // The manager hangs its own handler on the cloud; calling it stands for a download whose text
    // does not parse, here because the closing brace is missing.
    ASSERT_TRUE(cloud.onRejected);
    cloud.onRejected("{\"fightCount\": 1", "the stored text is not a JSON object");
    // Keeping the text and telling the player happen in the handler itself, with no CompleteLoad
    // needed.
    ASSERT_EQ(m.keptAside().size(), 1u);
    EXPECT_EQ(test::ReadText(m.keptAside()[0]), "{\"fightCount\": 1");
    EXPECT_EQ(m.notices.size(), 1u);
}

}  // namespace
}  // namespace qb
