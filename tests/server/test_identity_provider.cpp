// The platform account stand-in: it alone holds the signing key, the services verify with the
// public key, and an account opens only with the secret it was made with.
#include <sys/stat.h>

#include "server/idp/identity_provider.h"
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

constexpr const char* kSecret = "device-secret-of-erin-0001";

class IdentityProviderTest : public ServerTest {
protected:
    void SetUp() override {
        idp::IdentityProviderOptions o;
        o.dir = dir_ / "idp";
        o.clock = [this] { return now_.load(); };
        o.rate_per_address = 0;
        provider_ = std::make_unique<idp::IdentityProvider>(o);
        provider_->Start();
        ServerTest::SetUp();
    }
    ServerOptions Options() override {
        ServerOptions options = ServerTest::Options();
        options.service.platform_key = provider_->PublicKey();
        return options;
    }
    Reply Token(const json& body) { return JsonClient(PortOf(provider_->BaseUrl())).Post("/v1/token", body); }
    static int PortOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

    std::unique_ptr<idp::IdentityProvider> provider_;
};

TEST_F(IdentityProviderTest, ItsTokensSignInAndNothingElseSignsForIt) {
    auto token = Token({{"account", "erin"}, {"secret", kSecret}});
    ASSERT_EQ(token.status, 200) << token.body.dump();
    auto signed_in =
        api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", token.body["id_token"]}});
    ASSERT_EQ(signed_in.status, 200) << signed_in.body.dump();
    auto info = api_->Get("/v1/account", signed_in.body["access_token"].get<std::string>());
    EXPECT_EQ(info.body["identities"][0]["user_id"], "erin");

    // The same account from another device, with its secret: the same game account.
    auto again = Token({{"account", "erin"}, {"secret", kSecret}});
    ASSERT_EQ(again.status, 200);
    EXPECT_NE(again.body["id_token"], token.body["id_token"]);
    EXPECT_EQ(api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", again.body["id_token"]}})
                  .body["player_id"],
              signed_in.body["player_id"]);

    // Without the secret nobody gets a token for erin; a name that is not plain text is no account.
    EXPECT_EQ(Token({{"account", "erin"}, {"secret", "someone-elses-guess-000"}}).status, 401);
    EXPECT_EQ(Token({{"account", std::string("erin\0x", 6)}, {"secret", kSecret}}).status, 400);
    EXPECT_EQ(Token({{"account", "erin"}}).status, 400);
    EXPECT_EQ(Token({{"account", "frank"}, {"secret", "short"}}).status, 400);

    // What the services hold, the public key, cannot sign: a token signed with any key but the
    // provider's is refused (the old shared key let anyone who had it sign in as anyone).
    idp::SecretKey forger{};
    platform_token::PublicKey forger_public{};
    crypto_sign_keypair(forger_public.data(), forger.data());
    std::string forged =
        idp::SignIdToken(forger, {"google", "erin", "erin", now_, now_ + 60, idp::NewTokenId()});
    auto refused = api_->Post("/v1/auth/platform", {{"provider", "google"}, {"id_token", forged}});
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body["code"], "invalid_id_token");
}

TEST_F(IdentityProviderTest, TheSigningKeyStaysInItsFolderAndSurvivesARestart) {
    auto key = dir_ / "idp" / "signing.key";
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir_ / "idp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto published = JsonClient(PortOf(provider_->BaseUrl())).Get("/v1/keys");
    EXPECT_EQ(published.body["public_key"], platform_token::KeyHex(provider_->PublicKey()));
    EXPECT_EQ(published.body.dump().find("secret"), std::string::npos);

    ASSERT_EQ(Token({{"account", "erin"}, {"secret", kSecret}}).status, 200);
    auto before = provider_->PublicKey();
    provider_.reset();
    idp::IdentityProviderOptions o;
    o.dir = dir_ / "idp";
    o.rate_per_address = 0;
    provider_ = std::make_unique<idp::IdentityProvider>(o);
    provider_->Start();
    EXPECT_EQ(provider_->PublicKey(), before);
    // The account is still erin's: a new secret does not take it over.
    EXPECT_EQ(Token({{"account", "erin"}, {"secret", "a-new-device-claims-it-0"}}).status, 401);
    EXPECT_EQ(Token({{"account", "erin"}, {"secret", kSecret}}).status, 200);
}

}  // namespace
}  // namespace qb::server::testing
