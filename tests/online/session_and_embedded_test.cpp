/*
 * Checks what outlives a moment or a run: a session whose token has run out, a game paused behind
 * an overlay, an account kept in a data directory between starts, and platform settings read from
 * disk. The first three go through the fixture's devices, while the last calls the settings and
 * token code directly. No test waits for real time to pass: the device's clock is replaced, or
 * moments are handed in as numbers.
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
    // The clock holds shift by reference, so changing the variable later moves the device's time.
    s.Auth().clock = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() +
               shift;
    };
    shift = 3600;  // the device thinks the token has run out
    // Only the access token is gone. The session remains, and a new token is obtained from it.
    EXPECT_FALSE(s.IsAuthorized());
    EXPECT_TRUE(s.IsSignedIn());
    RunUntil(s, [&] { return s.IsAuthorized(); });  // the keeper refreshes it
    EXPECT_TRUE(s.IsAuthorized());
    EXPECT_NE(s.AccessToken(), before);
}

TEST_F(SessionTest, SocialOverlayFreezesTheGameWhileItHidesIt) {
    GameServices& s = NewDevice("phone");
    Run(s, s.Initialization());
    EXPECT_EQ(s.Social().activations, 1);
    s.Social().NotifyWindowVisibility(false);
    // The scale changes inside the call, with no world step needed.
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
        // The client is destroyed before the service it talks to, which ends with this block.
        devices_.clear();
    }
    EXPECT_TRUE(std::filesystem::exists(data / "services.db"));
    auto embedded = server::StartEmbeddedServices(data, key_);  // the next start of the game
    // The same device name finds the cached credentials again, and the same data directory holds
    // the account they belong to.
    GameServices& s = NewDevice("desktop", embedded->BaseUrl());
    SignedInAndSettled(s);
    EXPECT_EQ(s.PlayerId(), id);
    EXPECT_EQ(s.Profile().Get<Save>()->gold, 31);
    // devices_ belongs to the fixture and would otherwise outlive the local service.
    devices_.clear();
}

TEST(PlatformAccountSettings, ComeFromTheDataDirectoryWithTheKeyInItsOwnFile) {
    auto dir =
        std::filesystem::temp_directory_path() / ("qb_platform_settings_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_FALSE(PlatformAccountSettings::Load(dir, &error).Configured());  // nothing set up: anonymous

    std::ofstream(dir / "platform_account.json") << R"({"account": "frank", "key_file": "platform.key"})";
    // The account is named but its key file doesn't exist yet, so the settings stay unconfigured
    // and the error names the file.
    EXPECT_FALSE(PlatformAccountSettings::Load(dir, &error).Configured());
    EXPECT_NE(error.find("platform.key"), std::string::npos);

    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Load reads it. The newline at its end is accepted.
    std::ofstream(dir / "platform.key") << std::string(64, 'a') << "\n";
    auto s = PlatformAccountSettings::Load(dir, &error);
    EXPECT_TRUE(s.Configured());
    EXPECT_EQ(s.accountName, "frank");
    PlatformAccount account(s);
    std::string verifyError;
    auto token = account.Authenticate(1'700'000'000);
    ASSERT_TRUE(token);
    auto claims = platform_token::Verify(*s.key, *token, 1'700'000'010, verifyError);
    ASSERT_TRUE(claims) << verifyError;
    EXPECT_EQ(claims->subject, "frank");
    // The token verified 10 seconds after its issue is refused after 601.
    EXPECT_FALSE(platform_token::Verify(*s.key, *token, 1'700'000'000 + 601, verifyError));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb::online::testing
