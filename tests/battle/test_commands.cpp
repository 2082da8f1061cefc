// The player's commands: each is refused with a reason when the board or the mana does not allow
// it and changes nothing then; one given during a frame runs at the start of the next; a release
// names a field point, whatever the pointer's pixels were.
#include <gtest/gtest.h>

#include "battle/commands.h"
#include "test_board_fixture.h"

namespace qb::boardtest {
namespace {

// Each case starts from a fresh board. Its setUp prepares the board and returns the command under
// test; the test then notes cards, mana and castle level, tries the command and compares them
// again.
TEST(Commands, EachIsRefusedWithAReasonWhenItCannotRunAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<BattleCommand(BoardFixture&)> setUp;
        // A piece of the refusal text, looked up with find, so the rest of the wording may change
        // freely.
        const char* why;
    };
    const std::vector<Case> cases = {
        {"buy without mana", [](BoardFixture&) { return BattleCommand::Buy(); }, "no mana"},
        {"buy on a full board",
         [](BoardFixture& f) {
             // The merge levels cycle through 1 to 6, so slot 7 holds a Tank of level 2. What
             // matters is that no slot stays free.
             for (int i = 0; i < UIHeroSpawner::kSlotCount; ++i) f.Card(i, Heroes::Tank, 1 + i % 6);
             // With mana to spare, the missing slot is the only thing that can stop the purchase.
             f.game().economy().SetMana(Team::blue, 500);
             return BattleCommand::Buy();
         },
         "free slot"},
        {"upgrade without mana", [](BoardFixture&) { return BattleCommand::Upgrade(); }, "no mana"},
        {"merge from an empty slot",
         [](BoardFixture& f) {
             f.Card(1, Heroes::Tank);
             return BattleCommand::Merge(0, 1);
         },
         "no card in slot 0"},
        {"merge of two kinds",
         [](BoardFixture& f) {
             f.Card(0, Heroes::Tank);
             f.Card(1, Heroes::Ranger);
             return BattleCommand::Merge(0, 1);
         },
         "differ"},
        {"merge of two levels",
         [](BoardFixture& f) {
             // The kind is the same on both slots, so the level alone makes this merge impossible.
             f.Card(0, Heroes::Tank, 1);
             f.Card(1, Heroes::Tank, 2);
             return BattleCommand::Merge(0, 1);
         },
         "differ"},
        {"merge into itself",
         [](BoardFixture& f) {
             f.Card(0, Heroes::Tank);
             return BattleCommand::Merge(0, 0);
         },
         "differ"},
        {"release from an empty slot",
         [](BoardFixture&) {
             return BattleCommand::Release(3, {0, 0, -4});
         },
         "no card in slot 3"},
        {"release at no point",
         [](BoardFixture& f) {
             // The card is there, so the point must be what is refused. Any ordered comparison
             // with NaN is false, which means a test such as x < min || x > max would let this
             // point through.
             f.Card(0, Heroes::Tank);
             return BattleCommand::Release(0, {std::nanf(""), 0, -4});
         },
         "not on the field"},
        {"anything once the battle is over",
         [](BoardFixture& f) {
             f.Card(0, Heroes::Tank);
             // The battle ends before the command is tried; the filled slot and the valid point
             // rule out the other reasons.
             f.scene->commands.Execute(BattleCommand::Leave());
             return BattleCommand::Release(0, {0, 0, -4});
         },
         "over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardFixture f;
        // This must come before the values below are read, because setUp itself places cards and
        // sets mana.
        const BattleCommand command = c.setUp(f);
        const size_t cards = f.board().Cards().size();
        const int mana = f.game().economy().Mana(Team::blue),
                  castle = f.game().match().CastleLevel(Team::blue);
        std::vector<BattleCommand> record;
        // Attached only after setUp: the Leave that one case executes there succeeds, and would
        // otherwise leave an entry in the list that must stay empty.
        f.scene->commands.record = &record;
        // Check gives the reason without running the command; Execute must then refuse for the
        // same reason and keep it in lastRefusal.
        EXPECT_NE(f.scene->commands.Check(command).find(c.why), std::string::npos)
            << f.scene->commands.Check(command);
        EXPECT_FALSE(f.scene->commands.Execute(command));
        EXPECT_NE(f.scene->commands.lastRefusal().find(c.why), std::string::npos);
        // A command that had been queued in spite of the refusal would run in this frame and show
        // in the comparisons below.
        f.Step();
        EXPECT_EQ(f.board().Cards().size(), cards);
        EXPECT_EQ(f.game().economy().Mana(Team::blue), mana);
        EXPECT_EQ(f.game().match().CastleLevel(Team::blue), castle);
        EXPECT_TRUE(f.game().field().GroundHeroUnitList(Team::blue).empty());
        EXPECT_TRUE(record.empty()) << "a refused command is not recorded";
    }
}

// The first purchase comes from outside a frame and takes effect before Execute returns. The
// second comes from a component's update, so it is accepted there and carried out one frame later.
TEST(Commands, BetweenFramesTheyRunAtOnceDuringAFrameAtTheStartOfTheNext) {
    BoardFixture f;
    f.game().economy().SetMana(Team::blue, 500);
    std::vector<BattleCommand> record;
    f.scene->commands.record = &record;
    const uint64_t frame = f.world().clock.frameCount;

    ASSERT_TRUE(f.scene->commands.Execute(BattleCommand::Buy()));
    EXPECT_EQ(f.board().Cards().size(), 1u);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].frame, frame + 1) << "stamped with the frame it runs before";

    // A component that gives a command in its update, as the bot does.
    struct Giver : engine::Component {
        BattleCommands* commands = nullptr;
        bool gave = false;
        void Update() override {
            // True means accepted, not yet carried out. A refused command would be given again on
            // the next update, an accepted one is not repeated.
            if (!gave) gave = commands->Execute(BattleCommand::Buy());
        }
    };
    auto* giver = f.world().CreateObject("Giver")->AddComponent<Giver>();
    // Must be set before the first step, since Update uses the pointer without a check.
    giver->commands = &f.scene->commands;
    f.Step();  // it gives the command in its update
    ASSERT_TRUE(giver->gave);
    EXPECT_EQ(f.board().Cards().size(), 1u) << "waits for the next frame";
    f.Step();
    EXPECT_EQ(f.board().Cards().size(), 2u);
    ASSERT_EQ(record.size(), 2u);
    // The stamp is the frame that has just run the purchase, not the earlier one in which the
    // component gave it.
    EXPECT_EQ(record[1].frame, f.world().clock.frameCount);
}

TEST(Commands, AReleaseLandsAtItsFieldPointOnTheBlueHalfAndAMergeRaisesTheTarget) {
    BoardFixture f;
    f.Card(0, Heroes::Tank);
    f.Card(5, Heroes::Tank);
    f.Card(9, Heroes::Ranger);
    ASSERT_TRUE(f.scene->commands.Execute(BattleCommand::Merge(0, 5)));
    ASSERT_EQ(f.board().Cards().size(), 2u);
    // The second slot named is the target: it keeps its card, now at level 2, while the card of
    // the first slot is used up and three cards become two.
    EXPECT_EQ(f.board().SlotAt(5)->Card()->currentHeroMergeLevel, 2);
    EXPECT_EQ(f.game().match().CountOfMerges(), 1);

    // A point past the middle line lands on it; the row is the card's slot's.
    ASSERT_TRUE(f.scene->commands.Execute(BattleCommand::Release(9, {2.5f, 0, 3})));
    ASSERT_EQ(f.game().field().GroundHeroUnitList(Team::blue).size(), 1u);
    auto* hero = f.game().field().GroundHeroUnitList(Team::blue)[0].unitObject->GetComponent<Hero>();
    ASSERT_NE(hero, nullptr);
    const engine::Vec3 at = hero->gameObject()->position();
    EXPECT_FLOAT_EQ(at.x, 2.5f);
    // Blue's half ends at z = 0, so a z of 3 is cut to 0 while x stays as given.
    EXPECT_FLOAT_EQ(at.z, 0);
    EXPECT_EQ(hero->slotRow, 2);
    EXPECT_EQ(f.board().SlotAt(9)->Card(), nullptr);
}

TEST(Commands, LeavingEndsTheBattleAsALossOnce) {
    BoardFixture f;
    ASSERT_TRUE(f.scene->commands.Execute(BattleCommand::Leave()));
    ASSERT_TRUE(f.game().match().Outcome());
    EXPECT_EQ(*f.game().match().Outcome(), Result::lose);
    // The first Leave has already decided the battle, so the second is refused like any other
    // command after the end.
    EXPECT_FALSE(f.scene->commands.Execute(BattleCommand::Leave()));
}

}  // namespace
}  // namespace qb::boardtest
