/*
 * Runs whole game installs against a local HTTP server and checks what the cloud profile and the
 * leaderboard leave in memory, in the log and on the server. A test usually creates an install,
 * signs it in and lets it settle, then passes each asynchronous call to Run, which steps that
 * install's world until the task is done. The cloud helpers go around the client and speak to the
 * server directly with its access token, so they need a signed-in install and show the stored
 * value rather than the client's copy. One test puts a stub in the server's place to send an
 * answer the real one would not.
 */
#include <httplib.h>

#include "online_fixture.h"

namespace qb::online::testing {
namespace {

// In the key the dot becomes an underscore but the space stays, giving "Game_Bad Name", which the
// server refuses. That makes it a way to provoke a validation error.
struct BadlyNamed {
    static constexpr const char* kTypeFullName = "Game.Bad Name";
    int x = 0;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BadlyNamed, x)

class CloudTest : public OnlineTest {
protected:
    // Writes straight into the account's cloud store, as another install of the game would.
    void PutCloud(GameServices& s, const std::string& key, const nlohmann::json& value) {
        httplib::Client c(server_->BaseUrl());
        auto r = c.Post("/v1/cloud/save", {{"Authorization", "Bearer " + s.AccessToken()}},
                        nlohmann::json{{"items", {{key, value}}}}.dump(), "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }
    // Gives a JSON null when there is no answer or the status is not 200, so a comparison in the
    // test fails instead of an exception being thrown.
    nlohmann::json GetCloud(GameServices& s, const std::string& key) {
        httplib::Client c(server_->BaseUrl());
        auto r = c.Get(("/v1/cloud/items/" + key).c_str(), {{"Authorization", "Bearer " + s.AccessToken()}});
        if (!r || r->status != 200) return nullptr;
        // Parsed twice: the response is JSON, and its "value" is a string that itself holds JSON.
        return nlohmann::json::parse(nlohmann::json::parse(r->body)["value"].get<std::string>());
    }
};

TEST_F(CloudTest, UnknownCloudKeyIsLoggedAndTheOthersStillLoad) {
    // Our server answers only the keys asked for, so a store that sends more is played by a stub.
    httplib::Server stub;
    stub.Post("/v1/auth/anonymous", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"player_id":"p1","access_token":"qa_x","session_token":"qs_x","expires_in":3600})",
            "application/json");
    });
    stub.Get("/v1/account", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"player_id":"p1","created_at":1,"identities":[]})", "application/json");
    });
    stub.Post("/v1/cloud/load", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"items":{"Save":"{\"gold\":3}","Ghost_Record":"{\"a\":1}"}})",
                        "application/json");
    });
    // Bound before the thread starts, so the port is already known for the client's address.
    int port = stub.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { stub.listen_after_bind(); });
    while (!stub.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    GameServices& s = NewDevice("phone", "http://127.0.0.1:" + std::to_string(port));
    engine::log::Capture capture;
    Run(s, s.Initialization());
    RunUntil(s, [&] { return s.Profile().SyncStatus() == ProfileCloudSave::Status::SuccessSync; });
    // These checks must not leave the test early: the serving thread would then be destroyed
    // without being joined, which terminates the program.
    EXPECT_EQ(s.Profile().Get<Save>()->gold, 3);
    EXPECT_EQ(capture.Count("Can't find class 'Ghost_Record' for deserialize: {\"a\":1}!"), 1u)
        << ::testing::PrintToString(capture.lines());
    // The client goes first, so it is no longer using the stub when that stops. Stopping makes the
    // listening call return, and only then can the thread be joined. The reference to the install
    // is dead from here on.
    devices_.clear();
    stub.stop();
    serving.join();
}

TEST_F(CloudTest, AReloadWhileOneIsRunningIsIgnored) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    engine::log::Capture capture;
    // The world is not stepped between the two calls, so the first reload is still running when
    // the second is asked for.
    Task<void> first = s.Profile().ReloadAllAsync();
    EXPECT_EQ(s.Profile().SyncStatus(), ProfileCloudSave::Status::AwaitSync);
    Task<void> second = s.Profile().ReloadAllAsync();
    EXPECT_TRUE(second.Done());  // returned at once
    Run(s, std::move(first));
    EXPECT_EQ(capture.Count("Reload profile..."), 1u);
    EXPECT_EQ(s.Profile().SyncStatus(), ProfileCloudSave::Status::SuccessSync);
}

TEST_F(CloudTest, ValidationErrorIsLoggedWithItsDetails) {
    GameServices& s = NewDevice("phone");
    // Registered before signing in, so that the reload made by the sign-in already asks for the
    // refused key.
    s.Profile().AddData<BadlyNamed>();
    engine::log::Capture capture;
    // Settling waits only until the sync is no longer pending, so it also ends on an error.
    SignedInAndSettled(s);
    EXPECT_EQ(s.Profile().SyncStatus(), ProfileCloudSave::Status::ErrorSync);
    bool found = false;
    for (const auto& l : capture.lines())
        if (l.find("Details:\n - [Game_Bad Name = key: ") != std::string::npos) found = true;
    EXPECT_TRUE(found) << ::testing::PrintToString(capture.lines());
}

TEST_F(CloudTest, AfterAFailedReloadAFullSaveNeverUploadsTheStaleRecord) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    PutCloud(s, "Save", {{"gold", "not a number"}});  // the reload will fail to read it
    Run(s, s.ReloginAsync());
    // The reload can finish after the relogin task does. The wait gives up silently after its time
    // limit, hence the assertion that follows.
    RunUntil(s, [&] { return s.Profile().SyncStatus() == ProfileCloudSave::Status::ErrorSync; });
    ASSERT_EQ(s.Profile().SyncStatus(), ProfileCloudSave::Status::ErrorSync);

    Run(s, s.Profile().SaveAllAsync());
    EXPECT_EQ(GetCloud(s, "Save"), nlohmann::json({{"gold", "not a number"}}))
        << "nothing stale was uploaded";

    // The owner hands in the profile it actually plays with; that is what goes up.
    auto live = std::make_shared<Save>();
    live->gold = 5;
    // Handing in a record makes it fit for upload again after the failed reload, so the next save
    // replaces the unreadable cloud value with gold 5.
    ASSERT_TRUE(s.Profile().SetData(live));
    EXPECT_EQ(s.Profile().Get<Save>(), live);
    Run(s, s.Profile().SaveAllAsync());
    EXPECT_EQ(GetCloud(s, "Save")["gold"], 5);
}

TEST_F(CloudTest, RegisteredObjectIsTheSameObjectAndOnlyItsTypeIsAccepted) {
    GameServices& s = NewDevice("phone");
    auto a = s.Profile().Get<Save>();
    ASSERT_TRUE(a);
    EXPECT_EQ(s.Profile().Get<Save>(), a);
    // The name "Save" is registered, but for another type, so the int is refused.
    EXPECT_FALSE(s.Profile().SetData("Save", std::make_shared<int>(3), typeid(int)));
    EXPECT_EQ(ProfileCloudSave::TypeToName<BadlyNamed>(), "Game_Bad Name");
    // Not registered on this install, so there is no object to return, although its key name can
    // still be worked out.
    EXPECT_FALSE(s.Profile().Get<BadlyNamed>());
}

using LeaderboardTest = OnlineTest;

TEST_F(LeaderboardTest, NamesOutsideThreeToTwentyFiveAreRefusedWithoutARequest) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    struct Case {
        std::string name;
        bool sent;
    } cases[] = {{"ab", false}, {std::string(26, 'z'), false}, {"abc", true}, {std::string(25, 'y'), true}};
    for (const auto& c : cases) {
        // A new capture for each name, so a line logged for an earlier one cannot satisfy the
        // checks.
        engine::log::Capture capture;
        Run(s, s.Leaderboards().SetDisplayName(c.name));
        EXPECT_EQ(capture.Contains("Set display name: " + c.name + "..."), c.sent) << c.name;
        EXPECT_EQ(capture.Contains("Set display name: " + c.name + " success."), c.sent) << c.name;
        EXPECT_EQ(capture.Contains("[Services][Error] [Leaderboards] Set display name: " + c.name +
                                   " faild: display name for the user - must be between 3 and 25 characters"),
                  !c.sent)
            << c.name;
    }
}

TEST_F(LeaderboardTest, OwnEntryIsEmptyWithoutAScoreAndFollowsTheSignedInAccount) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    PlayerLeaderboardEntry none = Run(s, s.Leaderboards().GetPlayerLeaderboard("PlayerScore"));
    EXPECT_EQ(none.DisplayName, "");
    // Positions count from zero, so 0 is also the place of the leader, as at the end of this test.
    // The empty name is what marks a missing entry.
    EXPECT_EQ(none.Position, 0);
    EXPECT_EQ(none.StatValue, 0);

    Run(s, s.Leaderboards().SetDisplayName("First"));
    Run(s, s.Leaderboards().SetScore("PlayerScore", 1200));
    // Another account on the same install: sign out the device's account and start afresh.
    Run(s, s.DeleteAccountAsync());
    Run(s, s.AutoLoginAsync());
    // The leaderboard has its own login, which can follow after the account's, so the name and
    // score wait for it.
    RunUntil(s, [&] { return s.Leaderboards().IsLoggedIn(); });
    Run(s, s.Leaderboards().SetDisplayName("Second"));
    Run(s, s.Leaderboards().SetScore("PlayerScore", 1500));

    auto top = Run(s, s.Leaderboards().GetLeaderboard("PlayerScore", 0, 10));
    ASSERT_EQ(top.size(), 1u);  // the deleted account took its entry with it
    EXPECT_EQ(top[0].DisplayName, "Second");
    EXPECT_EQ(top[0].StatValue, 1500);
    PlayerLeaderboardEntry mine = Run(s, s.Leaderboards().GetPlayerLeaderboard("PlayerScore"));
    EXPECT_EQ(mine.DisplayName, "Second");
    EXPECT_EQ(mine.Position, 0);
}

TEST_F(LeaderboardTest, RelogInToAnotherAccountSendsScoresToThatAccount) {
    SetPlatformAccount("erin");
    GameServices& erin = NewDevice("erin-phone");
    SignedInAndSettled(erin);
    Run(erin, erin.Leaderboards().SetDisplayName("Erin"));

    // With no platform account on the machine, the tablet gets an account of its own instead of
    // joining Erin's.
    SetPlatformAccount("");
    PlatformAccountProvider::ResetForTests();
    GameServices& s = NewDevice("tablet");
    SignedInAndSettled(s);
    Run(s, s.Leaderboards().SetDisplayName("Tablet"));
    Run(s, s.Leaderboards().SetScore("PlayerScore", 10));

    SetPlatformAccount("erin");
    PlatformAccountProvider::ResetForTests();
    Run(s, s.LinkAsync());  // conflict: switches to Erin's account
    RunUntil(s, [&] { return s.Leaderboards().IsLoggedIn(); });
    // Sent from the tablet but after the switch, so it must count for Erin, while the 10 sent
    // earlier stays with the tablet's first account.
    Run(s, s.Leaderboards().SetScore("PlayerScore", 777));

    auto top = Run(s, s.Leaderboards().GetLeaderboard("PlayerScore", 0, 10));
    // Both accounts remain: switching does not delete the one left behind, and the higher score
    // comes first.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].DisplayName, "Erin");
    EXPECT_EQ(top[0].StatValue, 777);
    EXPECT_EQ(top[1].DisplayName, "Tablet");
    EXPECT_EQ(top[1].StatValue, 10);
}

}  // namespace
}  // namespace qb::online::testing
