// The village board's rules: where a house may stand, the free ring around it, drops that merge
// or return, the level cap, silver on the cooldown and while away, and the citadel's purchase.
#include <limits>

#include <gtest/gtest.h>

#include "analytics/analytics.h"
#include "village_fixture.h"

namespace qb {
namespace {

using villagetest::VillageFixture;

TEST(VillageBoard, AHouseStandsOnlyWhereItsWholeFootprintIsOnFreeGround) {
    struct Case {
        const char* what;
        engine::Vec3 centre;
        bool placed;
    };
    for (const Case& c :
         {Case{"inside", {2.5f, 0, 2.5f}, true}, Case{"left edge", {0.5f, 0, 4.5f}, true},
          Case{"half off the left", {-0.4f, 0, 4.5f}, false},
          Case{"off the far side", {5.5f, 0, 9.6f}, false}, Case{"off the right", {11.6f, 0, 2.5f}, false},
          Case{"on the scenery", {0.5f, 0, 8.5f}, false}, Case{"on the citadel", {9.5f, 0, 7.5f}, false}}) {
        VillageFixture f;
        f.Rebuild({});
        f.ReadyHouse(Faction::Red);
        f.DropClaim(c.centre);
        EXPECT_EQ(f.board.houses.size(), c.placed ? 1u : 0u) << c.what;
        EXPECT_EQ(f.board.currentBuildingsList.size(), c.placed ? 1u : 0u) << c.what;
        // A house that found no place goes back into the marker, still to be taken.
        EXPECT_EQ(f.board.citadel.claimShown, !c.placed) << c.what;
        EXPECT_EQ(f.board.citadel.citadelInteractible, c.placed) << c.what;
    }
}

TEST(VillageBoard, APlacedHouseKeepsARingOfFreeCellsAndANeighboursRingCellStaysTheNeighbours) {
    VillageFixture f;
    f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_1, Faction::Red, {2, 2})});
    Building* a = f.HouseOn(2, 2);
    ASSERT_NE(a, nullptr);
    // Its footprint and the ring around it are its own.
    for (int x = 1; x <= 4; ++x)
        for (int y = 1; y <= 4; ++y) {
            EXPECT_TRUE(f.board.ground.At(x, y)->occupied) << x << "," << y;
            EXPECT_EQ(f.board.ground.At(x, y)->buildingOnMe, a) << x << "," << y;
        }
    // Right next to it (on its ring): refused.
    f.ReadyHouse(Faction::Green);
    f.DropClaim({4.5f, 0, 2.5f});
    EXPECT_EQ(f.board.houses.size(), 1u);
    // One free cell between the two: placed, and the shared ring cell stays the first house's.
    f.DropClaim({5.5f, 0, 2.5f});
    ASSERT_EQ(f.board.houses.size(), 2u);
    Building* b = f.HouseOn(5, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(f.board.ground.At(4, 2)->buildingOnMe, a);
    EXPECT_EQ(f.board.ground.At(5, 2)->buildingOnMe, b);
    EXPECT_EQ(f.board.ground.At(7, 4)->buildingOnMe, b);
    // The first house lifted and put elsewhere: the cells between fall to the second's ring.
    f.LongPressDrag({2.5f, 0, 2.5f}, {2.5f, 0, 7.5f});
    ASSERT_NE(f.HouseOn(2, 7), nullptr);
    EXPECT_EQ(f.board.ground.At(4, 2)->buildingOnMe, b);
    EXPECT_FALSE(f.board.ground.At(2, 2)->occupied);
}

TEST(VillageBoard, ADropOnAnEqualHouseMergesAndOnAnyOtherReturnsTheHouse) {
    struct Case {
        const char* what;
        BuildingType otherType;
        Faction otherFaction;
        bool merges;
    };
    for (const Case& c : {Case{"equal", BuildingType::House_Level_1, Faction::Red, true},
                          Case{"other faction", BuildingType::House_Level_1, Faction::Green, false},
                          Case{"other level", BuildingType::House_Level_2, Faction::Red, false}}) {
        VillageFixture f;
        f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_1, Faction::Red, {2, 2}),
                   VillageFixture::Stored(c.otherType, c.otherFaction, {6, 5})});
        // The second house, dropped one cell off the first's centre: its ring counts as the house.
        f.LongPressDrag({6.5f, 0, 5.5f}, {3.5f, 0, 2.5f});
        if (c.merges) {
            ASSERT_EQ(f.board.houses.size(), 1u) << c.what;
            const Building& merged = *f.board.houses[0];
            EXPECT_EQ(merged.type, BuildingType::House_Level_2);
            EXPECT_EQ(merged.faction, Faction::Red);
            EXPECT_EQ(merged.drag.minCoords, (GridCoords{2, 2}));
            EXPECT_EQ(merged.currentRemainTime, merged.coolDown);
            ASSERT_EQ(f.board.currentBuildingsList.size(), 1u);
            EXPECT_EQ(f.board.currentBuildingsList.front().type, BuildingType::House_Level_2);
            // The moved house's old cells are free again.
            EXPECT_FALSE(f.board.ground.At(6, 5)->occupied);
            EXPECT_EQ(f.board.ground.At(2, 2)->buildingOnMe, &merged);
        } else {
            ASSERT_EQ(f.board.houses.size(), 2u) << c.what;
            Building* back = f.HouseOn(6, 5);
            ASSERT_NE(back, nullptr) << c.what;
            EXPECT_EQ(back->type, c.otherType);
            EXPECT_EQ(f.board.ground.At(6, 5)->buildingOnMe, back);
            EXPECT_TRUE(f.s.popups.requests.empty()) << c.what;
        }
    }
}

TEST(VillageBoard, AMergeAtTheCitadelsCapShowsThePopupAndChangesNothing) {
    VillageFixture f;  // citadel level 1: houses up to level 3
    f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_3, Faction::Red, {2, 2}, 7),
               VillageFixture::Stored(BuildingType::House_Level_3, Faction::Red, {6, 5}, 9)});
    const auto before = f.board.Houses();
    f.LongPressDrag({6.5f, 0, 5.5f}, {2.5f, 0, 2.5f});
    ASSERT_EQ(f.s.popups.requests.size(), 1u);
    EXPECT_EQ(f.s.popups.requests[0].title, "Max level reached!");
    EXPECT_EQ(f.s.popups.requests[0].text,
              "Maximum level of builndigs reached.\n\n You can upgrade Citadel to increase merge level.");
    ASSERT_EQ(f.board.houses.size(), 2u);
    const auto after = f.board.Houses();
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after[i].type, before[i].type);
        EXPECT_EQ(after[i].minCoords, before[i].minCoords);
    }
    // One citadel level later the same drop merges.
    f.s.meta.citadelLevel = 2;
    f.LongPressDrag({6.5f, 0, 5.5f}, {2.5f, 0, 2.5f});
    ASSERT_EQ(f.board.houses.size(), 1u);
    EXPECT_EQ(f.board.houses[0]->type, BuildingType::House_Level_4);
}

TEST(VillageBoard, APressShorterThanTheHoldLiftsNothing) {
    VillageFixture f;
    f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_1, Faction::Red, {2, 2})});
    ASSERT_EQ(f.board.Press({2.5f, 0, 2.5f}), BoardController::Hit::House);
    f.Frames(30);
    EXPECT_TRUE(f.board.SwipeBlocked());
    f.board.Drag({7, 0, 7});
    f.board.Release({7, 0, 7});
    EXPECT_FALSE(f.board.SwipeBlocked());
    EXPECT_EQ(f.board.houses[0]->drag.minCoords, (GridCoords{2, 2}));
    EXPECT_TRUE(f.board.ground.At(2, 2)->occupied);
}

TEST(VillageBoard, SilverComesOnEveryCooldownWithItsTimerText) {
    VillageFixture f;
    f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_2, Faction::Red, {2, 2}, 3)});
    Building& h = *f.board.houses[0];
    f.Frames(1, 0.5f);
    EXPECT_EQ(h.timerText, "00m03s");
    f.Frames(5, 0.5f);  // 3 seconds: the first silver
    EXPECT_EQ(f.Silver(), 10);
    EXPECT_EQ(h.dropText, "10");
    EXPECT_GT(h.dropAnimation, 0);
    EXPECT_EQ(h.currentRemainTime, 20);
    f.Frames(40, 0.5f);  // one whole cooldown more
    EXPECT_EQ(f.Silver(), 20);
    EXPECT_EQ(f.board.currentBuildingsList.front().remainingSeconds, h.currentRemainTime);
    EXPECT_EQ(FormatCountdown(3725), "01h02m05s");
}

TEST(VillageBoard, OfflineIncomeCountsTheCooldownsThatEndedWhileAway) {
    struct Case {
        const char* what;
        double away;
        int64_t silver;
        float remaining;
    };
    // A level-2 house: 20 s cooldown, 10 silver; 4 s were left when it was stored.
    for (const Case& c : {Case{"none", 0, 0, 4}, Case{"less than the rest", 3, 0, 1},
                          Case{"exactly the rest", 4, 10, 20}, Case{"the rest and 2.5 cooldowns", 54, 30, 10},
                          Case{"a week", 7 * 86400, 10 * 30240, 20 - std::fmod(7 * 86400.0 - 4, 20.0)}}) {
        OfflineIncome got = CalculateOfflineIncome(4, c.away, 20, 10);
        EXPECT_EQ(got.silver, c.silver) << c.what;
        EXPECT_FLOAT_EQ(got.remaining, c.remaining) << c.what;
    }
    // At the rebuild the silver is paid and the house goes on from the remaining time.
    VillageFixture f;
    f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_2, Faction::Red, {2, 2}, 4)}, {}, 54);
    EXPECT_EQ(f.Silver(), 30);
    EXPECT_FLOAT_EQ(f.board.houses[0]->currentRemainTime, 10);
    // A clock that went back pays nothing.
    EXPECT_EQ(CalculateOfflineIncome(4, -100, 20, 10).silver, 0);
}

// However long the village was left, and whatever time the profile stored (a broken device clock
// writes times far in the past or the future), the silver is whole, saturates instead of
// wrapping, and the offline income events add up to the balance.
TEST(VillageBoard, OfflineIncomeOverAnyAbsenceIsWholeAndMatchesItsEvents) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t now = ManualTimeSource().Now();
    // A level-7 house of the small village: 70 s cooldown, 35 silver; 5 s were left when stored.
    auto paid = [](int64_t away) { return away < 5 ? 0 : ((away - 5) / 70 + 1) * 35; };
    struct Case {
        const char* what;
        int64_t since;
        int64_t silver;  // for three houses
    };
    for (const Case& c : {
             Case{"ten years", now - 10 * 365 * 86400, 3 * paid(10 * 365 * 86400)},
             Case{"since 1970", 0, 3 * paid(now)},
             Case{"a time in the future", now + 3600, 0},
             Case{"the end of time", kMax, 0},
             Case{"the beginning of time", std::numeric_limits<int64_t>::min(), kMax},
         }) {
        std::vector<analytics::AnalyticsEvent> events;
        VillageFixture f;
        f.s.analytics.AddProvider([&](const analytics::AnalyticsEvent& e) { events.push_back(e); });
        f.board.StartRebuild({VillageFixture::Stored(BuildingType::House_Level_7, Faction::Red, {0, 0}, 5),
                              VillageFixture::Stored(BuildingType::House_Level_7, Faction::Red, {3, 0}, 5),
                              VillageFixture::Stored(BuildingType::House_Level_7, Faction::Red, {6, 0}, 5)},
                             {Faction::Green, 5}, c.since);
        f.board.Update(0);
        f.s.analytics.ClearProviders();
        ASSERT_TRUE(f.board.Rebuilt()) << c.what;
        ASSERT_EQ(f.board.houses.size(), 3u) << c.what;
        EXPECT_EQ(f.s.resources.Get(CurrencyType::currency_soft_buildings), c.silver) << c.what;
        int64_t sum = 0;
        for (const auto& e : events) {
            if (e.name != "income" || e.parameters["type"] != "currency_soft_buildings") continue;
            EXPECT_EQ(e.parameters["source"], "offline_income") << c.what;
            EXPECT_GT(e.parameters["amount"].get<int64_t>(), 0) << c.what;
            sum += e.parameters["amount"].get<int64_t>();
        }
        EXPECT_EQ(sum, c.silver) << c.what;
        for (const auto& h : f.board.houses) {
            EXPECT_GT(h->currentRemainTime, 0) << c.what;
            EXPECT_LE(h->currentRemainTime, 70) << c.what;
        }
    }
}

TEST(VillageBoard, StoredHousesThatDoNotFitTheGroundStayInTheProfileUntouched) {
    VillageFixture f;
    const auto off = VillageFixture::Stored(BuildingType::House_Level_2, Faction::Red, {11, 3});
    const auto overlapping = VillageFixture::Stored(BuildingType::House_Level_1, Faction::Red, {3, 3});
    BuildingSaveData citadelRecord = VillageFixture::Stored(BuildingType::Citadel, Faction::Red, {5, 5});
    f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_1, Faction::Red, {2, 2}), off, overlapping,
               citadelRecord});
    EXPECT_EQ(f.board.houses.size(), 1u);
    const auto saved = f.board.Houses();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[1], off);
    EXPECT_EQ(saved[2], overlapping);
    EXPECT_EQ(saved[3], citadelRecord);
}

TEST(VillageWorkers, EveryHouseHasOneWorkerThatGoesWithItAndNeverBlocksTheGround) {
    VillageFixture f;
    MetaUnitController workers;
    ASSERT_TRUE(workers.Build(f.board.layout()));
    f.board.metaUnitController = &workers;
    f.Rebuild({VillageFixture::Stored(BuildingType::House_Level_1, Faction::Red, {2, 2}),
               VillageFixture::Stored(BuildingType::House_Level_1, Faction::Red, {6, 5})});
    ASSERT_EQ(workers.workers().size(), 2u);
    // A house rebuilt at load sends its worker from the house to the citadel.
    const MetaWorkerUnit* first = f.board.houses[0]->worker;
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->SpawnPoint.x, f.board.houses[0]->position.x);
    EXPECT_FLOAT_EQ(first->TargetPoint.x, f.board.citadel.position.x);
    // A worker standing on the ground a house goes to does not keep it from going there.
    f.Frames(60 * 4);
    f.LongPressDrag({6.5f, 0, 5.5f}, {2.5f, 0, 2.5f});
    ASSERT_EQ(f.board.houses.size(), 1u);
    // The merge took both workers; the new house has its own, coming from the citadel.
    ASSERT_EQ(workers.workers().size(), 1u);
    const MetaWorkerUnit* w = f.board.houses[0]->worker;
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->SpawnPoint.x, f.board.citadel.position.x);
    EXPECT_FLOAT_EQ(w->TargetPoint.z, f.board.houses[0]->position.z);
    // It walks, waits hidden inside at the end, and comes out again.
    bool hidden = false, shownAgain = false;
    for (int i = 0; i < 60 * 40 && !shownAgain; ++i) {
        f.Frames(1);
        hidden = hidden || !w->viewShown;
        shownAgain = hidden && w->viewShown;
    }
    EXPECT_TRUE(shownAgain);
    f.board.metaUnitController = nullptr;
}

TEST(VillageCitadel, AHouseIsBoughtOneAtATimeAndPlacedHousesRaiseTheirFactionsParameter) {
    VillageFixture f;
    f.Rebuild({});
    f.s.resources.ChangeValue(CurrencyType::currency_soft_core, 1000);
    f.s.meta.BuyHouse(Faction::Red);
    EXPECT_FALSE(f.board.CanBuyHouse());
    f.s.meta.BuyHouse(Faction::Green);  // refused: the citadel is busy
    EXPECT_EQ(f.s.resources.Get(CurrencyType::currency_soft_core), 900);
    EXPECT_EQ(f.board.WaitingHouse()._faction, Faction::Red);
    EXPECT_EQ(f.board.WaitingHouse()._remainingSeconds, 20);
    EXPECT_FALSE(f.board.TapCitadel());
    f.Frames(1, 21);
    EXPECT_TRUE(f.board.citadel.claimShown);
    f.DropClaim({2.5f, 0, 2.5f});
    EXPECT_EQ(f.s.meta.paramsValues[size_t(Params::RedCritDmg)].value, 5);
    EXPECT_EQ(f.board.parameterRaises, 1);
    EXPECT_TRUE(f.board.CanBuyHouse());
    EXPECT_EQ(f.board.WaitingHouse(), (BuildingForClaim{Faction::White, 0}));
    // A second Red house dropped on the first merges: no parameter changes.
    f.s.meta.BuyHouse(Faction::Green);
    f.Frames(1, 21);
    f.DropClaim({2.5f, 0, 2.5f});
    ASSERT_EQ(f.board.houses.size(), 1u);
    EXPECT_EQ(f.board.houses[0]->type, BuildingType::House_Level_2);
    EXPECT_EQ(f.board.houses[0]->faction, Faction::Red);  // the target's
    EXPECT_EQ(f.s.meta.paramsValues[size_t(Params::RedCritDmg)].value, 5);
    EXPECT_EQ(f.s.meta.paramsValues[size_t(Params::GreenCritDmg)].value, 0);
}

TEST(VillageCitadel, TheBuildCountdownGoesOnAcrossARestart) {
    struct Case {
        const char* what;
        int64_t away;
        bool markerAtOnce;
        float remaining;
    };
    for (const Case& c :
         {Case{"half the build time", 10, false, 10}, Case{"longer than the build time", 600, true, 0},
          Case{"exactly the build time", 20, true, 0}}) {
        VillageFixture f;
        f.Rebuild({}, {Faction::Green, 20}, c.away);
        EXPECT_EQ(f.board.citadel.claimShown, c.markerAtOnce) << c.what;
        EXPECT_FLOAT_EQ(f.board.WaitingHouse()._remainingSeconds, c.remaining) << c.what;
        EXPECT_EQ(f.board.WaitingHouse()._faction, Faction::Green);
        EXPECT_FALSE(f.board.citadel.citadelInteractible);
        f.Frames(1, 10.5f);
        EXPECT_TRUE(f.board.citadel.claimShown) << c.what;
    }
}

}  // namespace
}  // namespace qb
