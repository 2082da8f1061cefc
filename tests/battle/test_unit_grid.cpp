// The grid that answers "nearest enemy" must give exactly what a scan of the whole list gives:
// the same unit, the earliest in list order among equal distances, and none beyond the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "battle/unit.h"
#include "battle/unit_grid.h"
#include "battle/unit_nav_mesh.h"
#include "battle_fixture.h"
#include "engine/world.h"

using namespace qb;
using namespace qb::testing;

namespace {

// The rule as the walkers and towers always had it: scan from the first entry, a strictly
// closer one replaces it, then the limit.
int ScanNearest(const std::vector<engine::Vec3>& at, const engine::Vec3& p, float limit) {
    int best = -1;
    float bestD2 = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        float d2 = engine::SqrDistance(p, at[i]);
        if (best < 0 || d2 < bestD2) best = int(i), bestD2 = d2;
    }
    if (best >= 0 && engine::Distance(p, at[size_t(best)]) > limit) return -1;
    return best;
}

struct Layout {
    const char* name;
    int units;
    // Where unit i stands, from a random source.
    engine::Vec3 (*place)(std::mt19937& rng, int i);
};

float Uniform(std::mt19937& rng, float a, float b) {
    return std::uniform_real_distribution<float>(a, b)(rng);
}

const Layout kLayouts[] = {
    // Whole numbers only: many units share a spot and many distances are equal.
    {"lattice with shared spots", 120,
     [](std::mt19937& rng, int) {
         return engine::Vec3{float(int(rng() % 7) - 3), 0, float(int(rng() % 7) - 3)};
     }},
    {"dense crowd", 1500,
     [](std::mt19937& rng, int) {
         return engine::Vec3{Uniform(rng, -7, 7), 0, Uniform(rng, 1, 8)};
     }},
    {"one file along the field", 300,
     [](std::mt19937& rng, int) {
         return engine::Vec3{Uniform(rng, -50, 50), 0, 0.5f};
     }},
    {"two far groups", 200,
     [](std::mt19937& rng, int i) {
         float c = i % 2 ? 20.0f : -20.0f;
         return engine::Vec3{c + Uniform(rng, -1, 1), 0, c + Uniform(rng, -1, 1)};
     }},
    {"uneven ground", 150,
     [](std::mt19937& rng, int) {
         return engine::Vec3{Uniform(rng, -5, 5), Uniform(rng, -2, 2), Uniform(rng, -5, 5)};
     }},
    {"one unit", 1,
     [](std::mt19937&, int) {
         return engine::Vec3{3, 0, -2};
     }},
};

}  // namespace

TEST(UnitGrid, FindsWhatAScanOfTheWholeListFinds) {
    const float kLimits[] = {std::numeric_limits<float>::infinity(), 8, 4, 1.5f, 0.5f, 0};
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        std::mt19937 rng(17);
        engine::World world;
        std::vector<Unit*> units;
        std::vector<engine::Vec3> at;
        for (int i = 0; i < layout.units; ++i) {
            engine::GameObject* go = world.CreateObject("unit");
            at.push_back(layout.place(rng, i));
            go->SetPosition(at.back());
            units.push_back(go->AddComponent<Unit>());
        }
        UnitGrid grid;
        grid.Build(units);
        ASSERT_EQ(grid.size(), units.size());
        // Askers inside and around the units, on the lattice itself (equal distances), and far off.
        std::vector<engine::Vec3> askers;
        for (int i = 0; i < 300; ++i) askers.push_back({Uniform(rng, -60, 60), 0, Uniform(rng, -30, 30)});
        for (int i = 0; i < 200; ++i) askers.push_back(at[rng() % at.size()] + engine::Vec3{0.5f, 0, 0});
        for (int x = -4; x <= 4; ++x)
            for (int z = -4; z <= 4; ++z) askers.push_back({float(x), 0, float(z)});
        askers.push_back({1e5f, 0, -1e5f});
        for (float limit : kLimits)
            for (const engine::Vec3& p : askers)
                ASSERT_EQ(grid.Nearest(p, limit), ScanNearest(at, p, limit))
                    << "asked from " << p.x << "," << p.y << "," << p.z << " within " << limit;
    }
}

TEST(UnitGrid, EmptyListHasNoNearest) {
    UnitGrid grid;
    grid.Build({});
    EXPECT_EQ(grid.Nearest({0, 0, 0}), -1);
}

// Within one frame the match controller hands out the same grid until something changes: a
// death followed by an arrival leaves the list as long as before, yet the walker must see the
// newcomer and not the dead; a push must be seen at once.
TEST(UnitGrid, MatchControllerSeesDeathsArrivalsAndPushesWithinAFrame) {
    BattleFixture f;
    ASSERT_TRUE(f.built) << f.buildError;
    f.Start();
    Unit* walker = f.Spawn("SoldierBlue", {0, 0, 0}, Team::blue);
    Unit* first = f.Spawn("DummyRed", {0, 0, 2}, Team::red);
    EXPECT_EQ(walker->ai->FindNearestPoint(), first);

    f.game().field().RemoveUnitFromList(first);
    Unit* second = f.Spawn("DummyRed", {0, 0, 3}, Team::red);
    ASSERT_EQ(f.game().field().UnitList(Team::red).size(), 1u);
    EXPECT_EQ(walker->ai->FindNearestPoint(), second);

    Unit* third = f.Spawn("DummyRed", {0, 0, 3.5f}, Team::red);
    EXPECT_EQ(walker->ai->FindNearestPoint(), second);
    third->gameObject()->SetPosition({0, 0, 1});
    f.game().field().NoteUnitMoved();
    EXPECT_EQ(walker->ai->FindNearestPoint(), third);
}

namespace {

// A crowd that changes from frame to frame the ways a battle changes it.
struct Crowd {
    const char* name;
    int units;
    float step;     // how far a unit may move in a frame
    float drift;    // the whole crowd's walk along the field per frame
    int pushEvery;  // a unit is knocked far away every this many frames (0: never), mid-frame
    int dieEvery;   // a unit leaves the list every this many frames (0: never)
    int joinEvery;  // a unit joins the end of the list every this many frames (0: never)
    bool lattice;   // whole-number spots only: many equal distances
    bool rejoin;    // the one who joins is one who left earlier (the same object again)
    bool reorder;   // now and then two units swap places in the list
};

const Crowd kCrowds[] = {
    {"standing", 150, 0, 0, 0, 0, 0, false, false, false},
    {"fighting in place", 150, 0.02f, 0, 0, 0, 0, false, false, false},
    {"walking in", 150, 0.03f, -0.05f, 0, 0, 0, false, false, false},
    {"pushed now and then", 150, 0.02f, 0, 3, 0, 0, false, false, false},
    {"dying", 150, 0.02f, 0, 0, 2, 0, false, false, false},
    {"spawning", 60, 0.02f, -0.03f, 0, 0, 3, false, false, false},
    {"dying and spawning", 120, 0.02f, 0, 5, 3, 3, false, false, false},
    {"leaving and coming back", 100, 0.02f, 0, 0, 2, 3, false, true, false},
    {"on a lattice", 120, 1, 0, 0, 7, 0, true, false, false},
    {"list order shuffled", 100, 0.02f, 0, 0, 0, 0, false, false, true},
};

}  // namespace

// The answer a walker or tower gets from its memo of the last question must be the one the
// full question gives, frame after frame, whatever the crowd does in between.
TEST(UnitGrid, RememberedAnswersAreWhatTheFullQuestionFinds) {
    const float kLimits[] = {std::numeric_limits<float>::infinity(), 8, 1.5f};
    constexpr int kFrames = 300, kAskers = 40;
    for (const Crowd& crowd : kCrowds) {
        SCOPED_TRACE(crowd.name);
        std::mt19937 rng(5);
        engine::World world;
        auto spot = [&]() -> engine::Vec3 {
            if (crowd.lattice) return {float(int(rng() % 9) - 4), 0, float(int(rng() % 9) - 1)};
            return {Uniform(rng, -7, 7), Uniform(rng, -0.2f, 0.2f), Uniform(rng, -1, 7)};
        };
        auto make = [&]() {
            engine::GameObject* go = world.CreateObject("unit");
            go->SetPosition(spot());
            return go->AddComponent<Unit>();
        };
        std::vector<Unit*> list, left;
        for (int i = 0; i < crowd.units; ++i) list.push_back(make());
        std::vector<engine::Vec3> askers;
        for (int i = 0; i < kAskers; ++i)
            askers.push_back(crowd.lattice
                                 ? engine::Vec3{float(int(rng() % 9) - 4), 0, float(int(rng() % 5) - 4)}
                                 : engine::Vec3{Uniform(rng, -8, 8), 0, Uniform(rng, -6, 2)});
        std::vector<NearestMemo> memos(std::size(kLimits) * askers.size());
        UnitGrid grid;
        auto askAll = [&](int frame) {
            grid.Build(list);
            std::vector<engine::Vec3> at;
            for (Unit* u : list) at.push_back(u->GetUnitPosition());
            for (size_t a = 0; a < askers.size(); ++a)
                for (size_t l = 0; l < std::size(kLimits); ++l) {
                    float d = -1;
                    const int found =
                        grid.Nearest(askers[a], kLimits[l], memos[a * std::size(kLimits) + l], &d);
                    ASSERT_EQ(found, ScanNearest(at, askers[a], kLimits[l]))
                        << "frame " << frame << ", asker " << a << " within " << kLimits[l];
                    if (found >= 0) {
                        ASSERT_EQ(d, engine::Distance(askers[a], at[size_t(found)]));
                    }
                }
        };
        for (int frame = 0; frame < kFrames; ++frame) {
            for (Unit* u : list) {
                engine::Vec3 q = u->GetUnitPosition();
                if (crowd.lattice) {
                    if (rng() % 10 == 0) q.x += float(int(rng() % 3) - 1);
                } else {
                    q += engine::Vec3{Uniform(rng, -crowd.step, crowd.step), 0,
                                      crowd.drift + Uniform(rng, -crowd.step, crowd.step)};
                }
                u->gameObject()->SetPosition(q);
            }
            for (engine::Vec3& p : askers) p += engine::Vec3{Uniform(rng, -0.03f, 0.03f), 0, 0.02f};
            if (crowd.dieEvery && frame % crowd.dieEvery == 0 && list.size() > 1) {
                auto it = list.begin() + long(rng() % list.size());
                left.push_back(*it);
                list.erase(it);
            }
            if (crowd.joinEvery && frame % crowd.joinEvery == 0) {
                if (crowd.rejoin && !left.empty()) {
                    list.push_back(left.front());
                    left.erase(left.begin());
                } else {
                    list.push_back(make());
                }
            }
            if (crowd.reorder && frame % 11 == 0)
                std::swap(list[rng() % list.size()], list[rng() % list.size()]);
            askAll(frame);
            if (::testing::Test::HasFatalFailure()) return;
            if (crowd.pushEvery && frame % crowd.pushEvery == 0) {
                // A knock-back in the middle of the frame: the grid is built again and asked again.
                Unit* u = list[rng() % list.size()];
                u->gameObject()->SetPosition(u->GetUnitPosition() +
                                             engine::Vec3{Uniform(rng, -2, 2), 0, -1.5f});
                askAll(frame);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
        // The memos must actually have spared questions, or the check above proved nothing.
        const uint64_t asked = uint64_t(kFrames) * memos.size();
        EXPECT_GT(grid.remembered(), asked / 10) << "of " << asked;
    }
}

// A move that is no number cannot be accounted for: the grid starts a new layout, so no memo
// made before it is trusted, and the next question searches.
TEST(UnitGrid, AMoveThatIsNoNumberEndsTheMemos) {
    engine::World world;
    std::vector<Unit*> units;
    for (float x : {0.0f, 3.0f}) {
        engine::GameObject* go = world.CreateObject("unit");
        go->SetPosition({x, 0, 0});
        units.push_back(go->AddComponent<Unit>());
    }
    UnitGrid grid;
    grid.Build(units);
    NearestMemo memo;
    ASSERT_EQ(grid.Nearest({0.5f, 0, 0}, 8, memo), 0);
    grid.Build(units);
    ASSERT_EQ(grid.Nearest({0.5f, 0, 0}, 8, memo), 0);
    EXPECT_EQ(grid.remembered(), 1u);
    const uint64_t layout = grid.layout();
    units[1]->gameObject()->SetPosition({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    grid.Build(units);
    EXPECT_GT(grid.layout(), layout);
    units[1]->gameObject()->SetPosition({0.6f, 0, 0});
    grid.Build(units);
    EXPECT_EQ(grid.Nearest({0.5f, 0, 0}, 8, memo), 1);
    EXPECT_EQ(grid.remembered(), 1u);
}

// A wave unit joining the list once a second must not send every walker of the other side back
// to a full search: a newcomer beyond a memo's bound leaves the memo standing, one inside it
// ends it, and the answer is the newcomer when it is the nearest.
TEST(UnitGrid, ANewcomerEndsOnlyTheMemosItCouldBeat) {
    engine::World world;
    std::vector<Unit*> units;
    auto join = [&](float x) {
        engine::GameObject* go = world.CreateObject("unit");
        go->SetPosition({x, 0, 0});
        units.push_back(go->AddComponent<Unit>());
    };
    join(0);
    join(3);
    UnitGrid grid;
    grid.Build(units);
    NearestMemo memo;
    ASSERT_EQ(grid.Nearest({0.5f, 0, 0}, 50, memo), 0);

    join(40);  // far beyond anything the memo could have had to consider
    grid.Build(units);
    EXPECT_EQ(grid.Nearest({0.5f, 0, 0}, 50, memo), 0);
    EXPECT_EQ(grid.remembered(), 1u);

    join(0.4f);  // nearer to the asker than the one it found
    grid.Build(units);
    EXPECT_EQ(grid.Nearest({0.5f, 0, 0}, 50, memo), 3);
    EXPECT_EQ(grid.remembered(), 1u);
}
