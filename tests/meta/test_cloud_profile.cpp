// The profile through the online services against a real server on loopback: the cloud copy
// wins once the reload succeeds, an empty cloud never replaces the profile on the device, and a
// broken local text is still kept aside.

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "game/cloud_profile_online.h"
#include "game/game_app.h"
#include "meta_fixture.h"
#include "online/platform_account.h"
#include "server/backend_server.h"
#include "support/local_services.h"

namespace qb {
namespace {

class CloudProfile : public ::testing::Test {
protected:
    void SetUp() override { server_ = test::StartLocalServices(dir_.path(), 8); }

    // One start of the game on this device until its meta start completed. With `online`, the
    // game signs in to the server first; the loop gives the replies real time while it waits
    // (bounded, so a broken test fails instead of hanging).
    std::shared_ptr<Save> StartOnce(bool online, std::function<void(GameApp&)> play = {}) {
        GameAppOptions o;
        o.dataDir = test::ShippedDataDir();
        o.profileDir = dir_.path();
        o.skipTutorial = true;
        GameApp app(o);
        std::unique_ptr<online::GameServices> services;
        std::unique_ptr<OnlineCloudProfile> cloud;
        if (online) {
            online::GameServicesOptions so;
            so.baseUrl = server_->BaseUrl();
            so.credentialsFile = dir_ / "credentials.json";
            services = std::make_unique<online::GameServices>(app.ProcessWorld(), so);
            cloud = std::make_unique<OnlineCloudProfile>(services->Profile());
            app.SetCloud(cloud.get());
        }
        EXPECT_TRUE(app.Start());
        online::Task<void> signIn;
        if (services) signIn = services->Initialization();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!app.session().meta.loadFinished && std::chrono::steady_clock::now() < until) {
            app.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        EXPECT_TRUE(app.session().meta.loadFinished);
        if (play) {
            play(app);
            app.session().meta.SaveData();
        }
        auto save = std::make_shared<Save>(*app.session().saveManager.save);
        // Let the last cloud save land before the device goes away.
        if (services)
            for (int i = 0; i < 200; ++i) {
                app.Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        return save;
    }

    void SetStoredFightCount(int n) {
        engine::PreferencesStore store(dir_ / kPreferencesFileName);
        ASSERT_TRUE(store.Load());
        auto j = nlohmann::ordered_json::parse(store.GetString("Save"));
        j["fightCount"] = n;
        store.SetString("Save", j.dump());
        ASSERT_TRUE(store.Save());
    }

    // Fights played and gold held, as the end of a fight leaves them.
    static std::function<void(GameApp&)> Played(int fights, float gold) {
        return [fights, gold](GameApp& app) {
            auto& s = app.session();
            s.meta.fightCount = fights;
            s.resources.AddCurrency(CurrencyType::currency_soft_core,
                                    gold - s.resources.Get(CurrencyType::currency_soft_core), "test");
        };
    }

    test::TempDir dir_;
    std::unique_ptr<server::BackendServer> server_;
};

TEST_F(CloudProfile, OfflineProgressIsKeptOverTheOlderCloudCopyWhichIsPutAside) {
    auto first = StartOnce(true, Played(5, 680));
    ASSERT_EQ(first->fightCount, 5);
    // Played without the services: the cloud still holds the five fights.
    auto offline = StartOnce(false, Played(10, 860));
    ASSERT_EQ(offline->fightCount, 10);

    engine::log::Capture log;
    auto back = StartOnce(true);
    EXPECT_EQ(back->fightCount, 10);
    EXPECT_EQ(back->currency_soft_core, 860);
    EXPECT_TRUE(log.Contains("is older than the profile on this device"));
    std::vector<Save> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        if (entry.path().filename().string().find(".cloud-copy-") != std::string::npos)
            aside.push_back(SaveFromJson(nlohmann::json::parse(test::ReadText(entry.path()))));
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].fightCount, 5);
    EXPECT_EQ(aside[0].currency_soft_core, 680);

    // The cloud now holds the ten fights: a device without a profile of its own gets them.
    std::filesystem::remove(dir_ / kPreferencesFileName);
    auto fresh = StartOnce(true);
    EXPECT_EQ(fresh->fightCount, 10);
    EXPECT_EQ(fresh->currency_soft_core, 860);
}

TEST_F(CloudProfile, OlderCloudCopiesAreKeptAsideAsRoutineAndOnlyTheNewestThreeStay) {
    int fights = 1;
    StartOnce(true, Played(fights, 100));
    for (int round = 0; round < 5; ++round) {
        StartOnce(false, Played(++fights, 100));
        engine::log::Capture log;
        auto back = StartOnce(true);
        EXPECT_EQ(back->fightCount, fights);
        // The ordinary case of playing offline: information, not an error.
        EXPECT_TRUE(log.Contains("older cloud profile is kept aside as")) << round;
        EXPECT_FALSE(log.Contains("cannot be used as it is")) << round;
    }
    std::vector<int> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        if (entry.path().filename().string().find(".cloud-copy-") != std::string::npos)
            aside.push_back(SaveFromJson(nlohmann::json::parse(test::ReadText(entry.path()))).fightCount);
    std::sort(aside.begin(), aside.end());
    EXPECT_EQ(aside, (std::vector<int>{fights - 3, fights - 2, fights - 1}));
}

TEST_F(CloudProfile, TheDevicesProfileSurvivesANewAccountAndTheCloudWinsAfterwards) {
    // First played offline: the profile exists only on the device.
    auto offline = StartOnce(false);
    EXPECT_FALSE(offline->isNewby);
    SetStoredFightCount(5);

    // The first sign-in makes a new account with an empty cloud store: the device's profile is
    // kept and uploaded.
    auto first = StartOnce(true);
    EXPECT_EQ(first->fightCount, 5);

    // The device's copy changes behind the game's back; the cloud's copy wins.
    SetStoredFightCount(1);
    auto second = StartOnce(true);
    EXPECT_EQ(second->fightCount, 5);

    // A broken local text does not matter to the cloud's copy, and is kept aside all the same.
    {
        engine::PreferencesStore store(dir_ / kPreferencesFileName);
        ASSERT_TRUE(store.Load());
        store.SetString("Save", "{broken");
        ASSERT_TRUE(store.Save());
    }
    engine::log::Capture log;
    auto third = StartOnce(true);
    EXPECT_EQ(third->fightCount, 5);
    EXPECT_TRUE(log.Contains("kept it aside"));
}

}  // namespace
}  // namespace qb
