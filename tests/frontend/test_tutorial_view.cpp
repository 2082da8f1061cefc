// The first guided battle on screen, played with the pointer as a new player plays it: the guide
// and its taps, the mask that keeps presses off everything but the highlighted element, the
// locked buy button, the finger's merge and release.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "battle/iunit.h"
#include "config/tutorial_data.h"
#include "frontend/game_view.h"
#include "frontend/icons.h"
#include "frontend/painter.h"
#include "frontend/tutorial_view.h"
#include "frontend_fixture.h"
#include "game/game_app.h"
#include "tutorial/battle_tutorial.h"

namespace qb::fronttest {
namespace {

struct TutorialOnScreen : BattleViewFixture {
    void SetUp() override { Begin(0, false); }
    // A battle of a profile with `fights` fights behind it, in the tutorial or past it.
    void Begin(int fights, bool finished, StepId at = StepId::firstBattleIntro) {
        session = std::make_unique<Session>();
        const TutorialData& tutorial = test::ShippedTutorialData();
        session->tutorial.SetAuthoredSteps(tutorial.steps);
        session->tutorial.hintsOptions = tutorial.hints;
        session->tutorial.isTutorialFinished = finished;
        session->tutorial.currentStepId = finished ? StepId::finish : at;
        session->meta.fightCount = fights;
        OpenBattle(7, 0);
    }
    engine::ui::Element* Find(const std::string& name) { return view->canvas().root().FindChild(name); }
    bool Shown(const std::string& name) {
        auto* e = Find(name);
        return e && e->ActiveInHierarchy();
    }
    StepId Step() { return session->tutorial.currentStepId; }
};

// The first battles after the tutorial, whose hints pause the game until the player acts.
struct HintsOnScreen : TutorialOnScreen {
    void SetUp() override {}
};

TEST_F(HintsOnScreen, TheBuyHintCoversNothingThePlayerNeeds) {
    Begin(3, true);
    game->economy().SetMana(Team::blue, 1000);
    for (int i = 0; i < 60 * 20 && !Shown("BuyHint"); ++i) Frames(1);
    ASSERT_TRUE(Shown("BuyHint")) << "no buy hint after 20 seconds without a buy";
    view->canvas().Layout();
    const engine::ui::Rect hint = Find("BuyHint")->rect();
    const float W = view->canvas().width(), H = view->canvas().height();
    EXPECT_TRUE(hint.x >= 0 && hint.y >= 0 && hint.x + hint.w <= W && hint.y + hint.h <= H)
        << hint.x << "," << hint.y << " " << hint.w << "x" << hint.h;
    auto overlaps = [](engine::ui::Rect a, engine::ui::Rect b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    std::vector<std::string> needed = {"Mana", "ManaCounter", "ButtonBuy", "CastleUpgrade", "EndsInTimer"};
    for (int i = 0; i < 12; ++i) needed.push_back("Slot" + std::to_string(i));
    for (const auto& name : needed) {
        auto* e = Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_FALSE(overlaps(hint, e->rect())) << "the buy hint covers " << name;
    }
    // A tap on it puts it away and lets the game go on.
    Tap(Find("BuyHint"));
    EXPECT_FALSE(Shown("BuyHint"));
}

// The guided battles' steps that talk about both castles (the first battle's welcome, the second
// one's towers): the guide stands on the middle of the field, clear of both sides' gates and
// towers, from their foot to their top.
TEST_F(HintsOnScreen, WhileItTalksAboutBothCastlesTheGuideCoversNeither) {
    struct Case {
        int fights;
        StepId step;
    };
    for (Case c : {Case{0, StepId::firstBattleIntro}, Case{1, StepId::towers}}) {
        SCOPED_TRACE(StepName(c.step));
        // The last case's battle and session go first: a session hands the tutorial back to the
        // one before it when it goes.
        view.reset();
        scene.reset();
        session.reset();
        Begin(c.fights, false, c.step);
        for (int i = 0; i < 120 && session->tutorial.activeStep() != c.step; ++i) Frames(1);
        ASSERT_EQ(session->tutorial.activeStep(), c.step);
        ASSERT_TRUE(Shown("TutorialCharacter"));
        view->canvas().Layout();
        const engine::ui::Rect guide = Find("TutorialCharacter")->rect();
        size_t seen = 0;
        for (Team team : {Team::blue, Team::red})
            for (const IUnit* structure : game->field().MainTargets(team)) {
                const engine::Vec3 foot = structure->gameObject()->position();
                for (float up : {0.0f, 3.0f}) {
                    auto p = scene->ctx.camera.WorldToScreen(foot + engine::Vec3{0, up, 0});
                    ASSERT_TRUE(p);
                    EXPECT_FALSE(guide.Contains({p->x, p->y}))
                        << structure->gameObject()->tag << " of " << EnumName(team) << " at " << p->x << ","
                        << p->y << " under the guide " << guide.y << ".." << guide.y + guide.h;
                }
                ++seen;
            }
        EXPECT_GE(seen, 2u) << "both gates at least";
    }
}

// The guide speaks with a face: the "guide" picture of the set on its round plate.
TEST_F(TutorialOnScreen, TheGuideShowsItsPortraitPicture) {
    if (frontend::IconSet::Shared().empty()) GTEST_SKIP() << "the icon set is missing: run scripts/setup.sh";
    ASSERT_TRUE(Shown("TutorialPortrait"));
    ASSERT_EQ(SDL_Init(0), 0);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    int face = 0;
    {
        frontend::Painter painter(renderer);
        std::string error;
        ASSERT_TRUE(painter.LoadFont(&error)) << error;
        view->canvas().Layout();
        view->Draw(painter);
        painter.Flush();
        // The picture's pale ink inside the portrait's circle.
        const engine::ui::Rect r = Find("TutorialPortrait")->rect();
        for (int y = int(r.y); y < int(r.y + r.h); ++y)
            for (int x = int(r.x); x < int(r.x + r.w); ++x) {
                // Inside the plate only: the guide's panel around it is pale too.
                if (std::hypot(float(x) - r.x - r.w / 2, float(y) - r.y - r.h / 2) > r.w / 2 - 5) continue;
                uint8_t cr, cg, cb;
                const uint32_t px = *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                                 y * surface->pitch + x * 4);
                SDL_GetRGB(px, surface->format, &cr, &cg, &cb);
                face += cr > 240 && cg > 230 && cb > 205;
            }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    EXPECT_GT(face, 200) << "no picture on the guide's plate";
}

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
    EXPECT_EQ(game->match().CountOfMerges(), 1);
    ASSERT_EQ(Step(), StepId::mergeResult);
    Tap(Find("TutorialCharacter"));
    ASSERT_EQ(Step(), StepId::mergeResultDescr);
    ASSERT_TRUE(Shown("FieldDropPoint"));
    DragTo(CenterOf(Find("Slot2")), CenterOf(Find("FieldDropPoint")));
    EXPECT_EQ(CardCount(), 0u);
    EXPECT_EQ(game->field().GroundHeroUnitList(Team::blue).size(), 1u);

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

namespace {

namespace fs = std::filesystem;

// The whole game with a new profile and no skip: the meta screen's part of the tutorial.
// The tutorial's locks on screen: a button it locks cannot be pressed, and once it lets go, by
// the step unlocking it or by leaving the screen's scene, the button is as its screen had it.
TEST(TutorialLocks, AButtonIsAsItsScreenHadItOnceTheTutorialLetsGo) {
    struct Case {
        const char* name;
        bool offByItsScreen;  // the screen had switched it off before the lock
        bool leaveTheScene;   // the lock ends with the scene, not with the button unlocked
    };
    for (Case c : {Case{"unlocked", false, false}, Case{"scene gone", false, true},
                   Case{"off by its screen", true, false}}) {
        SCOPED_TRACE(c.name);
        qb::Session session;
        session.tutorial.isTutorialFinished = true;
        engine::ui::Canvas canvas(540, 960);
        auto* house = canvas.root().Add<engine::ui::Button>("BuyHouseRed");
        house->Place(0.5f, 0.5f, 140, 60);
        house->interactable = !c.offByItsScreen;
        qb::TutorialScene scene;
        scene.id = qb::StepScene::Meta;
        engine::SceneButton button{"BuyHouseRed"};
        scene.buttons.push_back(&button);
        session.tutorial.SceneReady(&scene);
        frontend::TutorialView view(canvas, session.tutorial, qb::StepScene::Meta);
        button.interactable = false;
        view.Sync();
        EXPECT_FALSE(house->interactable) << "locked";
        view.Sync();
        EXPECT_FALSE(house->interactable) << "still locked";
        if (c.leaveTheScene)
            session.tutorial.SceneGone(&scene);
        else
            button.interactable = true;
        view.Sync();
        EXPECT_EQ(house->interactable, !c.offByItsScreen);
        if (!c.leaveTheScene) session.tutorial.SceneGone(&scene);
    }
}

class TutorialInTheGame : public qb::fronttest::GameViewFixture {
protected:
    void SetUp() override { StartGame({}); }
    void Tap(const engine::ui::Element* e) {
        ASSERT_NE(e, nullptr);
        auto c = e->rect().Center();
        view->PointerDown(c.x, c.y, 0);
        view->PointerUp(c.x, c.y, 0);
        app->Step();
        view->AfterStep(1.0f / 60.0f);
    }
};

TEST_F(TutorialInTheGame, AfterTheGuidedBattlesTheMetaScreenAsksForFightAndThatFinishesIt) {
    qb::Session& s = app->session();
    using Screen = frontend::GameView::Screen;
    // A new profile opens on its first guided battle.
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle && s.tutorial.activeStep(); }));
    EXPECT_EQ(s.tutorial.activeStep(), qb::StepId::firstBattleIntro);
    EXPECT_TRUE(view->battle()->canvas().root().FindChild("TutorialCharacter")->ActiveInHierarchy());

    // As after the second guided win: the profile is at the last step.
    s.tutorial.CompleteStep(qb::StepId::secondFight);
    // The village's steps, as if done.
    while (s.tutorial.currentStepId != qb::StepId::finish) s.tutorial.CompleteStep(s.tutorial.currentStepId);
    s.meta.fightCount = 2;
    ASSERT_EQ(s.tutorial.currentStepId, qb::StepId::finish);
    app->LeaveBattle();
    ASSERT_TRUE(StepUntil([&] {
        return view->screen() == Screen::Meta && s.meta.loadFinished &&
               s.tutorial.activeStep() == qb::StepId::finish;
    }));
    frontend::MetaView& meta = view->meta();
    ASSERT_NE(meta.tutorial(), nullptr);
    engine::ui::Element* guide = meta.canvas().root().FindChild("TutorialCharacter");
    ASSERT_TRUE(guide->ActiveInHierarchy());
    EXPECT_TRUE(
        meta.canvas().root().FindChild("TutorialCutout")->rect().Contains(meta.fightButton->rect().Center()));
    // A tap on the guide does not end a step that waits for its button.
    Tap(guide);
    EXPECT_FALSE(s.tutorial.isTutorialFinished);

    Tap(meta.fightButton);
    EXPECT_TRUE(s.tutorial.isTutorialFinished);
    EXPECT_FALSE(guide->ActiveInHierarchy());
    ASSERT_TRUE(StepUntil([&] { return view->screen() == Screen::Battle; }));
    EXPECT_TRUE(s.saveManager.save->isTutorialCompleted);
    EXPECT_FALSE(s.tutorial.activeStep()) << "a normal battle";
}

}  // namespace
