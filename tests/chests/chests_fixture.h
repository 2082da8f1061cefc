// Fixtures of the chest and shop tests: the shipped data, a temporary profile folder, a stored
// profile made to measure, and a game stepped until its meta scene holds the profile.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/preferences.h"
#include "game/game_app.h"
#include "meta/core/save.h"
#include "support/test_files.h"

namespace qb::test {

// A profile past the tutorial that owns the base deck's five heroes.
inline Save VeteranProfile() {
    Save s;
    s.isNewby = false;
    s.isTutorialCompleted = true;
    s.currentStepId = StepId::finish;
    s.fightCount = 10;
    s.Name = "Test Player 00001";
    int slot = 0;
    for (Heroes h : {Heroes::Tank, Heroes::Ranger, Heroes::Spearman, Heroes::Pyroman, Heroes::Healer}) {
        HeroesCollectionData e;
        e.hero = h;
        e.level = 1;
        e.inDeck = true;
        e.slotNumberInDeck = slot++;
        e.isFound = true;
        s.heroesCollection.push_back(e);
    }
    return s;
}

inline void StoreProfile(const std::filesystem::path& dir, const Save& s) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    store.SetString("Save", SaveToJson(s).dump());
    ASSERT_TRUE(store.Save());
}

// The profile as it is on disk right now (what a game killed at this moment leaves).
inline Save StoredProfile(const std::filesystem::path& dir) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    EXPECT_TRUE(store.Load());
    return SaveFromJson(nlohmann::json::parse(store.GetString("Save", "{}")));
}

inline GameAppOptions Options(const TempDir& dir, bool autoplay = false) {
    GameAppOptions o;
    o.dataDir = ShippedDataDir();
    o.profileDir = dir.path();
    o.autoplay = autoplay;
    o.autoplayFightDelay = 0.2f;
    o.autoplayResultDelay = 0.2f;
    return o;
}

template <typename Fn>
bool StepUntil(GameApp& app, Fn done, int budget = 60 * 60) {
    for (int i = 0; i < budget; ++i) {
        if (done()) return true;
        app.Step();
    }
    return done();
}

inline bool StartToMeta(GameApp& app) {
    if (!app.Start()) return false;
    return StepUntil(app,
                     [&] { return app.CurrentSceneName() == "Meta" && app.session().meta.loadFinished; });
}

}  // namespace qb::test
