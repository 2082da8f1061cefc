// The whole loop, headless: the entry scene, the meta start, new profiles, battles and their
// write-back, and the loading screen between scenes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "battle/battle_scene.h"
#include "battle/game_manager.h"
#include "engine/log.h"
#include "game/game_app.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// Reads the shipped data but keeps the profile in the test's own directory, so tests share no
// saves. Each test declares the directory before the app, so it outlives the app.
GameAppOptions Options(const test::TempDir& dir, bool autoplay = false) {
    GameAppOptions o;
    o.dataDir = test::ShippedDataDir();
    o.profileDir = dir.path();
    o.autoplay = autoplay;
    o.skipTutorial = true;
    return o;
}

// Steps until the condition holds; false if it does not within the frame budget.
template <typename Fn>
bool StepUntil(GameApp& app, Fn done, int budget = 60 * 60 * 20) {
    // The condition is tested before each step, so one that already holds costs no frame. The
    // default budget is 72000 steps, twenty minutes at 60 frames a second, which leaves room for
    // whole battles.
    for (int i = 0; i < budget; ++i) {
        if (done()) return true;
        app.Step();
    }
    // One more look, because the last step may be the one that fulfilled the condition.
    return done();
}

// Opens the preferences file anew, so the tests see what was really written and not what the
// session holds in memory. It uses EXPECT because the fatal ASSERT macros need a function that
// returns void.
nlohmann::ordered_json StoredSave(const test::TempDir& dir) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    EXPECT_TRUE(store.Load());
    return nlohmann::ordered_json::parse(store.GetString("Save", "{}"));
}

// The ordered JSON type keeps insertion order, so comparing two key lists also compares the order
// in which the fields are written.
std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    return keys;
}

TEST(GameLoop, NewProfileGoesFromTheFirstSceneStraightIntoTheFirstBattle) {
    test::TempDir dir;
    GameApp app(Options(dir));
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.CurrentSceneName(), "FirstLoading");
    ASSERT_TRUE(StepUntil(app, [&] { return app.CurrentSceneName() == "Meta"; }));
    // The scene's name changes before the meta start has finished. Session values are checked only
    // after loadFinished, since the stored profile and the defaults are applied during that load.
    ASSERT_TRUE(StepUntil(app, [&] { return app.session().meta.loadFinished; }));
    EXPECT_EQ(app.session().commonData.previousSceneId, SceneId::FirstLoading);
    EXPECT_EQ(app.session().commonData.currentSceneId, SceneId::Meta);

    const Save& save = *app.session().saveManager.save;
    EXPECT_FALSE(save.isNewby);
    EXPECT_EQ(save.currency_soft_core, app.metaData().metaGameOptions.startCurrencySoftCore);
    // A new profile's first parameter is not the bare value from the scene options: the default
    // building level is added on top.
    EXPECT_EQ(app.session().meta.paramsValues[0].value,
              app.metaData().sceneOptions.paramsValues[0].value +
                  app.metaData().sceneOptions.defaultBuildingsLevel);
    EXPECT_THAT(save.Name, ::testing::MatchesRegex("[A-Za-z]+ [A-Za-z]+ [0-9]{5}"));
    EXPECT_EQ(StoredSave(dir)["isNewby"], false);
    // No fight button was pressed: a new profile goes to the battle by itself.
    ASSERT_TRUE(StepUntil(
        app, [&] { return app.CurrentSceneName() == "Game"; }, 300));
    EXPECT_EQ(app.session().meta.heroesForCore.size(), 5u);
}

TEST(GameLoop, TwoFightsWriteBackFightsRatingAndGold) {
    test::TempDir dir;
    // The fights' gold alone: the village's bot would spend some on houses.
    GameAppOptions options = Options(dir, true);
    options.autoplayVillage = false;
    GameApp app(options);
    ASSERT_TRUE(app.Start());
    const auto& income = app.metaData().metaGameOptions.incomeGoldFromBattle;
    float gold = app.metaData().metaGameOptions.startCurrencySoftCore;
    std::vector<Result> results;
    RatingManager expected;  // the same rules, applied to the results as they come
    expected.ratingOptions = app.metaData().ratingOptions;
    for (int fight = 1; fight <= 2; ++fight) {
        ASSERT_TRUE(StepUntil(app, [&] { return app.Battle() && app.Battle()->game->match().Outcome(); }))
            << fight;
        // The result is copied out, because the battle goes away with its scene and the results
        // are needed after the loop.
        Result r = *app.Battle()->game->match().Outcome();
        results.push_back(r);
        // The income table is ordered loss, win, draw, so a win reads index 1, a loss index 0 and
        // a draw index 2.
        gold += float(income[r == Result::win ? 1 : r == Result::lose ? 0 : 2]);
        // A draw leaves the rating alone. The delta is asked for before it is added, so the second
        // fight is worked out from the rating the first one left.
        if (r != Result::draw) expected.Rating += expected.GetRatingDeltaByResult(r == Result::win);
        ASSERT_TRUE(StepUntil(app, [&] { return app.CurrentSceneName() == "Meta"; })) << fight;
        ASSERT_TRUE(StepUntil(app, [&] { return app.session().meta.loadFinished; })) << fight;
        EXPECT_EQ(app.session().commonData.previousSceneId, SceneId::Core);
    }

    auto stored = StoredSave(dir);
    // Between the fights the autoplay claimed the road's rewards the first one reached, gold
    // among them.
    for (const auto& item : expected.ratingOptions.trophyRoad)
        if (item.rating <= stored["lastClaimedRating"].get<int>() &&
            item.resourceType == ResourceType::currency && item.type == int(CurrencyType::currency_soft_core))
            gold += float(item.amount);
    // A default Save is the yardstick: the written profile must have the same top-level fields in
    // the same order, with none added or lost.
    EXPECT_EQ(Keys(stored), Keys(SaveToJson(Save{})));
    EXPECT_EQ(stored["isNewby"], false);
    EXPECT_EQ(stored["isTutorialCompleted"], true);
    EXPECT_EQ(stored["fightCount"], 2);
    EXPECT_EQ(stored["rating"], expected.Rating);
    EXPECT_FLOAT_EQ(stored["currency_soft_core"].get<float>(), gold);
    EXPECT_EQ(stored["lastGameIsWin"], results.back() == Result::win);
    // The next load restored what the battles wrote.
    EXPECT_EQ(app.session().meta.fightCount, 2);
    // These read the live session after the second return to the meta screen, so they cover the
    // way back from disk as well as the writing.
    EXPECT_EQ(app.session().rating.Rating, expected.Rating);
    EXPECT_FLOAT_EQ(app.session().resources.Get(CurrencyType::currency_soft_core), gold);
}

TEST(GameLoop, LoadingScreenFakesHalfTheBarOnRealTimeEvenWhenTheClockStands) {
    test::TempDir dir;
    GameApp app(Options(dir));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(StepUntil(app, [&] { return app.CurrentSceneName() == "Game"; }));
    // With a time scale of 0 the game clock adds nothing per frame. A loading bar driven by that
    // clock would never fill, and the scene would never change.
    app.CurrentWorld().clock.timeScale = 0;  // as the result screen leaves it
    app.LeaveBattle();
    int frames = 0;
    // -1 means not seen yet, which no real bar value can be mistaken for.
    float barAtRealLoad = -1, lastBar = -1;
    // The cap of 1000 frames turns a load that hangs into failed checks below instead of an
    // endless test.
    while (app.CurrentSceneName() == "Game" && frames < 1000) {
        app.Step();
        ++frames;
        auto bar = app.LoadingBar();
        if (!bar) continue;
        // Keeps the bar only from the first frame that shows one while LoadDone() is false. Later
        // frames must not overwrite it, since the check is about where the real load begins.
        if (!app.LoadDone() && barAtRealLoad < 0) barAtRealLoad = *bar;
        lastBar = *bar;
    }
    EXPECT_EQ(app.CurrentSceneName(), "Meta");
    // 1.5 s at 60 frames a second, then a couple of frames of real load.
    EXPECT_GE(frames, 90);
    EXPECT_LE(frames, 96);
    EXPECT_NEAR(barAtRealLoad, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(lastBar, 1.0f);
    // The tutorial is finished, so the loaded scene restarts the stopped clock.
    EXPECT_EQ(app.CurrentWorld().clock.timeScale, 1);
}

TEST(GameLoop, BrokenStoredProfileIsKeptAsideAndTheMetaStartCompletes) {
    test::TempDir dir;
    {
        engine::PreferencesStore store(dir / kPreferencesFileName);
        // The closing brace is left out on purpose, so the text cannot be parsed as JSON.
        store.SetString("Save", "{\"isNewby\": false, \"fightCount\": 3");
        ASSERT_TRUE(store.Save());
    }
    // Created before the app, so that messages from the very start are captured too.
    engine::log::Capture log;
    GameApp app(Options(dir));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(StepUntil(app, [&] { return app.session().meta.loadFinished; }));
    EXPECT_TRUE(log.Contains("Meta start complete"));
    EXPECT_TRUE(log.Contains("kept it aside"));
    const auto& aside = app.session().saveManager.keptAside();
    ASSERT_EQ(aside.size(), 1u);
    // The kept text must match to the character, so that a damaged profile can still be recovered
    // by hand. Meanwhile a fresh profile takes its place under the usual key.
    EXPECT_EQ(test::ReadText(aside[0]), "{\"isNewby\": false, \"fightCount\": 3");
    EXPECT_EQ(StoredSave(dir)["isNewby"], false);  // a new profile, saved
}

TEST(GameLoop, LeavingABattleIsSavedAsALossAndTheFightIndexStaysAtTheFirstDeck) {
    test::TempDir dir;
    Save stored;
    stored.isNewby = false;
    stored.isTutorialCompleted = true;
    stored.fightCount = 352;
    stored.loseStreak = 4;
    stored.predifinedFightIndex = -22;  // written by an older game that let it fall on every loss
    {
        engine::PreferencesStore store(dir / kPreferencesFileName);
        store.SetString("Save", SaveToJson(stored).dump());
        ASSERT_TRUE(store.Save());
    }
    GameApp app(Options(dir));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(StepUntil(app, [&] { return app.session().meta.loadFinished; }));
    // Loading lifts the stored -22 to 0, the first predefined fight, before any battle can use it.
    EXPECT_EQ(app.session().commonData.predifinedFightIndex, 0);

    app.StartFight();
    ASSERT_TRUE(StepUntil(
        app, [&] { return app.Battle() && app.Battle()->game; }, 600));
    // One step lets the battle run a frame. The check after it proves that the loss comes from
    // leaving and not from the fight itself.
    app.Step();
    ASSERT_FALSE(app.Battle()->game->match().Outcome());
    app.LeaveBattle();
    // No step is taken after LeaveBattle(), so the outcome and the save must both be complete when
    // the call returns.
    ASSERT_TRUE(app.Battle()->game->match().Outcome());
    EXPECT_EQ(*app.Battle()->game->match().Outcome(), Result::lose);
    // Saved before the scene even changes: closing the game now loses nothing.
    auto saved = StoredSave(dir);
    EXPECT_EQ(saved["fightCount"], 353);
    EXPECT_EQ(saved["loseStreak"], 5);
    // A loss lowers this index by one, but from 0 it stays at 0 instead of going to -1.
    EXPECT_EQ(saved["predifinedFightIndex"], 0);
    ASSERT_TRUE(StepUntil(
        app, [&] { return app.CurrentSceneName() == "Meta" && app.session().meta.loadFinished; }, 600));
    EXPECT_EQ(app.session().meta.fightCount, 353);
}

TEST(GameLoop, DevelopmentKeysActOnlyInDevelopmentMode) {
    // Both modes run the same script on a fresh profile, and each check expects the effect of the
    // key only when dev is true.
    for (bool dev : {false, true}) {
        test::TempDir dir;
        GameAppOptions o = Options(dir);
        o.keyboard = dev;
        GameApp app(o);
        ASSERT_TRUE(app.Start());
        // A new profile goes into its first battle; W wins it at once for a developer.
        ASSERT_TRUE(StepUntil(app, [&] { return app.Battle() && app.Battle()->game; }));
        app.Step();
        app.CurrentWorld().input.Press(engine::Key::W);
        // Five frames are far too few for a fight to end by itself, so an outcome here can only
        // come from the key.
        for (int i = 0; i < 5; ++i) app.Step();
        EXPECT_EQ(app.Battle()->game->match().Outcome().has_value(), dev) << dev;
        // In normal mode this ends the running fight as a loss; in development mode the fight is
        // already won. Either way the app returns to the meta screen.
        app.LeaveBattle();
        ASSERT_TRUE(StepUntil(
            app, [&] { return app.CurrentSceneName() == "Meta" && app.session().meta.loadFinished; }, 600));
        // G: a million gold on the meta screen.
        const float gold = app.session().resources.Get(CurrencyType::currency_soft_core);
        // CurrentWorld() is asked again after the scene change, so the press reaches the meta
        // screen's input and not that of the battle left behind.
        app.CurrentWorld().input.Press(engine::Key::G);
        app.Step();
        app.Step();
        EXPECT_EQ(app.session().resources.Get(CurrencyType::currency_soft_core) - gold,
                  dev ? 1000000.0f : 0.0f)
            << dev;
    }
}

// A village whose rebuild never finishes by itself: StartRebuild does nothing, so Rebuilt() stays
// false until the test sets the flag. Houses() is empty all along, which makes a save that reads
// it too early visible as a lost house.
class FakeVillage : public IVillage {
public:
    bool rebuilt = false;
    std::vector<BuildingSaveData> houses;
    bool Rebuilt() const override { return rebuilt; }
    std::vector<BuildingSaveData> Houses() const override { return houses; }
    BuildingForClaim WaitingHouse() const override { return {}; }
    void StartRebuild(const std::vector<BuildingSaveData>&, const BuildingForClaim&, int64_t) override {}
    void SetBoughtHouse(Faction) override {}
};

TEST(GameLoop, SavesBeforeTheVillageRebuiltKeepTheStoredHouses) {
    test::TempDir dir;
    Save stored;
    stored.isNewby = false;
    stored.isTutorialCompleted = true;
    stored.buildingsData = {{BuildingType::House_Level_2, Faction::Red, {1, 1}, {2, 2}, 2, 3}};
    {
        engine::PreferencesStore store(dir / kPreferencesFileName);
        store.SetString("Save", SaveToJson(stored).dump());
        ASSERT_TRUE(store.Save());
    }
    // Both passes use the same directory, so the second one also depends on the first having left
    // the stored house in place.
    for (bool withVillage : {false, true}) {
        GameApp app(Options(dir));
        FakeVillage village;
        // The board is attached before Start(), so the meta load already finds a village that is
        // not rebuilt.
        if (withVillage) app.session().meta.board = &village;
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(StepUntil(app, [&] { return app.session().meta.loadFinished; }));
        app.session().meta.SaveData();
        EXPECT_EQ(StoredSave(dir)["buildingsData"].size(), 1u) << withVillage;
        if (withVillage) {
            // Once the village reports itself rebuilt, its own list counts even when empty, and
            // the stored house is replaced by none.
            village.rebuilt = true;
            app.session().meta.SaveData();
            EXPECT_EQ(StoredSave(dir)["buildingsData"].size(), 0u);
        }
    }
}

}  // namespace
}  // namespace qb
