// The profile across whole runs of `quillbarrow play`: one game per profile folder, a failed save
// ends the run with an error, and a run killed in the middle of slow uploads loses nothing: the
// next start brings the cloud to the device's last save.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/preferences.h"
#include "game/game_app.h"
#include "meta_fixture.h"
#include "online/delay_proxy.h"
#include "play_process.h"
#include "server/backend_server.h"
#include "support/local_services.h"

namespace qb {
namespace {

using nlohmann::json;
using test::StartPlay;
using test::StoredSave;
using test::Wait;
using test::WaitFor;

TEST(ProfileProcess, ASecondGameOnTheSameProfileStopsAndNamesTheFirst) {
    test::TempDir dir;
    pid_t first = StartPlay(dir.path(), {"--services", "none", "--skip-tutorial"}, dir / "first.err");
    ASSERT_GT(first, 0);
    // The first one is in once it wrote its profile, and settled once it stopped writing (it
    // stands in its first battle).
    ASSERT_TRUE(WaitFor([&] { return !StoredSave(dir.path()).is_null(); }, 30));
    std::string before = test::ReadText(dir / kPreferencesFileName);
    auto stableSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor(
        [&] {
            std::string now = test::ReadText(dir / kPreferencesFileName);
            if (now != before) {
                before = now;
                stableSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - stableSince > std::chrono::milliseconds(1500);
        },
        30));

    int code = Wait(StartPlay(dir.path(), {"--services", "none", "--frames", "100"}, dir / "second.err"));
    EXPECT_NE(code, 0);
    EXPECT_THAT(test::ReadText(dir / "second.err"), ::testing::HasSubstr("process " + std::to_string(first)));
    EXPECT_EQ(test::ReadText(dir / kPreferencesFileName), before) << "the second one wrote nothing";

    ::kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_FALSE(StoredSave(dir.path()).is_null());
}

TEST(ProfileProcess, ARunWhoseLastSaveFailedEndsWithAnError) {
    test::TempDir dir;
    // The save's temporary file cannot be made: every save fails.
    std::filesystem::create_directories(dir / "preferences.json.tmp");
    int code = Wait(
        StartPlay(dir.path(), {"--services", "none", "--skip-tutorial", "--frames", "600"}, dir / "run.err"));
    EXPECT_NE(code, 0);
    EXPECT_THAT(test::ReadText(dir / "run.err"), ::testing::HasSubstr("could not be saved"));
}

class KilledRun : public ::testing::Test {
protected:
    void SetUp() override { server_ = test::StartLocalServices(dir_.path(), 16); }

    // The account's cloud profile, read with the device's own session.
    json CloudSave(const std::filesystem::path& profile) {
        auto credentials = json::parse(test::ReadText(profile / "credentials.json"));
        std::string session;
        for (const auto& [key, value] : credentials.items())
            if (value.is_string() && value.get<std::string>().rfind("qs_", 0) == 0) session = value;
        httplib::Client http("127.0.0.1", server_->Port());
        auto r = http.Post("/v1/auth/refresh", json{{"session_token", session}}.dump(), "application/json");
        if (!r || r->status != 200) return nullptr;
        std::string access = json::parse(r->body)["access_token"];
        r = http.Post("/v1/cloud/load", {{"Authorization", "Bearer " + access}},
                      json{{"keys", {"Save"}}}.dump(), "application/json");
        if (!r || r->status != 200) return nullptr;
        auto items = json::parse(r->body)["items"];
        return items.contains("Save") ? json::parse(items["Save"].get<std::string>()) : json();
    }

    test::TempDir dir_;
    std::unique_ptr<server::BackendServer> server_;
};

TEST_F(KilledRun, AfterAKillInTheMiddleOfSlowUploadsTheCloudEndsAtTheDevicesLastSave) {
    auto profile = dir_ / "profile";
    {
        // Every request waits up to 0.4 s on its way, so uploads are still queued at the kill.
        testing::DelayProxy proxy(server_->Port(), 0.4, 11);
        pid_t run =
            StartPlay(profile, {"--services", proxy.Url(), "--autoplay", "--skip-tutorial"}, dir_ / "1.err");
        ASSERT_GT(run, 0);
        ASSERT_TRUE(WaitFor(
            [&] {
                json s = StoredSave(profile);
                return !s.is_null() && s.value("fightCount", 0) >= 2;
            },
            60))
            << test::ReadText(dir_ / "1.err");
        ::kill(run, SIGKILL);
        EXPECT_EQ(Wait(run), 128 + SIGKILL);
    }
    json killedAt = StoredSave(profile);
    ASSERT_FALSE(killedAt.is_null());

    // The next start, with the same slow network, signs in, keeps the device's copy and uploads it
    // before it ends.
    testing::DelayProxy proxy(server_->Port(), 0.4, 12);
    EXPECT_EQ(Wait(StartPlay(profile, {"--services", proxy.Url(), "--frames", "3000"}, dir_ / "2.err")), 0)
        << test::ReadText(dir_ / "2.err");
    json device = StoredSave(profile);
    EXPECT_GE(device["fightCount"], killedAt["fightCount"]);
    EXPECT_EQ(CloudSave(profile), device);
}

}  // namespace
}  // namespace qb
