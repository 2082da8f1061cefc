// The profile's storage: which copy wins at load, nothing lost when the stored text is broken or
// a save dies half-way, and no write before the load has run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "meta/core/save_manager.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// Exercises SaveManager against a real preferences file in a temporary directory and a scripted
// cloud, then SoundSettings on the same save record. A test sets the fake cloud's status to steer
// LoadReady, fills cloudSave with what the load may take, and reads uploaded and saves to see what
// the manager handed over. Store's helpers read and write the file through their own
// PreferencesStore objects, so assertions see what reached the disk and not what the manager
// remembers. A load goes OpenStore, SetCloud, LoadReady, CompleteLoad; SaveData refuses to write
// while the load is still outstanding.
class FakeCloud : public ICloudProfile {
public:
    Status status = Status::Idle;
    std::shared_ptr<Save> cloudSave = std::make_shared<Save>();
    int saves = 0;
    std::shared_ptr<Save> uploaded;
    Status SyncStatus() const override { return status; }
    void RegisterSave() override {}
    std::shared_ptr<Save> GetSave() const override { return cloudSave; }
    void SetSave(std::shared_ptr<Save> save) override { uploaded = std::move(save); }
    void SaveAll() override { ++saves; }
};

// The directory is declared before the manager, so the manager is destroyed first and its
// directory outlives it.
struct Store {
    test::TempDir dir;
    SaveManager manager;
    std::filesystem::path file() const { return dir / "preferences.json"; }
    // Plants text under the "Save" key without going through the manager, so it must run before
    // OpenStore for a load to see it. A failed ASSERT leaves this helper but not the calling test.
    void WriteProfile(const std::string& text) {
        engine::PreferencesStore store(file());
        store.SetString("Save", text);
        ASSERT_TRUE(store.Save());
    }
    // Uses EXPECT because ASSERT needs a function that returns void; after a failed load the text
    // is still returned and compared.
    std::string StoredProfile() {
        engine::PreferencesStore store(file());
        EXPECT_TRUE(store.Load());
        return store.GetString("Save");
    }
    // LoadReady is asserted once, with no waiting, so a cloud passed in must already have a
    // finished status such as ErrorSync or SuccessSync. An idle one would fail here.
    void Load(ICloudProfile* cloud = nullptr) {
        manager.OpenStore(file());
        manager.SetCloud(cloud);
        manager.Init();
        ASSERT_TRUE(manager.LoadReady());
        manager.CompleteLoad();
    }
};

// Clears isNewby so that the text counts as a profile with progress; the other fields keep their
// initial values. Tests also compare the stored text with this result, so it relies on SaveToJson
// giving the same text for equal records.
std::string ProfileText(int fightCount) {
    Save s;
    s.isNewby = false;
    s.fightCount = fightCount;
    return SaveToJson(s).dump();
}

TEST(SaveManager, NoStoredProfileIsANewProfile) {
    Store st;
    st.Load();
    EXPECT_TRUE(st.manager.save->isNewby);
    EXPECT_TRUE(st.manager.keptAside().empty());
}

TEST(SaveManager, StoredProfileIsReadWhenTheCloudFails) {
    Store st;
    st.WriteProfile(ProfileText(4));
    FakeCloud cloud;
    cloud.status = ICloudProfile::Status::ErrorSync;
    st.Load(&cloud);
    EXPECT_FALSE(st.manager.save->isNewby);
    EXPECT_EQ(st.manager.save->fightCount, 4);
    // The cloud's full save carries the profile in use, not its own blank record.
    EXPECT_EQ(*cloud.uploaded, *st.manager.save);
}

TEST(SaveManager, LoadWaitsForTheCloudAndTakesItsProfile) {
    Store st;
    st.WriteProfile(ProfileText(4));
    FakeCloud cloud;
    // The cloud's record has to stop being new, otherwise the profile on the device would win. The
    // counts differ, 9 against 4, to show which copy was taken.
    cloud.cloudSave->isNewby = false;
    cloud.cloudSave->fightCount = 9;
    st.manager.OpenStore(st.file());
    st.manager.SetCloud(&cloud);
    EXPECT_FALSE(st.manager.LoadReady());
    cloud.status = ICloudProfile::Status::AwaitSync;
    EXPECT_FALSE(st.manager.LoadReady());
    cloud.status = ICloudProfile::Status::SuccessSync;
    ASSERT_TRUE(st.manager.LoadReady());
    st.manager.CompleteLoad();
    EXPECT_EQ(st.manager.save->fightCount, 9);
}

TEST(SaveManager, ASignInThatGaveUpLoadsTheProfileOnTheDevice) {
    // Unreachable services: the reload never starts, so its status stays idle for good.
    Store st;
    st.WriteProfile(ProfileText(4));
    FakeCloud cloud;
    bool gaveUp = false;
    // The flag is captured by reference, so changing it later changes the manager's answer without
    // installing the callback again.
    st.manager.cloudUnreachable = [&gaveUp] { return gaveUp; };
    st.manager.OpenStore(st.file());
    st.manager.SetCloud(&cloud);
    EXPECT_FALSE(st.manager.LoadReady()) << "the sign-in is still trying";
    gaveUp = true;
    // Both conditions hold now: the sign-in gave up and a reload is running. The running reload
    // takes precedence, and only the return to Idle below lets the load go ahead.
    cloud.status = ICloudProfile::Status::AwaitSync;
    EXPECT_FALSE(st.manager.LoadReady()) << "a reload that started is waited for";
    cloud.status = ICloudProfile::Status::Idle;
    ASSERT_TRUE(st.manager.LoadReady());
    st.manager.CompleteLoad();
    EXPECT_FALSE(st.manager.save->isNewby);
    EXPECT_EQ(st.manager.save->fightCount, 4);
    EXPECT_EQ(*cloud.uploaded, *st.manager.save) << "the cloud gets the profile in use";
}

TEST(SaveManager, AnEmptyCloudNeverReplacesTheProfileOnTheDevice) {
    Store st;
    st.WriteProfile(ProfileText(4));
    FakeCloud cloud;  // a new online account: its record is still new
    // The sync succeeds, so this is not the error path: the cloud's record loses because its
    // isNewby is still true.
    cloud.status = ICloudProfile::Status::SuccessSync;
    st.Load(&cloud);
    EXPECT_EQ(st.manager.save->fightCount, 4);
    EXPECT_EQ(*cloud.uploaded, *st.manager.save);
}

TEST(SaveManager, BrokenStoredTextIsKeptAsideLoggedAndTreatedAsAbsent) {
    Store st;
    // The text stops in the middle of "false". The preferences file around it is valid JSON; just
    // the value under "Save" cannot be parsed.
    st.WriteProfile("{\"isNewby\": fal");
    engine::log::Capture log;
    st.Load();
    EXPECT_TRUE(st.manager.save->isNewby);
    ASSERT_EQ(st.manager.keptAside().size(), 1u);
    EXPECT_EQ(test::ReadText(st.manager.keptAside()[0]), "{\"isNewby\": fal");
    EXPECT_TRUE(log.Contains("kept it aside as " + st.manager.keptAside()[0].string()));

    // The new profile is written over the broken one; a second broken text gets its own copy.
    ASSERT_TRUE(st.manager.SaveData());
    st.WriteProfile("[1, 2");
    // A second manager on the same file acts as the next start of the game. It has no cloud, so
    // CompleteLoad can follow OpenStore directly.
    SaveManager again;
    again.OpenStore(st.file());
    again.CompleteLoad();
    ASSERT_EQ(again.keptAside().size(), 1u);
    // The name of a kept copy must not be reused, or the second broken text would overwrite the
    // first. The reads below check that both contents survive.
    EXPECT_NE(again.keptAside()[0], st.manager.keptAside()[0]);
    EXPECT_EQ(test::ReadText(st.manager.keptAside()[0]), "{\"isNewby\": fal");
    EXPECT_EQ(test::ReadText(again.keptAside()[0]), "[1, 2");
}

TEST(SaveManager, UnreadablePreferencesFileIsKeptAside) {
    Store st;
    // Here the whole file is unreadable, not just the profile's value inside it, so the kept copy
    // holds the raw file.
    test::WriteText(st.file(), "not json at all");
    st.Load();
    EXPECT_TRUE(st.manager.save->isNewby);
    ASSERT_EQ(st.manager.keptAside().size(), 1u);
    EXPECT_EQ(test::ReadText(st.manager.keptAside()[0]), "not json at all");
}

TEST(SaveManager, ValuesOfTheWrongKindKeepTheRestAndTheOriginalText) {
    Store st;
    // One field has the wrong kind and the rest are good. The load keeps rating 77, but the next
    // save would lose the "x", which is why the complete original text is kept aside too.
    std::string text = R"({"isNewby": false, "fightCount": "x", "rating": 77})";
    st.WriteProfile(text);
    st.Load();
    EXPECT_FALSE(st.manager.save->isNewby);
    EXPECT_EQ(st.manager.save->rating, 77);
    ASSERT_EQ(st.manager.keptAside().size(), 1u);
    EXPECT_EQ(test::ReadText(st.manager.keptAside()[0]), text);
}

TEST(SaveManager, NothingIsWrittenBeforeTheLoad) {
    Store st;
    st.WriteProfile(ProfileText(4));
    st.manager.OpenStore(st.file());
    // Before CompleteLoad the manager holds a blank record; writing it now would replace the
    // stored profile with 4 fights.
    EXPECT_FALSE(st.manager.SaveData());
    EXPECT_EQ(st.StoredProfile(), ProfileText(4));
}

TEST(SaveManager, CrashDuringASaveLeavesThePreviousProfileReadable) {
    for (const char* stage : {"temp-written", "temp-synced"}) {
        Store st;
        st.WriteProfile(ProfileText(4));
        st.Load();
        // The record has to differ from the stored one, since an unchanged profile is not written
        // and the hook would never run.
        st.manager.save->fightCount = 5;
        // The hook throws at a stage before the new file takes the old one's place. The file must
        // therefore still hold 4 fights, not 5. A fresh Store for each stage keeps one interrupted
        // save from affecting the next.
        st.manager.store()->saveHook = [stage](const char* at) {
            if (std::string(at) == stage) throw std::runtime_error("power cut");
        };
        EXPECT_THROW(st.manager.SaveData(), std::runtime_error) << stage;
        EXPECT_EQ(st.StoredProfile(), ProfileText(4)) << stage;
    }
}

TEST(SaveManager, SaveWritesLocallyThenAsksTheCloud) {
    Store st;
    FakeCloud cloud;
    // A failed sync counts as finished, so the load goes ahead with a new local profile. Later
    // saves still ask the cloud.
    cloud.status = ICloudProfile::Status::ErrorSync;
    st.Load(&cloud);
    st.manager.save->isNewby = false;
    st.manager.save->fightCount = 3;
    ASSERT_TRUE(st.manager.SaveData());
    Save stored = SaveFromJson(nlohmann::json::parse(st.StoredProfile()));
    EXPECT_EQ(stored.fightCount, 3);
    // The counter starts at 0 and goes up by one with this write; the changed save further down
    // makes it 2.
    EXPECT_EQ(stored.saveCounter, 1);
    EXPECT_EQ(stored.saveDevice, st.manager.deviceId());
    EXPECT_EQ(cloud.saves, 1);
    EXPECT_EQ(*cloud.uploaded, *st.manager.save) << "the cloud gets what was written";

    // Nothing changed (the time of the save does not count): no write, no upload.
    int writes = 0;
    // The hook is called at several stages of one save. Counting just "renamed" adds 1 for each
    // completed write.
    st.manager.store()->saveHook = [&](const char* stage) { writes += std::string(stage) == "renamed"; };
    st.manager.save->timestamp = 12345;
    ASSERT_TRUE(st.manager.SaveData());
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(cloud.saves, 1);
    // A change is written at the next save, one step further on the line of history.
    st.manager.save->currency_soft_core = 10;
    ASSERT_TRUE(st.manager.SaveData());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(cloud.saves, 2);
    EXPECT_EQ(SaveFromJson(nlohmann::json::parse(st.StoredProfile())).saveCounter, 2);
    // The last save at exit writes even so.
    ASSERT_TRUE(st.manager.SaveData(/*force=*/true));
    EXPECT_EQ(writes, 2);
}

TEST(SaveManager, ResetDeletesTheStoredProfileAndRestarts) {
    Store st;
    st.WriteProfile(ProfileText(4));
    st.Load();
    std::vector<std::string> calls;
    st.manager.deleteOnlineAccount = [&] { calls.push_back("delete"); };
    st.manager.autoLogin = [&] { calls.push_back("login"); };
    st.manager.destroyTutorial = [&] { calls.push_back("tutorial"); };
    st.manager.restartAtFirstScene = [&] { calls.push_back("restart"); };
    st.manager.ResetPlayerProfile();
    // The order is part of the contract: the old online account is deleted before the new login,
    // and the restart comes last, once the other steps are done.
    EXPECT_THAT(calls, ::testing::ElementsAre("delete", "login", "tutorial", "restart"));
    EXPECT_TRUE(st.manager.save->isNewby);
    engine::PreferencesStore store(st.file());
    // The file itself remains and still loads; the reset removes the profile's key from it.
    ASSERT_TRUE(store.Load());
    EXPECT_FALSE(store.HasKey("Save"));
}

TEST(SaveManager, CurrentNamePrefersThePlatformAccount) {
    SaveManager m;
    m.save->Name = "Mossy Crow 00042";
    EXPECT_EQ(m.CurrentName(), "Mossy Crow 00042");
    m.platformUserName = [] { return std::string("Ada"); };
    EXPECT_EQ(m.CurrentName(), "Ada");
    // An empty platform name counts as no name, so the profile's own name is used again.
    m.platformUserName = [] { return std::string(); };
    EXPECT_EQ(m.CurrentName(), "Mossy Crow 00042");
}

TEST(SoundSettings, VolumeIsTwentyLogTenWithAFloorForSilence) {
    struct Case {
        float slider, db;
    };
    // The level is 20 * log10(slider): 0.5 gives 20 * -0.30103 = -6.0206 and 0.1 gives -20. Zero
    // has no finite logarithm, and 0.00001 would work out at -100; both are expected to give
    // kSilenceDb.
    for (Case c : {Case{1, 0}, Case{0.5f, -6.0206f}, Case{0.1f, -20}, Case{0, SoundSettings::kSilenceDb},
                   Case{0.00001f, SoundSettings::kSilenceDb}})
        EXPECT_NEAR(SoundSettings::ToDecibels(c.slider), c.db, 1e-3) << c.slider;
}

TEST(SoundSettings, FollowsTheProfileAndStoresSliderMoves) {
    SaveManager m;
    // Set before SoundSettings is built, because the constructor already reads the profile: slider
    // 1 is 0 dB.
    m.save->settingsData.musicSliderValue = 1;
    SoundSettings settings(&m);
    EXPECT_NEAR(settings.musicVol, 0, 1e-6);
    settings.SetSound(0.1f);
    EXPECT_FLOAT_EQ(m.save->settingsData.soundSliderValue, 0.1f);
    // A cloud reload replaces the record; the settings follow.
    m.save = std::make_shared<Save>();
    // Swapping the pointer tells nobody, so the event is raised by hand. The new record has the
    // initial slider value 0.5, hence -6.0206 dB; settings that held on to the old record would
    // stay at 0.
    m.OnUpdate.Invoke();
    EXPECT_NEAR(settings.musicVol, -6.0206f, 1e-3);
}

}  // namespace
}  // namespace qb
