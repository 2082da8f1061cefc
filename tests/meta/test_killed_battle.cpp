// A game killed with SIGKILL anywhere in a battle: the next start counts the battle as lost,
// once, and every fight the profile counts has exactly one fight_end, on the device and on the
// services. The kills are real: the game kills itself at a named step (QB_KILL_AT), or this test
// kills it from outside at a moment it does not choose.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "meta/core/meta_game_manager.h"
#include "meta_fixture.h"
#include "play_process.h"
#include "support/local_services.h"

namespace qb {
namespace {

using nlohmann::json;
using test::StartPlay;
using test::StoredSave;
using test::Wait;

const std::vector<std::string> kOffline = {"--services", "none", "--skip-tutorial"};

std::vector<json> Outbox(const std::filesystem::path& dir) {
    std::vector<json> out;
    std::istringstream in(test::ReadText(dir / "analytics" / "outbox.jsonl"));
    for (std::string line; std::getline(in, line);)
        if (auto j = json::parse(line, nullptr, false); j.is_object()) out.push_back(j);
    return out;
}

// The fight counts the fight_end events carry, each once, are 1..fightCount: no fight without
// its event, no event twice.
void ExpectOneFightEndPerFight(const std::vector<json>& fightEnds, int fightCount, const std::string& where) {
    std::vector<int> counts;
    std::set<std::string> ids;
    for (const auto& e : fightEnds) {
        counts.push_back(e["params"]["fightCount"].get<int>());
        ids.insert(e["id"].get<std::string>());
    }
    std::sort(counts.begin(), counts.end());
    std::vector<int> expected(size_t(std::max(0, fightCount)));
    for (int i = 0; i < fightCount; ++i) expected[size_t(i)] = i + 1;
    EXPECT_EQ(counts, expected) << where;
    EXPECT_EQ(ids.size(), fightEnds.size()) << where;
}

std::vector<json> FightEnds(const std::vector<json>& events) {
    std::vector<json> out;
    for (const auto& e : events)
        if (e["name"] == "fight_end") out.push_back(e);
    return out;
}

// A start that only opens the meta screen: it settles what the killed run left.
std::string Restart(const std::filesystem::path& profile, const std::vector<std::string>& how,
                    const std::filesystem::path& err) {
    std::vector<std::string> args = how;
    args.insert(args.end(), {"--frames", "240"});
    EXPECT_EQ(Wait(StartPlay(profile, args, err, {}, true)), 0) << test::ReadText(err);
    return test::ReadText(err);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct KillCase {
    const char* point;  // QB_KILL_AT
    int fights;         // what the profile counts after the next start
    bool countedAsLoss;
};

TEST(KilledBattle, AKillAtEveryStepOfAFightLeavesOneCountAndOneEventPerFight) {
    const KillCase cases[] = {
        {"battle-started:1", 1, true},  {"result-applied:1", 1, true}, {"result-written:1", 1, false},
        {"events-queued:1", 1, false},  {"battle-started:3", 3, true}, {"result-applied:2", 2, true},
        {"result-written:3", 3, false}, {"events-queued:2", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        test::TempDir dir;
        auto profile = dir / "profile";
        std::vector<std::string> args = kOffline;
        args.push_back("--autoplay");
        EXPECT_EQ(Wait(StartPlay(profile, args, dir / "killed.err", {std::string("QB_KILL_AT=") + c.point})),
                  128 + SIGKILL);
        json killed = StoredSave(profile);
        ASSERT_FALSE(killed.is_null());

        std::string log = Restart(profile, kOffline, dir / "next.err");
        json s = StoredSave(profile);
        EXPECT_EQ(s["fightCount"], c.fights);
        EXPECT_EQ(s["battleUnderWay"], "");
        EXPECT_EQ(s["eventsToQueue"], json::array());
        EXPECT_EQ(Count(log, MetaGameManager::kBattleCountedAsLoss), c.countedAsLoss ? 1 : 0);
        if (c.countedAsLoss) {
            // Counted as a real loss would be: one more fight and one more lost in a row.
            EXPECT_EQ(s["fightCount"], killed["fightCount"].get<int>() + 1);
            EXPECT_EQ(s["loseStreak"], killed["loseStreak"].get<int>() + 1);
            EXPECT_LE(s["rating"], killed["rating"]);
            EXPECT_EQ(s["lastGameIsWin"], false);
        }
        auto fightEnds = FightEnds(Outbox(profile));
        ExpectOneFightEndPerFight(fightEnds, c.fights, "outbox");
        if (c.countedAsLoss) {
            EXPECT_EQ(fightEnds.back()["params"]["result"], "lose");
        }

        // Once settled, it stays settled: a further start changes nothing of it.
        log = Restart(profile, kOffline, dir / "again.err");
        EXPECT_EQ(StoredSave(profile)["fightCount"], c.fights);
        EXPECT_EQ(Count(log, MetaGameManager::kBattleCountedAsLoss), 0);
        EXPECT_EQ(FightEnds(Outbox(profile)).size(), size_t(c.fights));
    }
}

TEST(KilledBattle, AGuidedBattleKilledIsPlayedAgainAndNotCounted) {
    test::TempDir dir;
    auto profile = dir / "profile";
    // A new profile starts in its first, guided battle.
    EXPECT_EQ(Wait(StartPlay(profile, {"--services", "none", "--autoplay"}, dir / "killed.err",
                             {"QB_KILL_AT=result-applied:1"})),
              128 + SIGKILL);
    std::string log = Restart(profile, {"--services", "none"}, dir / "next.err");
    json s = StoredSave(profile);
    EXPECT_EQ(s["fightCount"], 0);
    EXPECT_EQ(s["loseStreak"], 0);
    EXPECT_EQ(s["battleUnderWay"], "");
    EXPECT_EQ(Count(log, MetaGameManager::kBattleCountedAsLoss), 0);
    EXPECT_TRUE(FightEnds(Outbox(profile)).empty());
}

// The services' copy of the events, by account: fight_end's fight counts.
std::map<int64_t, std::vector<json>> ServerFightEnds(const std::filesystem::path& db) {
    std::map<int64_t, std::vector<json>> out;
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(
                  h, "SELECT account_id, params, event_id FROM analytics_events WHERE name = 'fight_end'", -1,
                  &st, nullptr),
              SQLITE_OK);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        json params = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        json flat = json::object();
        for (auto& [k, v] : params.items()) flat[k] = v.is_object() && v.contains("value") ? v["value"] : v;
        const char* id = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        out[sqlite3_column_int64(st, 0)].push_back({{"id", id ? id : ""}, {"params", flat}});
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

TEST(KilledBattle, KillsFromOutsideAtAnyMomentLeaveTheServicesOneEventPerFight) {
    test::TempDir dir;
    auto services = test::StartLocalServices(dir.path(), 8);
    const std::string url = "http://127.0.0.1:" + std::to_string(services->Port());
    auto profile = dir / "profile";
    const std::vector<std::string> online = {"--services", url, "--skip-tutorial"};
    std::mt19937 random(29);
    int counted = 0;
    for (int round = 0; round < 8; ++round) {
        std::vector<std::string> args = online;
        args.push_back("--autoplay");
        pid_t run = StartPlay(profile, args, dir / "run.err");
        ASSERT_GT(run, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 900));
        ::kill(run, SIGKILL);
        Wait(run);
        json killed = StoredSave(profile);
        if (!killed.is_null() && !killed["battleUnderWay"].get<std::string>().empty()) ++counted;
    }
    EXPECT_GT(counted, 0) << "some kills hit a battle under way";
    // The last start settles and delivers what is left.
    Restart(profile, online, dir / "last.err");
    json s = StoredSave(profile);
    const int fights = s["fightCount"];
    EXPECT_GT(fights, 0);
    EXPECT_EQ(s["battleUnderWay"], "");
    EXPECT_TRUE(Outbox(profile).empty()) << "everything delivered";
    auto byAccount = ServerFightEnds(dir / "services.db");
    ASSERT_EQ(byAccount.size(), 1u);
    ExpectOneFightEndPerFight(byAccount.begin()->second, fights, "services");
}

}  // namespace
}  // namespace qb
