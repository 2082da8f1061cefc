// The preferences store keeps the last good contents through a crash in the middle of a save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/preferences.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// A fresh folder for one test, named from the process id and the running test's name so that
// parallel test processes do not share files. current_test_info() is null outside a running test,
// so build this only inside a test body.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("qb-prefs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a killed earlier run with the same process id left behind; remove_all does
        // not fail on an absent path.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};
struct Crash {};
}  // namespace

TEST(Preferences, RoundTripsEveryValueKind) {
    TempDir dir;
    PreferencesStore a(dir.path / "prefs.json");
    // The value is itself JSON text, so its quotes have to survive being written inside another
    // JSON document.
    a.SetString("Save", "{\"gold\":5}");
    a.SetInt("n", 7);
    // 0.25 is exact in binary, which lets the check below compare floats with plain equality.
    a.SetFloat("v", 0.25f);
    ASSERT_TRUE(a.Save());
    PreferencesStore b(dir.path / "prefs.json");
    ASSERT_TRUE(b.Load());
    EXPECT_EQ(b.GetString("Save"), "{\"gold\":5}");
    EXPECT_EQ(b.GetInt("n"), 7);
    EXPECT_EQ(b.GetFloat("v"), 0.25f);
    EXPECT_EQ(b.GetInt("missing", -1), -1);
    EXPECT_EQ(b.GetInt("Save", -2), -2);  // a key of another kind reads as the fallback
}

TEST(Preferences, CrashAtAnyStageOfASaveLeavesAReadableStore) {
    // Each name has to equal a stage the store passes to saveHook; with no match nothing is thrown
    // and EXPECT_THROW fails.
    for (const char* stage : {"temp-written", "temp-synced"}) {
        TempDir dir;
        auto file = dir.path / "prefs.json";
        PreferencesStore store(file);
        store.SetString("Save", "old");
        ASSERT_TRUE(store.Save());
        store.SetString("Save", "new");
        store.saveHook = [stage](const char* s) {
            if (std::string(s) == stage) throw Crash{};
        };
        EXPECT_THROW(store.Save(), Crash) << stage;
        // A second store on the same path plays the restarted program, since the first still holds
        // "new" in memory.
        PreferencesStore after(file);
        ASSERT_TRUE(after.Load()) << stage;
        EXPECT_EQ(after.GetString("Save"), "old") << stage;
        // The next save after the restart goes through despite the leftover temporary file.
        after.SetString("Save", "newer");
        ASSERT_TRUE(after.Save());
        PreferencesStore again(file);
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.GetString("Save"), "newer");
    }
}

TEST(Preferences, UnparsableFileIsReportedAndLeftAlone) {
    TempDir dir;
    auto file = dir.path / "prefs.json";
    std::ofstream(file) << "{not json";
    PreferencesStore store(file);
    std::string error;
    EXPECT_FALSE(store.Load(&error));
    EXPECT_NE(error.find("not a JSON object"), std::string::npos);
    EXPECT_FALSE(store.HasKey("Save"));
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "{not json");
}

TEST(Preferences, MissingFileIsAnEmptyStore) {
    TempDir dir;
    PreferencesStore store(dir.path / "none" / "prefs.json");
    EXPECT_TRUE(store.Load());
    EXPECT_FALSE(store.HasKey("Save"));
    store.SetInt("x", 1);
    EXPECT_TRUE(store.Save());  // creates the folder
}
