// The first guided battle on screen, played with the pointer as a new player plays it: the guide
// and its taps, the mask that keeps presses off everything but the highlighted element, the
// locked buy button, the finger's merge and release.
#include <gtest/gtest.h>

#include "config/tutorial_data.h"
#include "frontend/tutorial_view.h"
#include "frontend_fixture.h"
#include "tutorial/battle_tutorial.h"

namespace qb::fronttest {
namespace {

struct TutorialOnScreen : BattleViewFixture {
    void SetUp() override {
        session = std::make_unique<Session>();
        engine::AssetProvider assets(std::filesystem::path(QB_TEST_SOURCE_DIR) / "data");
        DataErrors errors;
        auto tutorial = LoadTutorialData(assets, errors);
        ASSERT_TRUE(tutorial);
        session->tutorial.SetAuthoredSteps(tutorial->steps);
        session->tutorial.hintsOptions = tutorial->hints;
        session->meta.fightCount = 0;
        session->meta.heroesForCore = ShippedData().gameOptions.aiBaseDeck;
        scene = std::make_unique<BattleScene>(ShippedData(), 7);
        std::string error;
        ASSERT_TRUE(scene->Build(&error)) << error;
        frontend::BattleViewOptions o;
        o.names = frontend::PickMatchNames(*scene, "Tester", 0, false);
        view = std::make_unique<frontend::BattleView>(*scene, o);
        game = scene->game;
        Frames(1);
    }
    engine::ui::Element* Find(const std::string& name) { return view->canvas().root().FindChild(name); }
    bool Shown(const std::string& name) {
        auto* e = Find(name);
        return e && e->ActiveInHierarchy();
    }
    StepId Step() { return session->tutorial.currentStepId; }
};

TEST_F(TutorialOnScreen, ANewPlayerIsLedThroughTheFirstBattleWithThePointer) {
    ASSERT_TRUE(view->tutorial());
    EXPECT_TRUE(Shown("TutorialCharacter"));
    EXPECT_TRUE(Shown("TapToContinue"));
    EXPECT_TRUE(Shown("TutorialMask"));
    EXPECT_FALSE(Shown("CastleUpgrade")) << "the castle comes later";
    // While the guide speaks nothing else takes a press.
    Tap(Find("Restart"));
    EXPECT_FALSE(Shown("LeaveConfirm"));
    Tap(Find("ButtonBuy"));
    EXPECT_EQ(CardCount(), 0u);
    Tap(Find("TutorialCharacter"));

    // `buy`: the buy button in the cut-out, everything else dimmed.
    ASSERT_EQ(Step(), StepId::buy);
    EXPECT_TRUE(Shown("TutorialMaskTop"));
    const auto cut = Find("TutorialCutout")->rect();
    EXPECT_TRUE(cut.Contains(CenterOf(Find("ButtonBuy"))));
    EXPECT_TRUE(Shown("TutorialFinger"));
    Tap(Find("TutorialCharacter"));
    EXPECT_EQ(Step(), StepId::buy) << "this step waits for its button";
    Tap(Find("ButtonBuy"));
    EXPECT_EQ(CardCount(), 1u);

    // `mana`: the button is locked.
    ASSERT_EQ(Step(), StepId::mana);
    EXPECT_FALSE(Find("ButtonBuy")->interactable);
    Tap(Find("ButtonBuy"));
    EXPECT_EQ(CardCount(), 1u);
    Tap(Find("TutorialCharacter"));
    Tap(Find("ButtonBuy"));
    ASSERT_EQ(CardCount(), 2u);

    // `merge` and the release, along the finger's path.
    ASSERT_EQ(Step(), StepId::merge);
    DragTo(CenterOf(Find("Slot1")), CenterOf(Find("Slot2")));
    EXPECT_EQ(game->countOfMerges, 1);
    ASSERT_EQ(Step(), StepId::mergeResult);
    Tap(Find("TutorialCharacter"));
    ASSERT_EQ(Step(), StepId::mergeResultDescr);
    ASSERT_TRUE(Shown("FieldDropPoint"));
    DragTo(CenterOf(Find("Slot2")), CenterOf(Find("FieldDropPoint")));
    EXPECT_EQ(CardCount(), 0u);
    EXPECT_EQ(game->blueGroundHeroUnitList.size(), 1u);

    ASSERT_EQ(Step(), StepId::castle);
    EXPECT_TRUE(Shown("CastleUpgrade"));
    Tap(Find("TutorialCharacter"));
    ASSERT_EQ(Step(), StepId::fight);
    Tap(Find("TutorialCharacter"));
    // Free play: no guide, no mask, the clock runs and the leave button answers again.
    EXPECT_FALSE(Shown("TutorialCharacter"));
    EXPECT_FALSE(Shown("TutorialMask"));
    EXPECT_EQ(scene->world.clock.timeScale, 1);
    Tap(Find("Restart"));
    EXPECT_TRUE(Shown("LeaveConfirm"));
}

}  // namespace
}  // namespace qb::fronttest
