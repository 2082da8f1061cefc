// The rate prompt after the meta start: every third fight, after a win, back from a battle, never
// again after acceptance, and not within four hours on the server clock.
#include <gtest/gtest.h>

#include "engine/world.h"
#include "meta/core/session.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// Each row describes one profile and one moment. The row's profile is written to a temporary
// store, which the session's save manager then opens. The previous scene and the server time are
// set on the session by hand before the meta start runs as a routine for a single world step. The
// prompt counter and the shown stamp then tell the outcome.
TEST(RatePrompt, ShowsOnlyWhenEveryConditionHolds) {
    struct Case {
        int fightCount;
        bool appRated, lastWin;
        SceneId previous;
        int64_t serverNow, shownAt;
        bool shown;
    };
    // A stamp of 0 counts as never shown, so those rows skip the wait. With a stamp of 10000, a
    // clock at 20000 is 10000 seconds on, short of the 14400 in four hours, while 30000 is 20000
    // on and passes. Zero fights must not count as a third fight.
    const Case cases[] = {
        {3, false, true, SceneId::Core, 0, 0, true},
        {6, false, true, SceneId::Core, 0, 0, true},
        {4, false, true, SceneId::Core, 0, 0, false},
        {0, false, true, SceneId::Core, 0, 0, false},
        {3, false, false, SceneId::Core, 0, 0, false},
        {3, false, true, SceneId::FirstLoading, 0, 0, false},
        {3, true, true, SceneId::Core, 0, 0, false},
        {3, false, true, SceneId::Core, 20000, 10000, false},
        {3, false, true, SceneId::Core, 30000, 10000, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        Save stored;
        stored.isNewby = false;
        stored.fightCount = c.fightCount;
        stored.appRated = c.appRated;
        stored.lastGameIsWin = c.lastWin;
        stored.rateUsShowedStamp = c.shownAt;
        {
            engine::PreferencesStore store(dir / "preferences.json");
            store.SetString("Save", SaveToJson(stored).dump());
            ASSERT_TRUE(store.Save());
        }
        Session s;
        s.saveManager.OpenStore(dir / "preferences.json");
        s.commonData.previousSceneId = c.previous;
        s.meta.currentServerTimestamp = c.serverNow;
        engine::World world;
        world.StartRoutine(world.CreateObject("MetaGameManager"), s.meta.Start());
        world.Step();
        ASSERT_TRUE(s.meta.loadFinished);
        EXPECT_EQ(s.meta.rateUsPromptShown, c.shown ? 1 : 0) << c.fightCount << " " << c.serverNow;
        if (c.shown) {
            EXPECT_EQ(s.meta.rateUsShowedStamp, c.serverNow);
        }
    }
}

}  // namespace
}  // namespace qb
