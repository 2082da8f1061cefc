// `quillbarrow economy`: a short lab run (two personas, one player each, two days) is the same
// on one job and on several, its day records add up to the balances, its page draws in a
// browser, its services database gives the report the simulated days, and Ctrl-C stops it with
// what it played.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_files.h"

// Runs the built programs as child processes and checks the files and text they leave behind.
// ShortSessionsData prepares the input, LabArgs the command line, Start launches it and Wait turns
// its end into one number; Summary and Output then read the results. The EconomyLab tests share
// one finished run, made once before the first of them, and only read its output. The Ctrl-C test
// makes its own run, because it breaks it off. The variable declared here hands the test's
// environment on to the child.
extern char** environ;

namespace qb {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The directory is fixed when the tests are compiled, so the result does not depend on the folder
// they are started from.
std::string Bin(const char* name) {
    return std::string(QB_TEST_BINARY_DIR) + "/" + name;
}

// The shipped data with shorter sessions, so a test plays minutes, not hours.
fs::path ShortSessionsData(const fs::path& dir) {
    const fs::path data = dir / "data";
    // Works on a full copy, so the shipped files stay unchanged when the personas are rewritten.
    fs::copy(test::ShippedDataDir(), data, fs::copy_options::recursive);
    json personas = json::parse(test::ReadText(data / "Economy" / "Personas.json"));
    for (auto& p : personas["personas"]) p["sessionMinutes"] = 3;
    test::WriteText(data / "Economy" / "Personas.json", personas.dump(2));
    return data;
}

std::vector<std::string> LabArgs(const fs::path& data, const fs::path& out, int days, int jobs) {
    // The first entry is both the program to start and its argv[0]. The seed is fixed, so two runs
    // differ only in what the caller passes.
    return {Bin("quillbarrow"), "economy",     "--personas", "engaged,casual",
            "--players",        "1",           "--days",     std::to_string(days),
            "--seed",           "5",           "--jobs",     std::to_string(jobs),
            "--data",           data.string(), "--out",      out.string()};
}

// Takes the arguments by value: argv points into these strings, which live until the spawn has
// returned.
pid_t Start(std::vector<std::string> args, const fs::path& log) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the log, emptied first, and standard error is dropped, so a failure
    // message that prints the log shows standard output only.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // This form does not search PATH, so the program needs its full path. Errors come back as the
    // return value, and pid is only meaningful when that is 0.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Follows the shell's convention: a normal exit gives its code, a death by signal 128 plus the
    // signal's number, so SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

json Summary(const fs::path& out) {
    std::ifstream in(out / "summary.json");
    // A missing file gives a null value, which the callers catch with is_object.
    if (!in) return nullptr;
    json j = json::parse(in);
    // How long it took and how it was asked for are no part of what was played.
    j.erase("seconds");
    // The command has to go because the compared runs differ in their job count and output folder.
    j.erase("command");
    return j;
}

// Goes through the shell, so redirections in the command work. The exit status is not passed on,
// and a command that cannot be started gives an empty text.
std::string Output(const std::string& cmd) {
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
        pclose(p);
    }
    return text;
}

class EconomyLab : public ::testing::Test {
protected:
    // One run of three days on two jobs, shared by the checks of its outputs.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        data_ = ShortSessionsData(dir_->path());
        // The exit code is only stored here; the first test judges it, with the log as its
        // message.
        exit_ = Wait(Start(LabArgs(data_, dir_->path() / "two", kDays, 2), dir_->path() / "two.log"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path Out() { return dir_->path() / "two"; }
    static constexpr int kDays = 2;
    static inline test::TempDir* dir_ = nullptr;
    static inline fs::path data_;
    static inline int exit_ = -1;
};

TEST_F(EconomyLab, TheSameOnOneJobAsOnTwoAndTheDaysAddUp) {
    // Code 1 is accepted as well as 0, but the run on one job must then end with the same code.
    ASSERT_TRUE(exit_ == 0 || exit_ == 1) << test::ReadText(dir_->path() / "two.log");
    const fs::path one = dir_->path() / "one";
    ASSERT_EQ(Wait(Start(LabArgs(data_, one, kDays, 1), dir_->path() / "one.log")), exit_);
    const json summary = Summary(Out());
    ASSERT_TRUE(summary.is_object());
    // Compares everything that is left in the two summaries, so a result that depends on how the
    // jobs interleave shows up here.
    EXPECT_EQ(summary, Summary(one));
    EXPECT_TRUE(summary["problems"].empty()) << summary["problems"];
    for (const char* persona : {"engaged", "casual"}) {
        const json& players = summary["personas"][persona]["players"];
        ASSERT_EQ(players.size(), 1u) << persona;
        const json& days = players[0]["days"];
        ASSERT_EQ(days.size(), size_t(kDays)) << persona;
        int fights = 0;
        for (size_t d = 0; d < days.size(); ++d) {
            const json& day = days[d];
            // Each session of the day has one entry in the unlocks, even if it unlocked nothing.
            EXPECT_EQ(day["unlocks"].size(), day["sessions"].get<size_t>());
            fights += day["fights"]["won"].get<int>() + day["fights"]["lost"].get<int>() +
                      day["fights"]["drawn"].get<int>();
            // The first day has no earlier balance to compare with.
            if (d == 0) continue;
            // Every change of a balance went through the game's income and spending events.
            for (const char* currency : {"gems", "gold", "silver"}) {
                // For example, gold going from 120 to 150 is a change of 30, and an income of 50
                // less a spending of 20 must give the same 30.
                const long change =
                    day["balances"][currency].get<long>() - days[d - 1]["balances"][currency].get<long>();
                const long flow = day["income"][currency]["total"].get<long>() -
                                  day["spending"][currency]["total"].get<long>();
                EXPECT_EQ(change, flow) << persona << " day " << d << " " << currency;
            }
        }
        EXPECT_GT(fights, 0) << persona;
        // A few days make no whole week: only the last day's targets are judged.
        const json& targets = summary["personas"][persona]["summary"]["targets"];
        ASSERT_EQ(targets.size(), 3u);
        for (const auto& t : targets) EXPECT_TRUE(t.contains("measured") && t["pass"].is_boolean());
    }
}

TEST_F(EconomyLab, TheReportShowsThePlayersOnTheSimulatedDays) {
    ASSERT_TRUE(fs::exists(Out() / "services.db"));
    const std::string text =
        Output(Bin("quillbarrow-server") + " report --json --db " + (Out() / "services.db").string());
    // With exceptions off, bad input gives a value that is no object, so the check below fails and
    // prints the raw text.
    json report = json::parse(text, nullptr, false);
    ASSERT_TRUE(report.is_object()) << text;
    std::vector<std::string> days;
    for (const auto& d : report["dailyActive"]) {
        days.push_back(d["day"]);
        // One engaged and one casual player, both active on each simulated day.
        EXPECT_EQ(d["players"], 2) << d;
    }
    EXPECT_EQ(days, (std::vector<std::string>{"2027-01-04", "2027-01-05"}));
    ASSERT_FALSE(report["retention"].empty());
    EXPECT_EQ(report["retention"][0]["day"], 1);
    // Both players came back on the day after their first.
    EXPECT_EQ(report["retention"][0]["returned"], 2);
}

TEST_F(EconomyLab, ThePageDrawsItsChartsInABrowser) {
    const std::string html = test::ReadText(Out() / "index.html");
    ASSERT_FALSE(html.empty());
    // The first plain web address in the page has to be the SVG namespace, which is a name and is
    // not fetched. A page with no such address passes too, since both searches then give npos.
    EXPECT_EQ(html.find("http://"), html.find("http://www.w3.org/2000/svg")) << "nothing from outside";
    EXPECT_EQ(html.find("https://"), std::string::npos);
    // The variable is tested for null first, because a string cannot be built from a null pointer.
    // Only the exact value 1 turns a missing browser from a skip into a failure.
    const bool required =
        std::getenv("QB_REQUIRE_CHROMIUM") && std::string(std::getenv("QB_REQUIRE_CHROMIUM")) == "1";
    if (std::system("command -v chromium > /dev/null 2>&1") != 0) {
        if (required) FAIL() << "chromium is not installed (scripts/setup.sh installs it)";
        GTEST_SKIP() << "chromium is not installed: the page is not opened in a browser";
    }
    // The dump shows the page after its scripts have run, with the virtual time budget giving them
    // time to draw. The profile lies in the test's folder, away from the user's own.
    const std::string dom =
        Output("chromium --headless --no-sandbox --disable-gpu --user-data-dir=" +
               (dir_->path() / "chromium").string() + " --virtual-time-budget=2000 --dump-dom file://" +
               (Out() / "index.html").string() + " 2>/dev/null");
    // Six progress charts, two for each of three currencies, the win rate and two of unlocks.
    EXPECT_NE(dom.find("data-charts-drawn=\"15\""), std::string::npos) << dom.substr(0, 400);
    for (const char* chart : {"id=\"rating\"", "id=\"flow-0\"", "id=\"winrate\"", "id=\"unlocks\""})
        EXPECT_NE(dom.find(chart), std::string::npos) << chart;
    EXPECT_NE(dom.find("last day: no balance above its last 7 days of income"), std::string::npos);
}

TEST(EconomyLabStop, CtrlCStopsWithWhatWasPlayed) {
    test::TempDir dir;
    // Sixty days are far more than can be played before the signal, so the run is cut off in the
    // middle.
    const pid_t pid =
        Start(LabArgs(ShortSessionsData(dir.path()), dir.path() / "out", 60, 2), dir.path() / "log");
    // Must stop the test here: with -1, the kill below would signal every process this user is
    // allowed to signal.
    ASSERT_GT(pid, 0);
    // Until the first days are in, then Ctrl-C as a terminal sends it.
    for (int i = 0; i < 600 && !fs::exists(dir.path() / "out" / "players"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop waits at most 600 times 10 ms, 6 seconds, for the folder to appear. The folder
    // alone does not prove a finished day, so the run gets a little longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(pid, SIGINT);
    // SIGINT is 2, so 128 + 2; Wait gives the same number whether the program exits with 130
    // itself or dies by the signal.
    EXPECT_EQ(Wait(pid), 130);
    const json summary = Summary(dir.path() / "out");
    ASSERT_TRUE(summary.is_object());
    EXPECT_TRUE(summary["stopped"].get<bool>());
    size_t played = 0;
    for (const char* persona : {"engaged", "casual"})
        for (const auto& p : summary["personas"][persona]["players"]) {
            EXPECT_FALSE(p["complete"].get<bool>());
            played += p["days"].size();
            EXPECT_LT(p["days"].size(), 60u);
        }
    // Summed over both personas, as one of them may not have finished a day yet.
    EXPECT_GT(played, 0u);
    // The page is written for a broken-off run too.
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "index.html"));
}

}  // namespace
}  // namespace qb
