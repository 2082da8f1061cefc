/*
 * Hits, heals and key presses are fed into a running battle, and the presenter is then asked what
 * it would show: floating numbers, health bars and a shaken camera. Plain damage gathers per
 * target in dmgSumm until a summary turns it into one number, while criticals and heals appear at
 * once. Tests about summed damage therefore first step 40 frames, to start from a known point.
 * Time is counted in frames at sixty a second, usually with a frame or two to spare. The last test
 * drives the castle's animation by itself, without a battle.
 */
#include <gtest/gtest.h>

#include "battle/entity_parameters.h"
#include "battle/iunit.h"
#include "engine/log.h"
#include "frontend_fixture.h"

using namespace qb;
using qb::fronttest::BattleViewFixture;

namespace {

struct PresenterTest : BattleViewFixture {
    EntityParameters* redGates() { return game->field().MainTargets(Team::red).front()->parameters; }
    size_t Count(FloatingKind kind) const {
        size_t n = 0;
        for (const auto& f : view->presenter().floating()) n += f.kind == kind;
        return n;
    }
    // The texts keep the order of floating(), oldest first, so a test can check which numbers were
    // dropped and which merged.
    std::vector<std::string> Texts(FloatingKind kind) const {
        std::vector<std::string> out;
        for (const auto& f : view->presenter().floating())
            if (f.kind == kind) out.push_back(f.text);
        return out;
    }
};

TEST_F(PresenterTest, HitsWithinTimeRepShowAsOneSummedNumber) {
    frontend::BattlePresenter& p = view->presenter();
    Frames(40);  // past the first summary
    const size_t before = Count(FloatingKind::Damage);
    redGates()->GetDamage(30, false, 0);
    redGates()->GetDamage(12, false, 0);
    // 30 and 12 are held back as a sum of 42; no number appears until the summary is due.
    EXPECT_EQ(Count(FloatingKind::Damage), before);
    EXPECT_FLOAT_EQ(p.Health(redGates())->dmgSumm, 42);
    Frames(int(p.timeRep * 60) + 1);
    auto texts = Texts(FloatingKind::Damage);
    // Looked up and not compared as a whole, since earlier damage numbers may still be in the
    // list.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "42"), texts.end());
    EXPECT_FLOAT_EQ(p.Health(redGates())->dmgSumm, 0);
}

TEST_F(PresenterTest, CriticalsAndHealsShowAtOnce) {
    frontend::BattlePresenter& p = view->presenter();
    Frames(40);
    redGates()->GetDamage(10, false, 0);
    // The ten held back joins the twenty of this hit, so one "30" appears and the sum is empty
    // again. Showing 20 here would lose or delay the first hit.
    redGates()->GetDamage(20, true, 0);  // the critical carries what was waiting
    auto crits = Texts(FloatingKind::Critical);
    ASSERT_EQ(crits.size(), 1u);
    EXPECT_EQ(crits[0], "30");
    EXPECT_FLOAT_EQ(p.Health(redGates())->dmgSumm, 0);
    redGates()->GetHP(25);
    auto heals = Texts(FloatingKind::Heal);
    ASSERT_EQ(heals.size(), 1u);
    EXPECT_EQ(heals[0], "25");
    // Two units up, the floating number starts.
    const auto& n = p.floating().back();
    EXPECT_FLOAT_EQ(n.world.y, redGates()->gameObject()->position().y + 2);
}

TEST_F(PresenterTest, WithoutSummingEveryHitShows) {
    view->presenter().summed = false;
    Frames(1);
    const size_t before = Count(FloatingKind::Damage);
    redGates()->GetDamage(5, false, 0);
    redGates()->GetDamage(6, false, 0);
    EXPECT_EQ(Count(FloatingKind::Damage), before + 2);
}

TEST_F(PresenterTest, NumbersOnOneTargetAddUpWhileYoung) {
    frontend::BattlePresenter& p = view->presenter();
    // Half a second is 30 frames; the 32 stepped further down put the first numbers just past it.
    p.crowd.mergeSeconds = 0.5f;
    Frames(40);
    EntityParameters* tower = game->field().MainTargets(Team::red)[1]->parameters;
    redGates()->GetDamage(10, true, 0);
    redGates()->GetDamage(15, true, 0);
    tower->GetDamage(7, true, 0);  // another target keeps its own
    // 10 and 15 on the gates became 25 in the place of the first, and the tower's 7 follows as its
    // own number.
    EXPECT_EQ(Texts(FloatingKind::Critical), (std::vector<std::string>{"25", "7"}));
    redGates()->GetHP(4);  // another kind keeps its own too
    EXPECT_EQ(Texts(FloatingKind::Heal), (std::vector<std::string>{"4"}));
    Frames(int(p.crowd.mergeSeconds * 60) + 2);
    redGates()->GetDamage(5, true, 0);  // the old one is too old to take it
    EXPECT_EQ(Texts(FloatingKind::Critical), (std::vector<std::string>{"25", "7", "5"}));
}

TEST_F(PresenterTest, ACrowdShowsAtMostTheCapAndPlainDamageGoesFirst) {
    frontend::BattlePresenter& p = view->presenter();
    p.summed = false;  // every hit its own number
    p.crowd.maxFloatingNumbers = 5;
    Frames(1);
    // The mana and the heal are made first, so they are the oldest; dropping by age alone would
    // remove them before any damage.
    game->economy().ShowManaDrop({0, 0, 0}, 12, Team::red);  // mana won from a red death
    redGates()->GetHP(3);
    // Two numbers plus nine hits make eleven against a limit of five, so six must go: damage 1 to
    // 6 leaves, and 7, 8 and 9 remain.
    for (int i = 0; i < 9; ++i) redGates()->GetDamage(float(i + 1), false, 0);
    EXPECT_EQ(p.floating().size(), 5u);
    // The mana and the heal stayed; of the damage, the newest.
    EXPECT_EQ(Count(FloatingKind::Mana), 1u);
    EXPECT_EQ(Count(FloatingKind::Heal), 1u);
    EXPECT_EQ(Texts(FloatingKind::Damage), (std::vector<std::string>{"7", "8", "9"}));
    // With nothing plain left to drop, the oldest of any kind goes.
    p.crowd.maxFloatingNumbers = 2;
    for (int i = 0; i < 3; ++i) redGates()->GetHP(1);
    EXPECT_EQ(p.floating().size(), 2u);
}

TEST_F(PresenterTest, TheCriticalHitTextSitsOneUnitAboveTheHit) {
    game->ShowCriticalHitText({1, 0.5f, 2});
    auto& all = view->presenter().floating();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().kind, FloatingKind::CriticalText);
    EXPECT_EQ(all.back().world, (engine::Vec3{1, 1.5f, 2}));
}

TEST_F(PresenterTest, TheShakeRunsOnRealTimeAndEndsWhereItStarted) {
    frontend::BattlePresenter& p = view->presenter();
    // A copy of the resting position, to compare with once the camera has moved and come back.
    const engine::Vec3 rest = p.DrawCamera().position;
    // A stopped world clock would freeze a shake that counted game time, so movement from here on
    // proves it uses real time.
    scene->world.clock.timeScale = 0;  // the frozen end screen
    // The capture has to exist before the key press, or the log line would be missed.
    engine::log::Capture log;
    view->KeyDown(engine::Key::Space);
    Frames(2);
    EXPECT_TRUE(log.Contains("START SHAKE"));
    EXPECT_TRUE(p.shaker._isShaked);
    const engine::Vec3 moved = p.DrawCamera().position;
    // The shake moves the camera sideways or in depth and leaves its height alone.
    EXPECT_EQ(moved.y, rest.y);
    EXPECT_NE(moved, rest);
    Frames(int(p.shaker._duration * 60) + 2);
    EXPECT_FALSE(p.shaker._isShaked);
    EXPECT_EQ(p.DrawCamera().position, rest);
    // The shake never moved the camera that places heroes.
    EXPECT_EQ(scene->ctx.camera.position, rest);
}

TEST_F(PresenterTest, DeathHidesTheBarAndDropsWaitingDamage) {
    Frames(40);
    EntityParameters* gates = game->field().MainTargets(Team::blue).front()->parameters;
    gates->GetDamage(10, false, 0);
    // Read after the first hit, so the next one exceeds what is left by exactly one and is sure to
    // kill.
    const float left = gates->hp;
    gates->GetDamage(left + 1, false, 0);
    const frontend::HealthDisplay* d = view->presenter().Health(gates);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->barVisible);
    // The ten from the first hit was still waiting; death throws it away, so no sum is left to
    // appear over a dead target.
    EXPECT_FLOAT_EQ(d->dmgSumm, 0);
}

TEST(CastleAnimation, TheLevelUpPlaysAndReturnsToIdle) {
    frontend::CastleAnimation a;
    EXPECT_EQ(a.state, frontend::CastleAnimation::kIdle);
    a.Play(frontend::CastleAnimation::kLevelUp);
    // Half the length leaves the animation playing. The full length after it makes one and a half
    // in all, past the end, and the state falls back to idle by itself.
    a.Update(frontend::CastleAnimation::kLevelUpLength * 0.5f);
    EXPECT_EQ(a.state, frontend::CastleAnimation::kLevelUp);
    a.Update(frontend::CastleAnimation::kLevelUpLength);
    EXPECT_EQ(a.state, frontend::CastleAnimation::kIdle);
}

}  // namespace
