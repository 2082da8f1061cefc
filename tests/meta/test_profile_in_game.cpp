// The profile's saving as the player meets it in the running game: a failed save is told once
// on the meta screen and cleared by the next one that works, an idle meta screen writes
// nothing, and a hidden window stops the battle's clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "battle/battle_scene.h"
#include "game/game_app.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// A player past the first fights, so the game stays on the meta screen.
void StoreReturningPlayer(const test::TempDir& dir) {
    Save s;
    s.isNewby = false;
    s.isTutorialCompleted = true;
    s.fightCount = 3;
    s.currency_soft_core = 700;
    engine::PreferencesStore store(dir / kPreferencesFileName);
    store.SetString("Save", SaveToJson(s).dump());
    ASSERT_TRUE(store.Save());
}

struct Game {
    explicit Game(const test::TempDir& dir) {
        StoreReturningPlayer(dir);
        GameAppOptions o;
        o.dataDir = test::ShippedDataDir();
        o.profileDir = dir.path();
        o.skipTutorial = true;
        app = std::make_unique<GameApp>(o);
        EXPECT_TRUE(app->Start());
        Run([&] { return app->CurrentSceneName() == "Meta" && app->session().meta.loadFinished; }, 600);
    }
    // Frames of 1/60 s; the meta scene saves once a second.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app->Step();
    }
    template <typename Fn>
    bool Run(Fn done, int budget) {
        for (int i = 0; i < budget && !done(); ++i) app->Step();
        return done();
    }
    int Popups(const std::string& title) const {
        int n = 0;
        for (const auto& r : app->session().popups.requests) n += r.title == title;
        return n;
    }
    void AddGold(float amount) {
        app->session().resources.AddCurrency(CurrencyType::currency_soft_core, amount, "test");
    }
    std::unique_ptr<GameApp> app;
};

float StoredGold(const test::TempDir& dir) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    EXPECT_TRUE(store.Load());
    return SaveFromJson(nlohmann::json::parse(store.GetString("Save"))).currency_soft_core;
}

TEST(ProfileInGame, AFailedSaveIsToldOnceAndClearedByTheNextSaveThatWorks) {
    test::TempDir dir;
    Game g(dir);
    ASSERT_TRUE(g.app->session().meta.loadFinished);
    // The disk refuses: the save's temporary file cannot be made.
    std::filesystem::create_directories(dir / "preferences.json.tmp");
    g.AddGold(50);
    g.Frames(90);
    EXPECT_TRUE(g.app->session().saveManager.lastSaveFailed());
    EXPECT_EQ(g.Popups(MetaGameManager::kSaveFailedTitle), 1);
    auto& popups = g.app->session().popups.requests;
    EXPECT_THAT(popups.back().text, ::testing::StartsWith("Your progress could not be saved"));
    // Every second tries again; the player is not told again and again.
    g.Frames(600);
    EXPECT_EQ(g.Popups(MetaGameManager::kSaveFailedTitle), 1);
    EXPECT_EQ(StoredGold(dir), 700);

    std::filesystem::remove(dir / "preferences.json.tmp");
    g.Frames(90);
    EXPECT_FALSE(g.app->session().saveManager.lastSaveFailed());
    EXPECT_EQ(g.Popups("Progress saved"), 1);
    EXPECT_EQ(StoredGold(dir), 750);
}

TEST(ProfileInGame, AnIdleMetaScreenWritesNothingAndAChangeIsWrittenWithinASecond) {
    test::TempDir dir;
    Game g(dir);
    g.Frames(120);
    int writes = 0;
    g.app->session().saveManager.store()->saveHook = [&](const char* stage) {
        writes += std::string(stage) == "renamed";
    };
    g.Frames(600);
    EXPECT_EQ(writes, 0);
    g.AddGold(5);
    g.Frames(65);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(StoredGold(dir), 705);
}

TEST(ProfileInGame, AHiddenWindowStopsTheBattlesClockAndShowingItGoesOnAtItsPace) {
    test::TempDir dir;
    Game g(dir);
    g.app->StartFight();
    ASSERT_TRUE(g.Run([&] { return g.app->CurrentSceneName() == "Game"; }, 600));
    g.Frames(30);
    auto& clock = g.app->CurrentWorld().clock;
    double before = clock.time;
    g.app->SetWindowShown(false);
    g.Frames(120);
    EXPECT_EQ(clock.time, before) << "no game time passes while hidden";
    g.app->SetWindowShown(true);
    g.Frames(60);
    EXPECT_NEAR(clock.time - before, 1.0, 0.05);
    // A clock stopped by the game (the result screen) stays stopped when the window comes back.
    clock.timeScale = 0;
    g.app->SetWindowShown(false);
    g.app->SetWindowShown(true);
    EXPECT_EQ(clock.timeScale, 0);
}

}  // namespace
}  // namespace qb
