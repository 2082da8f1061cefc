// The village inside the game: its rebuild at the meta load, saves made while it waits for the
// server's clock, silver earned while the game was closed, and the autoplay tending it.
#include <ctime>
#include <map>

#include <gtest/gtest.h>

#include "analytics/analytics.h"
#include "engine/preferences.h"
#include "engine/world.h"
#include "game/game_app.h"
#include "meta/village/village_scene.h"
#include "meta_fixture.h"

namespace qb {
namespace {

GameAppOptions VillageOptions(const test::TempDir& dir, bool autoplay = false) {
    GameAppOptions o;
    o.dataDir = test::ShippedDataDir();
    o.profileDir = dir.path();
    o.autoplay = autoplay;
    o.skipTutorial = true;
    o.autoplayFightDelay = 0;
    return o;
}

template <typename Fn>
bool StepUntil(GameApp& app, Fn done, int budget = 60 * 60 * 10) {
    for (int i = 0; i < budget; ++i) {
        if (done()) return true;
        app.Step();
    }
    return done();
}

void Store(const test::TempDir& dir, const Save& save) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    store.SetString("Save", SaveToJson(save).dump());
    ASSERT_TRUE(store.Save());
}

Save Stored(const test::TempDir& dir) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    EXPECT_TRUE(store.Load());
    return SaveFromJson(nlohmann::json::parse(store.GetString("Save", "{}")));
}

Save PlayedProfile() {
    Save s;
    s.isNewby = false;
    s.isTutorialCompleted = true;
    s.fightCount = 4;
    s.Name = "Mossy Crow 00042";
    return s;
}

BoardController* Board(GameApp& app) {
    auto* root = app.CurrentWorld().Find("Village");
    auto* v = root ? root->GetComponent<VillageScene>() : nullptr;
    return v ? &v->board() : nullptr;
}

TEST(VillageGame, ASaveWhileTheVillageWaitsForTheClockKeepsTheStoredHousesAndTheTimeAway) {
    test::TempDir dir;
    Save s = PlayedProfile();
    const int64_t sixHours = 6 * 3600;
    s.timestamp = int64_t(std::time(nullptr)) - sixHours;
    s.buildingsData = {{BuildingType::House_Level_1, Faction::Red, {1, 2}, {2, 3}, 1, 10},
                       {BuildingType::House_Level_2, Faction::Green, {10, 2}, {11, 3}, 2, 30}};
    s.buildingForClaimData = {Faction::Blue, 5};
    Store(dir, s);

    GameApp app(VillageOptions(dir));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(StepUntil(app, [&] { return app.CurrentSceneName() == "Meta"; }));
    BoardController* board = Board(app);
    ASSERT_NE(board, nullptr);
    bool clockKnown = false;
    board->serverTimeKnown = [&] { return clockKnown; };
    board->serverTimeUnavailable = [] { return false; };  // a server that answers late
    ASSERT_TRUE(StepUntil(app, [&] { return app.session().meta.loadFinished; }));
    for (int i = 0; i < 3; ++i) {
        StepUntil(
            app, [] { return false; }, 70);  // the periodic save runs meanwhile
        app.session().meta.SaveData(true);
        Save now = Stored(dir);
        EXPECT_EQ(now.buildingsData, s.buildingsData) << i;
        EXPECT_EQ(now.buildingForClaimData, s.buildingForClaimData) << i;
        EXPECT_GT(now.timestamp, s.timestamp) << i;
    }
    EXPECT_FALSE(board->Rebuilt());

    clockKnown = true;
    app.Step();
    ASSERT_TRUE(board->Rebuilt());
    // Six hours away, counted from when the houses were stored, not from the saves meanwhile.
    const auto& info = app.metaData().buildingsOptions.buildingInfo;
    auto cooldowns = [&](int type, float remaining) {
        return std::floor((double(sixHours) - remaining) / info[size_t(type)].coolDown) + 1;
    };
    const double expected = cooldowns(1, 10) * info[1].income + cooldowns(2, 30) * info[2].income;
    EXPECT_NEAR(app.session().resources.Get(CurrencyType::currency_soft_buildings), expected,
                info[1].income + info[2].income);  // a second of the wall clock may tip one over
    EXPECT_TRUE(board->citadel.claimShown);
    app.session().meta.SaveData(true);
    Save after = Stored(dir);
    ASSERT_EQ(after.buildingsData.size(), 2u);
    EXPECT_EQ(after.buildingsData[0].minCoords, (GridCoords{1, 2}));
    EXPECT_EQ(after.buildingForClaimData, (BuildingForClaim{Faction::Blue, 0}));
    EXPECT_GT(after.buildingsTimestamp, s.timestamp);
}

TEST(VillageGame, TheAutoplayMergesUpgradesTheCitadelAndBuysTheNextHouse) {
    test::TempDir dir;
    Save s = PlayedProfile();
    s.timestamp = int64_t(std::time(nullptr));
    s.currency_soft_core = 600;
    s.currency_soft_buildings = 1000;
    s.buildingsData = {{BuildingType::House_Level_1, Faction::Red, {1, 2}, {2, 3}, 1, 50},
                       {BuildingType::House_Level_1, Faction::Red, {10, 2}, {11, 3}, 1, 50}};
    Store(dir, s);
    GameApp app(VillageOptions(dir, true));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(StepUntil(app, [&] { return app.CurrentSceneName() == "Meta"; }));
    BoardController* board = Board(app);
    ASSERT_NE(board, nullptr);
    int highest = 0;
    ASSERT_TRUE(StepUntil(app, [&] {
        if (app.CurrentSceneName() != "Meta") return true;
        for (const auto& h : board->houses) highest = std::max(highest, h->level);
        return false;
    }));
    auto& meta = app.session().meta;
    EXPECT_EQ(meta.citadelLevel, 2);
    EXPECT_GE(highest, 2);
    // One house bought with the gold; it is built during the battle and taken at the next visit.
    const auto& cost = app.metaData().metaGameOptions.baseBuildingCost;
    EXPECT_EQ(app.session().resources.Get(CurrencyType::currency_soft_core), 600 - cost);
    EXPECT_EQ(meta.paramsValues[size_t(Params::AllDmg)].value,
              app.metaData().sceneOptions.paramsValues[size_t(Params::AllDmg)].value + 2);
    Save stored = Stored(dir);
    EXPECT_EQ(stored.citadelLevel, 2);
    EXPECT_NE(stored.buildingForClaimData._faction, Faction::White);
    EXPECT_GT(stored.buildingForClaimData._remainingSeconds, 0);
    int storedHighest = 0;
    for (const auto& h : stored.buildingsData) storedHighest = std::max(storedHighest, int(h.type));
    EXPECT_GE(storedHighest, 2);
}

// A profile of the float era opened again ten years after its last save: every income and
// expense event from the start adds up, unit for unit, to the balances it ends with, in memory and
// in the profile written, and each house's ten years of silver (above 2^31) is one positive event.
TEST(VillageGame, AProfileBackAfterTenYearsAddsUpToItsEvents) {
    test::TempDir dir;
    Save s = PlayedProfile();
    const int64_t tenYears = int64_t(10) * 365 * 86400;
    s.timestamp = int64_t(std::time(nullptr)) - tenYears;
    s.buildingsData = {{BuildingType::House_Level_7, Faction::Red, {1, 2}, {2, 3}, 7, 10},
                       {BuildingType::House_Level_7, Faction::Green, {10, 2}, {11, 3}, 7, 30}};
    auto text = SaveToJson(s);
    const std::map<std::string, int64_t> start = {{"currency_hard", 1238170},
                                                  {"currency_soft_core", 16777216},  // 2^24
                                                  {"currency_soft_buildings", 11400000000},
                                                  {"seasonPoints", 2147483648}};
    // As the float era wrote them.
    for (const auto& [key, value] : start) text[key] = double(value);
    {
        engine::PreferencesStore store(dir / kPreferencesFileName);
        store.SetString("Save", text.dump());
        ASSERT_TRUE(store.Save());
    }
    std::map<std::string, int64_t> moved;
    std::vector<int64_t> offline;
    GameApp app(VillageOptions(dir));
    app.session().analytics.AddProvider([&](const analytics::AnalyticsEvent& e) {
        if (e.name != "income" && e.name != "expense") return;
        const auto type = e.parameters["type"].get<std::string>();
        if (!start.contains(type)) return;  // hero cards
        ASSERT_TRUE(e.parameters["amount"].is_number_integer());
        moved[type] += e.parameters["amount"].get<int64_t>();
        if (e.parameters["source"] == "offline_income")
            offline.push_back(e.parameters["amount"].get<int64_t>());
    });
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(StepUntil(app, [&] { return app.CurrentSceneName() == "Meta"; }));
    BoardController* board = Board(app);
    ASSERT_NE(board, nullptr);
    // The server tells the time (so the time away is paid).
    board->serverTimeKnown = [] { return true; };
    board->serverTimeUnavailable = [] { return false; };
    ASSERT_TRUE(StepUntil(app, [&] { return board->Rebuilt() && app.session().meta.loadFinished; }));
    StepUntil(
        app, [] { return false; }, 120);  // the periodic save and the first cooldowns meanwhile
    app.session().meta.SaveData(true);
    app.session().analytics.ClearProviders();

    ASSERT_EQ(offline.size(), 2u);
    for (int64_t silver : offline) EXPECT_GT(silver, int64_t(1) << 31);
    const Save stored = Stored(dir);
    const std::map<std::string, int64_t> held = {{"currency_hard", stored.currency_hard},
                                                 {"currency_soft_core", stored.currency_soft_core},
                                                 {"currency_soft_buildings", stored.currency_soft_buildings},
                                                 {"seasonPoints", stored.seasonPoints}};
    for (const auto& [key, value] : start) {
        const auto type = *EnumFromName<CurrencyType>(key);
        EXPECT_EQ(app.session().resources.Get(type), value + moved[key]) << key;
        EXPECT_EQ(held.at(key), value + moved[key]) << key;
    }
}

}  // namespace
}  // namespace qb
