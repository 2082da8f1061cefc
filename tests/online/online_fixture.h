// A real services server on loopback and game clients ("devices") talking to it, each with its
// own world, credentials file and platform account.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/log.h"
#include "engine/world.h"
#include "online/game_services.h"
#include "online/platform_account.h"
#include "server/backend_server.h"
#include "support/local_services.h"
#include "support/test_files.h"

namespace qb::online::testing {

struct Save {
    static constexpr const char* kTypeFullName = "Save";
    int gold = 0;
    std::string name;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Save, gold, name)

struct Device {
    std::unique_ptr<engine::World> world;
    std::unique_ptr<GameServices> services;
};

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        idp_ = test::StartLocalIdentityProvider(dir_.path());
        key_ = idp_->PublicKey();
        server_ = test::StartLocalServices(dir_.path(), 16, key_);
        PlatformAccountProvider::ResetForTests();
        SetPlatformAccount("");
    }

    void TearDown() override {
        devices_.clear();
        server_.reset();
        idp_.reset();
        SetDevicePlatformAccount({});
    }

    // "" means this machine has no platform games account.
    void SetPlatformAccount(const std::string& name) {
        PlatformAccountSettings s;
        if (!name.empty()) {
            s.accountName = name;
            s.secret = test::kPlatformSecret;
            s.identityProvider = idp_->BaseUrl();
        }
        SetDevicePlatformAccount(s);
    }

    // A game install; the same name is the same install (same cached credentials).
    GameServices& NewDevice(const std::string& name, std::string url = {}) {
        Device d;
        d.world = std::make_unique<engine::World>();
        GameServicesOptions o;
        o.baseUrl = url.empty() ? server_->BaseUrl() : url;
        o.credentialsFile = dir_ / (name + ".credentials.json");
        d.services = std::make_unique<GameServices>(*d.world, o);
        d.services->Profile().AddData<Save>();
        devices_.push_back(std::move(d));
        return *devices_.back().services;
    }

    engine::World& WorldOf(GameServices& s) {
        for (auto& d : devices_)
            if (d.services.get() == &s) return *d.world;
        throw std::logic_error("unknown device");
    }

    // Steps the device's world until the task is done (bounded, so a broken test fails instead of
    // hanging) and returns its result.
    template <typename T>
    T Run(GameServices& s, Task<T> task) {
        RunUntil(s, [&] { return task.Done(); });
        EXPECT_TRUE(task.Done());
        return task.Result();
    }

    void RunUntil(GameServices& s, const std::function<bool()>& done) {
        auto& world = WorldOf(s);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            world.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Frames enough for everything started by a sign-in (reload, backend login, time) to land.
    void Settle(GameServices& s, int frames = 30) {
        auto& world = WorldOf(s);
        for (int i = 0; i < frames; ++i) {
            world.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void SignedInAndSettled(GameServices& s) {
        Run(s, s.Initialization());
        RunUntil(s, [&] {
            return s.Leaderboards().IsLoggedIn() && s.Clock().currentServerTimestamp != 0 &&
                   s.Profile().SyncStatus() != ProfileCloudSave::Status::AwaitSync;
        });
    }

    test::TempDir dir_;
    std::unique_ptr<idp::IdentityProvider> idp_;
    platform_token::PublicKey key_{};  // the identity provider's public key, all the services hold
    std::unique_ptr<server::BackendServer> server_;
    std::vector<Device> devices_;
};

}  // namespace qb::online::testing
