// A small village for the board's tests: a 12 x 10 grid with the citadel in one corner, houses of
// two by two cells, plain cooldowns, and a manual clock.
#pragma once

#include <gtest/gtest.h>

#include "meta/core/session.h"
#include "meta/core/time_source.h"
#include "meta/village/board_controller.h"

namespace qb::villagetest {

inline BuildingsOptions SmallOptions() {
    BuildingsOptions o;
    o.buildingInfo.push_back({BuildingType::Citadel, 20, 0, ""});
    for (int level = 1; level <= 7; ++level)
        o.buildingInfo.push_back({BuildingType(level), 10.0f * float(level), 5 * level, ""});
    return o;
}

inline VillageLayout SmallLayout() {
    VillageLayout l;
    l.width = 12;
    l.height = 10;
    l.citadelMin = {9, 7};
    l.citadelMax = {10, 8};
    l.lockedCells = {{0, 9}};
    return l;
}

struct VillageFixture {
    explicit VillageFixture(VillageLayout layout = SmallLayout()) : board(options, layout) {
        s.meta.time = &clock;
        s.meta.board = &board;
        s.meta.metaGameOptions.baseBuildingCost = 100;
        s.meta.metaGameOptions.factionInfo = {{Faction::White, Params::MaxMergeLevel, 1},
                                              {Faction::White, Params::AllDmg, 2},
                                              {Faction::Red, Params::RedCritDmg, 5},
                                              {Faction::Green, Params::GreenCritDmg, 5}};
        s.tutorial.isTutorialFinished = true;
        board.meta = &s.meta;
        board.serverTimeKnown = [] { return true; };
    }
    // Rebuilds the board from stored houses, `away` seconds after they were stored.
    void Rebuild(const std::vector<BuildingSaveData>& houses, BuildingForClaim claim = {}, int64_t away = 0) {
        board.StartRebuild(houses, claim, clock.Now() - away);
        board.Update(0);
        ASSERT_TRUE(board.Rebuilt());
    }
    static BuildingSaveData Stored(BuildingType type, Faction f, GridCoords min, float remaining = 5) {
        return {type, f, min, {min.x + 1, min.y + 1}, int(type), remaining};
    }
    void Frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) board.Update(dt);
    }
    // Takes the citadel's finished house and drops it so that its centre lands on `centre`.
    void DropClaim(engine::Vec3 centre) {
        ASSERT_EQ(board.Press(board.MarkerPosition()), BoardController::Hit::Marker);
        board.Drag(centre);
        board.Release(centre);
    }
    // A bought house of `f`, built and waiting at the marker.
    void ReadyHouse(Faction f) {
        board.SetBoughtHouse(f);
        Frames(1, board.citadel.coolDown + 1);
        ASSERT_TRUE(board.citadel.claimShown);
    }
    // A long press on the house at `from`, then a drag that puts its centre on `to`.
    void LongPressDrag(engine::Vec3 from, engine::Vec3 to) {
        ASSERT_EQ(board.Press(from), BoardController::Hit::House);
        Frames(70);  // past the one-second hold
        ASSERT_TRUE(board.ActiveHouse() && board.ActiveHouse()->drag.draggable);
        board.Drag(board.FingerFor(to));
        board.Release(board.FingerFor(to));
    }
    Building* HouseOn(int x, int y) { return board.HouseAt({float(x), 0, float(y)}); }
    int64_t Silver() const { return s.resources.Get(CurrencyType::currency_soft_buildings); }

    Session s;
    ManualTimeSource clock;
    BuildingsOptions options = SmallOptions();
    BoardController board;
};

}  // namespace qb::villagetest
