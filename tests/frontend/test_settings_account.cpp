// The settings popup's account controls against a real services server on loopback, driven by
// taps: a profile connected to the platform games account is disconnected and connected again
// and stays the same account with the same progress, and a second install with the same
// platform identity signs in to that account and gets the progress.
#include <gtest/gtest.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "engine/preferences.h"
#include "frontend/game_view.h"
#include "game/game_app.h"
#include "game/online_services.h"
#include "online/auth_provider.h"
#include "online/platform_account.h"
#include "server/backend_server.h"
#include "support/local_services.h"

namespace fs = std::filesystem;

namespace {

using Screen = frontend::GameView::Screen;

// One install of the game: its profile folder, the loop, the services and the screen.
struct Install {
    std::unique_ptr<qb::GameApp> app;
    std::unique_ptr<qb::OnlineServices> online;
    qb::online::Task<void> signIn;
    std::unique_ptr<frontend::GameView> view;

    Install(const fs::path& dir, const std::string& url) {
        qb::GameAppOptions o;
        o.dataDir = fs::path(QB_TEST_SOURCE_DIR) / "data";
        o.profileDir = dir;
        o.skipTutorial = true;
        app = std::make_unique<qb::GameApp>(o);
        online = qb::ConnectServices(*app, url, dir);
        EXPECT_TRUE(app->Start());
        signIn = qb::SignIn(*online->services, std::make_shared<bool>(false));
        view = std::make_unique<frontend::GameView>(*app, 540, 960);
    }
    ~Install() {
        view.reset();
        qb::DisconnectServices(*online);
        app.reset();
        online.reset();
    }
    void Frame() {
        app->Step();
        view->AfterStep(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until `done`, bounded in real time so that a slow machine only waits longer.
    bool Until(const std::function<bool()>& done, double seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
        }
        return true;
    }
    bool Ready() {
        auto& s = *online->services;
        return view->screen() == Screen::Meta && app->session().meta.loadFinished && s.IsSignedIn() &&
               s.Profile().SyncStatus() == qb::online::ProfileCloudSave::Status::SuccessSync;
    }
    // A tap as a finger makes it. A machine under load may see a check of the connection fail for
    // a moment, and its popup covers everything until the next check: the tap waits until the
    // element is what a finger there reaches.
    void Tap(engine::ui::Element* e) {
        ASSERT_TRUE(e && e->ActiveInHierarchy()) << (e ? e->name : "none");
        ASSERT_TRUE(Until([&] { return OnTop(e).find(e->name) != std::string::npos; }))
            << "on top: " << OnTop(e);
        const auto c = e->rect().Center();
        view->PointerDown(c.x, c.y, 0);
        Frame();
        view->PointerUp(c.x, c.y, 0);
        Frame();
    }
    frontend::SettingsPopupView& settings() { return view->meta().settings(); }
    // The element a tap on `e` reaches.
    std::string OnTop(engine::ui::Element* e) {
        auto* hit = view->meta().canvas().Raycast(e->rect().Center());
        std::string path;
        for (auto* p = hit; p; p = p->parent()) path = p->name + (path.empty() ? "" : "/" + path);
        return path.empty() ? "nothing" : path;
    }
    // What a failed wait reports.
    std::string State() {
        auto& s = *online->services;
        auto& popup = settings();
        return "screen " + std::to_string(int(view->screen())) + ", loaded " +
               std::to_string(app->session().meta.loadFinished) + ", signed in " +
               std::to_string(s.IsSignedIn()) + ", linked " + std::to_string(s.IsLinked()) + ", sync " +
               std::to_string(int(s.Profile().SyncStatus())) + ", fights " +
               std::to_string(app->session().meta.fightCount) + ", player " + s.PlayerId() + ", busy " +
               std::to_string(popup.account.Busy()) + ", note '" + popup.accountNote->text + "'";
    }
};

class SettingsAccount : public ::testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<qb::idp::IdentityProvider> platform;
    std::unique_ptr<qb::server::BackendServer> server;

    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        dir = fs::temp_directory_path() / ("qb_settings_account_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        // The platform's identity provider signs the tokens; the services hold its public key only.
        platform = qb::test::StartLocalIdentityProvider(dir);
        server = qb::test::StartLocalServices(dir, 4, platform->PublicKey());
        qb::online::PlatformAccountProvider::ResetForTests();
        qb::online::PlatformAccountSettings s;
        s.accountName = "erin";
        s.secret = qb::test::kPlatformSecret;
        s.identityProvider = platform->BaseUrl();
        qb::online::SetDevicePlatformAccount(s);
    }
    void TearDown() override {
        server.reset();
        platform.reset();
        qb::online::SetDevicePlatformAccount({});
        fs::remove_all(dir);
    }
    // A profile folder holding a profile past the tutorial with `fights` fights.
    fs::path Profile(const std::string& name, int fights) {
        fs::path p = dir / name;
        fs::create_directories(p);
        if (fights > 0) {
            qb::Save s;
            s.isNewby = false;
            s.isTutorialCompleted = true;
            s.fightCount = fights;
            engine::PreferencesStore store(p / qb::kPreferencesFileName);
            store.SetString("Save", qb::SaveToJson(s).dump());
            EXPECT_TRUE(store.Save());
        }
        return p;
    }
};

TEST_F(SettingsAccount, DisconnectAndConnectKeepTheAccountAndASecondInstallGetsTheProgress) {
    std::string account;
    {
        Install a(Profile("first", 9), server->BaseUrl());
        ASSERT_TRUE(a.Until([&] { return a.Ready(); })) << a.State();
        auto& services = *a.online->services;
        account = services.PlayerId();
        ASSERT_TRUE(services.IsLinked()) << "a new install signs in with the platform account";
        EXPECT_EQ(a.app->session().saveManager.CurrentName(), "erin");

        a.Tap(a.view->meta().fightScreen()->settingsButton);
        auto& popup = a.settings();
        ASSERT_TRUE(popup.IsOpen());
        EXPECT_EQ(popup.nameText->text, "erin");
        EXPECT_FALSE(popup.connectButton->ActiveInHierarchy());

        a.Tap(popup.disconnectButton);
        EXPECT_TRUE(popup.awaitingPopup->ActiveInHierarchy());
        ASSERT_TRUE(a.Until([&] { return !popup.account.Busy() && !popup.awaitingPopup->activeSelf(); }))
            << a.State();
        EXPECT_EQ(services.PlayerId(), account);
        EXPECT_FALSE(services.IsLinked()) << a.State();
        EXPECT_TRUE(popup.connectButton->ActiveInHierarchy());
        EXPECT_NE(popup.nameText->text, "erin") << "the profile's own name again";
        EXPECT_EQ(a.app->session().meta.fightCount, 9);

        a.Tap(popup.connectButton);
        ASSERT_TRUE(a.Until([&] { return !popup.account.Busy() && !popup.awaitingPopup->activeSelf(); }))
            << a.State();
        EXPECT_EQ(services.PlayerId(), account);
        EXPECT_TRUE(services.IsLinked()) << a.State();
        EXPECT_TRUE(popup.disconnectButton->ActiveInHierarchy());
        EXPECT_EQ(popup.account.message(), "");
        EXPECT_EQ(a.app->session().meta.fightCount, 9);
        a.Tap(popup.closeButton);
        EXPECT_FALSE(popup.IsOpen()) << "on top: " << a.OnTop(popup.closeButton) << "; " << a.State();
        // The profile is in the cloud before this install goes.
        ASSERT_TRUE(a.Until([&] { return !a.online->cloud->Busy() && !a.online->cloud->Unsent(); }))
            << a.State();
    }
    // Another machine, the same platform identity, nothing on it yet.
    qb::online::PlatformAccountProvider::ResetForTests();
    Install b(Profile("second", 0), server->BaseUrl());
    ASSERT_TRUE(b.Until([&] { return b.Ready() && b.app->session().meta.fightCount == 9; })) << b.State();
    EXPECT_EQ(b.online->services->PlayerId(), account);
}

}  // namespace
