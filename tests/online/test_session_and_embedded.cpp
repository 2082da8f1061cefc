/*
 * Tests how a signed-in session stays usable and where account data lives on disk. The device
 * tests drive a GameServices object through the fixture: a device is created, signed in and
 * settled, and then one condition is changed. The embedded-service tests start the services over a
 * data directory, point a device at their base URL, and drop the devices before those services are
 * destroyed. The last test needs no device and checks how platform account settings load from
 * files.
 */
#include "online_fixture.h"
#include "server/embedded_services.h"

namespace qb::online::testing {
namespace {

using SessionTest = OnlineTest;

TEST_F(SessionTest, AnExpiredAccessTokenIsRefreshedFromTheDeviceSessionBeforeItIsNeeded) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    std::string before = s.AccessToken();
    int64_t shift = 0;
    // The lambda captures shift by reference, so the later assignment moves this clock without
    // installing a new one. With shift at 0 it reads the plain system time.
    s.Auth().clock = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() +
               shift;
    };
    shift = 3600;  // the device thinks the token has run out
    EXPECT_FALSE(s.IsAuthorized());
    EXPECT_TRUE(s.IsSignedIn());
    // The shift stays at 3600 during the wait, so authorization has to come back under the moved
    // clock. The comparison with the old token then shows that a different token did it.
    RunUntil(s, [&] { return s.IsAuthorized(); });  // the keeper refreshes it
    EXPECT_TRUE(s.IsAuthorized());
    EXPECT_NE(s.AccessToken(), before);
}

TEST_F(SessionTest, SocialOverlayFreezesTheGameWhileItHidesIt) {
    GameServices& s = NewDevice("phone");
    Run(s, s.Initialization());
    EXPECT_EQ(s.Social().activations, 1);
    // The flag speaks of the game's window, not the overlay's: false stops game time (timeScale 0)
    // and true sets it running again at 1.
    s.Social().NotifyWindowVisibility(false);
    EXPECT_EQ(WorldOf(s).clock.timeScale, 0.0f);
    s.Social().NotifyWindowVisibility(true);
    EXPECT_EQ(WorldOf(s).clock.timeScale, 1.0f);
}

TEST_F(SessionTest, EmbeddedServicesKeepTheAccountInThePlayersDataDirectory) {
    auto data = dir_ / "player-data";
    std::string id;
    {
        auto embedded = server::StartEmbeddedServices(data, key_);
        GameServices& s = NewDevice("desktop", embedded->BaseUrl());
        SignedInAndSettled(s);
        id = s.PlayerId();
        s.Profile().Get<Save>()->gold = 31;
        Run(s, s.Profile().SaveAllAsync());
        // The devices go first, because embedded ends at the closing brace and they talk to it.
        // The reference s must not be used after this, which is why id was copied to the outer
        // scope.
        devices_.clear();
    }
    EXPECT_TRUE(std::filesystem::exists(data / "services.db"));
    auto embedded = server::StartEmbeddedServices(data, key_);  // the next start of the game
    GameServices& s = NewDevice("desktop", embedded->BaseUrl());
    SignedInAndSettled(s);
    EXPECT_EQ(s.PlayerId(), id);
    EXPECT_EQ(s.Profile().Get<Save>()->gold, 31);
    // embedded is a local and would end before the fixture's members, so the devices are dropped
    // by hand while the services still run.
    devices_.clear();
}

// The game's own services path: the platform account stand-in runs beside the in-process
// services, which hold only its public key, and a platform account whose settings name no
// identity provider connects through that one.
TEST_F(SessionTest, EmbeddedServicesTakeThePlatformAccountThroughTheStandInBesideThem) {
    auto data = dir_ / "player-data";
    auto platform = server::StartEmbeddedIdentityProvider(data);
    auto embedded = server::StartEmbeddedServices(data, platform->PublicKey());
    SetDefaultIdentityProvider(platform->BaseUrl());
    PlatformAccountSettings settings;
    settings.accountName = "gwen";
    settings.secret = test::kPlatformSecret;
    SetDevicePlatformAccount(settings);
    GameServices& s = NewDevice("desktop", embedded->BaseUrl());
    SignedInAndSettled(s);
    // No link call is made here: signing in with the platform account is enough to give a linked
    // player.
    EXPECT_TRUE(s.IsLinked());
    EXPECT_EQ(s.LinkedId().value_or(""), "gwen");
    devices_.clear();
    SetDefaultIdentityProvider("");
    // The signing key stays in the stand-in's own folder, readable by this user only.
    auto key = data / "platform-idp" / "signing.key";
    ASSERT_TRUE(std::filesystem::exists(key));
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(PlatformAccountSettings, ComeFromTheDataDirectoryWithTheSecretInItsOwnFile) {
    auto dir =
        std::filesystem::temp_directory_path() / ("qb_platform_settings_" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart, and this clears what an earlier process with the
    // same id may have left.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_FALSE(PlatformAccountSettings::Load(dir, &error).Configured());  // nothing set up: anonymous

    // The temporary stream closes at the end of the statement, so the file is complete before Load
    // opens it.
    std::ofstream(dir / "platform_account.json") << R"({"account": "frank"})";
    EXPECT_FALSE(PlatformAccountSettings::Load(dir, &error).Configured());
    EXPECT_NE(error.find("secret_file"), std::string::npos);

    // The first start makes the device's secret; later starts read the same one.
    std::ofstream(dir / "platform_account.json")
        << R"({"account": "frank", "secret_file": "platform.secret", "identity_provider": "http://127.0.0.1:1"})";
    auto s = PlatformAccountSettings::Load(dir, &error);
    ASSERT_TRUE(s.Configured()) << error;
    EXPECT_EQ(s.accountName, "frank");
    EXPECT_EQ(s.identityProvider, "http://127.0.0.1:1");
    EXPECT_GE(s.secret.size(), 32u);
    EXPECT_EQ(std::filesystem::status(dir / "platform.secret").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // An equal secret on the second load shows it was read back from the file, not generated
    // again.
    EXPECT_EQ(PlatformAccountSettings::Load(dir, &error).secret, s.secret);

    // Opening the stream truncates the stored secret. The five characters left are rejected and
    // not silently replaced by a new secret.
    std::ofstream(dir / "platform.secret") << "short\n";
    EXPECT_FALSE(PlatformAccountSettings::Load(dir, &error).Configured());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb::online::testing
