// Determinism of whole matches: a replay of the bot's commands ends in the same state, and a
// batch gives the same results whatever the number of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "game/batch_runner.h"
#include "game/match_record.h"
#include "game/match_runner.h"
#include "support/shipped_data.h"

using namespace qb;

// Plays whole matches on the shipped battle data and compares their reports, mainly by state hash.
// Commands leave a match through the vector behind MatchOptions::record, go through JSON text and
// back, and enter a second match through MatchOptions::replay. The MatchRecord tests send the
// options along the same path, so nothing from the first run has to be remembered. The rest give
// the parsers, the data folder hash and the batch runner edge values, and check that what is
// refused comes with a reason.
TEST(Replay, PlayingBackTheRecordedCommandsEndsInTheSameState) {
    engine::log::SetLevel(engine::log::Level::Warn);
    MatchOptions o;
    o.seed = 11;
    std::vector<BattleCommand> log;
    // The match writes into this vector, which the test owns, so it has to outlive the run.
    o.record = &log;
    MatchReport recorded = RunMatch(test::ShippedBattleData(), o);
    // A replay of an almost empty log would agree with the recording without showing anything
    // about commands, so the test stops here in that case.
    ASSERT_GT(log.size(), 10u);
    // The bot merges and releases, so the record holds every kind it gives.
    for (auto kind : {BattleCommand::Kind::Buy, BattleCommand::Kind::Merge, BattleCommand::Kind::Release})
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [kind](const BattleCommand& c) {
            return c.kind == kind;
        })) << CommandName(kind);

    // Through the file format, as the replay command reads it.
    std::vector<BattleCommand> commands;
    for (const auto& c : log) {
        std::string error;
        // Dumping to text and parsing again, rather than passing the JSON object on, makes a
        // number that loses precision in print show up as a difference from c.
        auto back = BattleCommand::FromJson(nlohmann::json::parse(c.ToJson().dump()), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, c);
        commands.push_back(*back);
    }
    MatchOptions replay;
    replay.seed = 11;
    // The replay gets the parsed copies and not log itself, so the state hash below also covers
    // the file format.
    replay.replay = &commands;
    MatchReport played = RunMatch(test::ShippedBattleData(), replay);
    EXPECT_EQ(played.replayFailures, 0u);
    EXPECT_EQ(played.stateHash, recorded.stateHash);
    EXPECT_EQ(played.result, recorded.result);
    EXPECT_EQ(played.blueMerges, recorded.blueMerges);

    // A different seed with the same actions is a different match.
    replay.seed = 12;
    // The replay pointer is still set, so only the seed differs. This shows the hash reacts to a
    // changed match, without which the equality above would mean little.
    EXPECT_NE(RunMatch(test::ShippedBattleData(), replay).stateHash, recorded.stateHash);
}

TEST(Replay, MalformedCommandsAreRefusedWithAReason) {
    // A command is an array of frame, kind and the arguments of that kind. The cases cover a
    // missing or unknown kind, an object in place of the array, a negative frame, too many or too
    // few arguments, and values out of range. The number 1e39 is a valid double but lies above the
    // largest float, about 3.4e38.
    for (const char* text : {R"([1])", R"([1, "jump"])", R"([1, "drag", 0, 1, 2, "field", 0])",
                             R"({"frame": 1})", R"([-1, "buy"])", R"([1, "buy", 3])", R"([1, "merge", 0])",
                             R"([1, "merge", 0, 12])", R"([1, "release", -1, 0, -3])",
                             R"([1, "release", 2, "x", -3])", R"([1, "release", 2, 1e39, -3])"}) {
        // A fresh string for each case, so a reason left by the previous one cannot pass the check
        // below.
        std::string error;
        EXPECT_FALSE(BattleCommand::FromJson(nlohmann::json::parse(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Batch, SameResultsForAnyNumberOfWorkers) {
    engine::log::SetLevel(engine::log::Level::Warn);
    MatchOptions o;
    o.seed = 100;
    auto one = RunBatch(test::ShippedBattleData(), o, 6, 1);
    auto three = RunBatch(test::ShippedBattleData(), o, 6, 3);
    ASSERT_EQ(one.size(), 6u);
    // Reports are compared index by index, so their order must not depend on which worker finishes
    // first.
    for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].ToJson().dump(), three[i].ToJson().dump()) << i;
    EXPECT_EQ(Summarize(one, 180).ToJson().dump(), Summarize(three, 180).ToJson().dump());
    // Match i is the single match of seed S + i.
    MatchOptions single = o;
    // The batch started at seed 100, so seed 103 is the match at index 3.
    single.seed = 103;
    EXPECT_EQ(RunMatch(test::ShippedBattleData(), single).stateHash, one[3].stateHash);
}

// A record carries every input that shapes the match, so a match played with its own deck and
// progress replays to the same state from the file alone.
TEST(MatchRecord, AMatchWithItsOwnDeckReplaysFromTheRecordAlone) {
    engine::log::SetLevel(engine::log::Level::Warn);
    MatchOptions o;
    o.seed = 21;
    o.rating = 400;
    o.fightCount = 7;
    o.loseStreak = 4;
    o.blueDeck = {{Heroes::Ranger, 3}, {Heroes::Tank, 2}};
    // 0.25 is exact in binary, so the value can be compared with == after its trip through text.
    o.villageParameters = {{Params::AllDmg, 0.25f}};
    std::vector<BattleCommand> log;
    o.record = &log;
    MatchReport recorded = RunMatch(test::ShippedBattleData(), o);

    MatchRecord record;
    record.options = o;
    // The copied options still point at log. The record holds the commands by value in its own
    // field, so the pointer is dropped.
    record.options.record = nullptr;
    // Any text serves here: the test only checks that it comes back unchanged.
    record.dataHash = "0123456789abcdef";
    record.commands = log;
    record.stateHash = HashText(recorded.stateHash);
    std::string error;
    auto back = MatchRecordFromJson(nlohmann::json::parse(MatchRecordToJson(record).dump()), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->version, kMatchRecordVersion);
    EXPECT_EQ(back->dataHash, record.dataHash);
    ASSERT_EQ(back->options.blueDeck.size(), 2u);
    EXPECT_EQ(back->options.blueDeck[0].hero, Heroes::Ranger);
    EXPECT_EQ(back->options.blueDeck[0].level, 3);
    EXPECT_EQ(back->options.loseStreak, 4);
    EXPECT_EQ(back->options.villageParameters, o.villageParameters);

    // Everything for the second match comes from the parsed record and nothing from o, so an input
    // lost on the way would change the final state.
    MatchOptions replay = back->options;
    replay.replay = &back->commands;
    MatchReport played = RunMatch(test::ShippedBattleData(), replay);
    EXPECT_EQ(played.replayFailures, 0u);
    EXPECT_EQ(HashText(played.stateHash), back->stateHash);
}

TEST(MatchRecord, AMinimalRecordReadsWithItsDefaultsAndBadOnesAreRefusedWithAReason) {
    std::string error;
    // Version 3 is the one accepted: below, 2 is told to record again and 4 is called newer.
    auto minimal = MatchRecordFromJson(
        nlohmann::json::parse(R"({"version": 3, "seed": 5, "rating": 300, "commands": []})"), &error);
    ASSERT_TRUE(minimal) << error;
    EXPECT_EQ(minimal->version, 3);
    EXPECT_TRUE(minimal->dataHash.empty());
    EXPECT_TRUE(minimal->options.blueDeck.empty());
    EXPECT_TRUE(minimal->options.villageParameters.empty());
    EXPECT_EQ(minimal->options.rating, 300);

    struct Case {
        const char* text;
        const char* why;  // a piece of the reason given
    };
    // A text without a version but with actions is taken as version 1, while one with neither
    // actions nor commands is no record at all. Frames 9 and then 4 break the rule that commands
    // never go back in time.
    for (Case c : {
             // Older records held the pixels of the window they were made in.
             Case{R"({"seed": 5, "rating": 300, "actions": []})", "version 1"},
             Case{R"({"version": 2, "seed": 5, "actions": [[3, "buy"]]})", "record the match again"},
             Case{R"({"version": 4, "seed": 5, "commands": []})", "newer"},
             Case{R"({"version": 3, "seed": 5, "commands": [], "blueDeck": [["Tank", 2147483647]]})",
                  "card level"},
             Case{R"({"version": 3, "seed": 5, "commands": [], "blueDeck": [["Wizard", 1]]})", "Wizard"},
             Case{R"({"version": 3, "seed": 5, "commands": [], "rating": -3})", "out of range"},
             Case{R"({"version": 3, "seed": 5, "commands": [], "village": [["Luck", 1]]})", "village"},
             Case{R"({"version": 3, "seed": 5, "commands": [[9, "buy"], [4, "buy"]]})", "frame order"},
             Case{R"({"version": 3, "seed": 5, "commands": [[9, "fly"]]})", "fly"},
             Case{R"({"seed": 5})", "not a recorded match"},
         }) {
        EXPECT_FALSE(MatchRecordFromJson(nlohmann::json::parse(c.text), &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
    }
}

TEST(MatchRecord, TheDataHashFollowsTheDataFilesOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "record_hash_data";
    // The build folder survives between runs, and a B.json left by the last one would already be
    // part of the first hash.
    fs::remove_all(dir);
    fs::create_directories(dir / "Options");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // folder is hashed.
    auto write = [&](const char* file, const char* text) { std::ofstream(dir / file) << text; };
    write("Options/A.json", R"({"hp": 1})");
    write("README.md", "notes");
    const std::string first = DataFolderHash(dir);
    write("README.md", "other notes");
    EXPECT_EQ(DataFolderHash(dir), first);
    write("Options/A.json", R"({"hp": 2})");
    EXPECT_NE(DataFolderHash(dir), first);
    // A.json goes back to its first content, so the new B.json is the only difference from the
    // first hash.
    write("Options/A.json", R"({"hp": 1})");
    write("Options/B.json", "{}");
    EXPECT_NE(DataFolderHash(dir), first);
}

TEST(MatchRecord, DeckTextTakesTheRangesADeckInTheDataMay) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Levels run from 1 to 15 and a bare name needs none. Five cards pass, repeats included, and
    // six do not. 99999999999 does not even fit a 32-bit int, so it must be refused and not
    // wrapped into range.
    for (Case c :
         {Case{"Tank", true}, Case{"Tank:15,Ranger:1", true},
          Case{"Tank:1,Tank:1,Tank:1,Tank:1,Tank:1", true}, Case{"Tank:16", false}, Case{"Tank:0", false},
          Case{"Tank:2147483647", false}, Case{"Tank:99999999999", false}, Case{"Tank:3x", false},
          Case{"Wizard:1", false}, Case{"", false}, Case{"Tank,Tank,Tank,Tank,Tank,Tank", false}}) {
        std::string error;
        auto deck = ParseDeckText(c.text, &error);
        EXPECT_EQ(deck.has_value(), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(Batch, ABatchPastTheLargestIsRefusedBeforeAnyMatch) {
    auto reports = RunBatch(test::ShippedBattleData(), MatchOptions{}, kMaxBatchMatches + 1, 1);
    // The refusal is a single report carrying the error, not one report per match asked for.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].error.find("at most"), std::string::npos);
}
