// The cloud copy of the profile over a slow network: uploads land in the order they were made,
// an older one never replaces a newer one, another device's write is never overwritten
// unseen, and the access token is renewed once per lifetime, however short.
#include <httplib.h>

#include <random>

#include "delay_proxy.h"
#include "online_fixture.h"

namespace qb::online::testing {
namespace {

using ProfileSyncTest = OnlineTest;

int CloudGold(server::BackendServer& server, GameServices& device) {
    // What the server holds, read past the device's own copy.
    httplib::Client http("127.0.0.1", server.Port());
    nlohmann::json body = {{"keys", {"Save"}}};
    auto r = http.Post("/v1/cloud/load", {{"Authorization", "Bearer " + device.Auth().AccessToken()}},
                       body.dump(), "application/json");
    if (!r || r->status != 200) return -1;
    auto items = nlohmann::json::parse(r->body)["items"];
    if (!items.contains("Save")) return -1;
    return nlohmann::json::parse(items["Save"].get<std::string>()).value("gold", -1);
}

TEST_F(ProfileSyncTest, UploadsWithRandomDelaysLandInOrderAndTheLastOneStays) {
    qb::testing::DelayProxy proxy(server_->Port(), 0.4, 7);
    GameServices& s = NewDevice("phone", proxy.Url());
    SignedInAndSettled(s);
    ASSERT_EQ(s.Profile().SyncStatus(), ProfileCloudSave::Status::SuccessSync);
    std::mt19937 random(3);
    int gold = 0;
    for (int fight = 0; fight < 15; ++fight) {
        // A fight's end saves three times in one frame.
        for (int i = 0; i < 3; ++i) {
            s.Profile().Get<Save>()->gold = ++gold;
            (void)s.Profile().SaveAllAsync();
        }
        Settle(s, int(random() % 20));
    }
    RunUntil(s, [&] { return !s.Profile().Busy(); });
    ASSERT_FALSE(s.Profile().Busy());
    EXPECT_FALSE(s.Profile().Unsent());
    EXPECT_EQ(CloudGold(*server_, s), gold);
}

TEST_F(ProfileSyncTest, AnotherDevicesNewerWriteIsNotOverwrittenUnseen) {
    GameServices& phone = NewDevice("phone");
    SignedInAndSettled(phone);
    phone.Profile().Get<Save>()->gold = 10;
    Run(phone, phone.Profile().SaveAllAsync());
    ASSERT_EQ(CloudGold(*server_, phone), 10);

    // The same account writes from elsewhere meanwhile.
    httplib::Client http("127.0.0.1", server_->Port());
    nlohmann::json body = {{"items", {{"Save", {{"gold", 99}}}}}};
    ASSERT_EQ(http.Post("/v1/cloud/save", {{"Authorization", "Bearer " + phone.Auth().AccessToken()}},
                        body.dump(), "application/json")
                  ->status,
              200);

    int updates = 0;
    auto sub = phone.Profile().OnUpdate.Subscribe([&](ProfileCloudSave&) { ++updates; });
    phone.Profile().Get<Save>()->gold = 11;
    Run(phone, phone.Profile().SaveAllAsync());
    RunUntil(phone, [&] { return updates > 0 && !phone.Profile().Busy(); });
    // Refused by the cloud, and the cloud's copy read again for the owner to decide.
    EXPECT_EQ(CloudGold(*server_, phone), 99);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(phone.Profile().Get<Save>()->gold, 99);
}

TEST_F(ProfileSyncTest, ARecordWhoseCloudCopyWasNotReadIsNotUploaded) {
    GameServices& phone = NewDevice("phone");
    SignedInAndSettled(phone);
    phone.Profile().Get<Save>()->gold = 10;
    Run(phone, phone.Profile().SaveAllAsync());
    // The next reload fails (the server is gone): nothing is known of the cloud's copy now.
    int port = server_->Port();
    server_.reset();
    Run(phone, phone.Profile().ReloadAllAsync());
    ASSERT_EQ(phone.Profile().SyncStatus(), ProfileCloudSave::Status::ErrorSync);
    server::ServerOptions options;
    options.db_path = (dir_ / "services.db").string();
    options.port = port;
    options.service.platform_key = key_;
    server_ = std::make_unique<server::BackendServer>(options);
    server_->Start();
    auto local = std::make_shared<Save>();
    local->gold = 3;
    phone.Profile().SetData(local);
    Run(phone, phone.Profile().SaveAllAsync());
    EXPECT_EQ(CloudGold(*server_, phone), 10);
    EXPECT_TRUE(phone.Profile().Unsent());
}

TEST_F(ProfileSyncTest, AShortLivedTokenIsRenewedOncePerLifetimeNotInALoop) {
    server_.reset();
    server::ServerOptions options;
    options.db_path = (dir_ / "services.db").string();
    options.service.platform_key = key_;
    options.service.access_ttl = 60;
    server_ = std::make_unique<server::BackendServer>(options);
    server_->Start();
    GameServices& s = NewDevice("phone");
    int64_t now = 1'000'000;
    s.Auth().clock = [&now] { return now; };
    SignedInAndSettled(s);
    auto renewals = [&](int frames) {
        int changes = 0;
        std::string token = s.Auth().AccessToken();
        for (int i = 0; i < frames; ++i) {
            Settle(s, 1);
            if (s.Auth().AccessToken() != token) {
                ++changes;
                token = s.Auth().AccessToken();
            }
        }
        return changes;
    };
    EXPECT_EQ(renewals(100), 0) << "a fresh token is not renewed";
    now += 30;
    EXPECT_EQ(renewals(100), 0) << "half its life left";
    now += 15;  // a quarter of its life left
    std::string before = s.Auth().AccessToken();
    RunUntil(s, [&] { return s.Auth().SecondsLeft() > 40; });
    EXPECT_NE(s.Auth().AccessToken(), before);
    EXPECT_EQ(renewals(100), 0) << "renewed once, then left alone";
    EXPECT_TRUE(s.Auth().IsAuthorized());
}

}  // namespace
}  // namespace qb::online::testing
