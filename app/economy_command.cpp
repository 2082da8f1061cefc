// `quillbarrow economy --personas engaged,casual --players N --days D --seed S --jobs J --out DIR`:
// the economy lab. Every player of every persona plays its sessions day after day through the
// real game on its own simulated clock; J worker processes share the players out (the game keeps
// process-wide services, so one game runs per process at a time). The parent shows the progress,
// and at the end (or on Ctrl-C, with what was played) writes DIR/summary.json, DIR/index.html
// and DIR/services.db, the players' service databases in one, for `quillbarrow-server report`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include <spdlog/spdlog.h>

#include "app/commands.h"
#include "app/economy_page.h"
#include "app/frame_pacer.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "game/economy_lab.h"
#include "game/economy_summary.h"
#include "server/embedded_services.h"

// POSIX leaves this declaration to the program; StartWorker passes it on so the workers inherit
// the environment, QB_ECONOMY_LOG included.
extern char** environ;

namespace qb::app {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Day 0 of every lab run: a Monday, so the weeks of the summary are calendar weeks.
constexpr int64_t kLabStart = 1799020800;  // 2027-01-04 00:00 UTC

// Filled from the command line, then turned back into arguments by StartWorker. An option that
// affects play has to be added there too, or the workers would run with its default.
struct EconomyOptions {
    std::string personas = "engaged,casual";
    int players = 10;
    int days = 30;
    uint64_t seed = 1;
    int jobs = 1;
    std::string out;
    std::string data;
    int worker = -1;  // internal: this process plays the players of one job
};

// One player's place in the run. Parent and workers each compute the same list, so the number and
// folder agree between processes without being sent.
struct PlannedPlayer {
    Persona persona;
    int index = 0;
    int number = 0;  // across personas
    uint64_t seed = 0;
    fs::path dir;
};

std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) out.push_back(name);
    return out;
}

std::string PlayerName(const PlannedPlayer& p) {
    return p.persona.name + "-" + std::to_string(p.index + 1);
}

// Expands each persona name into its players, in command-line order. The result depends on the
// options and the persona file alone, because every worker calls this again and must arrive at the
// parent's numbering. On a fault it returns nullopt with whole lines in error.
std::optional<std::vector<PlannedPlayer>> Plan(const EconomyOptions& o, std::string* error) {
    engine::AssetProvider assets(o.data.empty() ? engine::AssetProvider::DefaultRoot() : fs::path(o.data));
    DataErrors errors;
    auto personas = LoadPersonas(assets, errors);
    if (!personas) {
        for (const auto& e : errors.all()) *error += e.ToString() + "\n";
        return std::nullopt;
    }
    std::vector<PlannedPlayer> plan;
    const auto names = SplitNames(o.personas);
    if (names.empty()) {
        *error = "--personas names no persona\n";
        return std::nullopt;
    }
    for (const auto& name : names) {
        auto it = std::find_if(personas->begin(), personas->end(),
                               [&](const Persona& p) { return p.name == name; });
        if (it == personas->end()) {
            *error = "no persona '" + name + "' in Economy/Personas.json (there are:";
            for (const auto& p : *personas) *error += " " + p.name;
            *error += ")\n";
            return std::nullopt;
        }
        for (int i = 0; i < o.players; ++i) {
            PlannedPlayer p;
            p.persona = *it;
            p.index = i;
            p.number = int(plan.size());
            // Players differ by their number, runs by the seed; a player keeps its seed when more
            // players are asked for.
            uint64_t h = 1469598103934665603ull;  // FNV-1a of the name: the same on every build
            for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
            // With seed 1, a hash remainder of 5 and index 0 this is 1000003 + 5045 + 1 = 1005049.
            // The position of the persona in the list does not enter, so reordering the names
            // leaves the seeds alone.
            p.seed = o.seed * 1000003ull + (h % 1000) * 1009ull + uint64_t(i) + 1;
            p.dir = fs::path(o.out) / "players" / PlayerName(p);
            plan.push_back(std::move(p));
        }
    }
    return plan;
}

std::atomic<bool>& Stop() {
    return StopRequested();
}

// ---- the worker: one process, its share of the players in turn ----

int RunWorker(const EconomyOptions& o, const std::vector<PlannedPlayer>& plan) {
    // The game's lines of thousands of sessions would bury the progress; QB_ECONOMY_LOG=1 keeps
    // them for a look into one run.
    if (!std::getenv("QB_ECONOMY_LOG")) {
        engine::log::SetLevel(engine::log::Level::Error);
        spdlog::set_level(spdlog::level::err);
    }
    InstallStopSignals();
    for (const auto& p : plan) {
        // With 3 jobs, worker 1 plays numbers 1, 4, 7 and so on, which spreads each persona over
        // the workers.
        if (p.number % o.jobs != o.worker) continue;
        if (Stop()) break;
        std::error_code ec;
        fs::remove_all(p.dir, ec);
        fs::create_directories(p.dir, ec);
        LabPlayer player;
        player.persona = p.persona;
        player.index = p.index;
        player.seed = p.seed;
        player.days = o.days;
        player.start = kLabStart;
        player.dir = p.dir;
        player.dataDir = o.data;
        LabHooks hooks;
        hooks.stop = [] { return Stop().load(); };
        // The parent counts the lines that begin with "day ", so that prefix is the protocol
        // between them. The flush is needed because standard output is a pipe here and would
        // otherwise hold the lines back until its buffer fills.
        hooks.dayDone = [&p](int day) {
            std::printf("day %d %d\n", p.number, day);
            std::fflush(stdout);
        };
        hooks.startServices = [](const fs::path& dir, std::function<int64_t()> clock, std::string* url) {
            // The untyped handle returned below still destroys the server as a BackendServer, so
            // the services live as long as someone keeps that handle.
            std::shared_ptr<server::BackendServer> s =
                server::StartEmbeddedServices(dir, std::nullopt, 0, std::move(clock));
            *url = s->BaseUrl();
            return std::shared_ptr<void>(s);
        };
        ordered_json record = PlayLabPlayer(player, hooks);
        std::ofstream(p.dir / "record.json") << record.dump(1) << "\n";
    }
    // A worker that was told to stop also ends with 0; the parent learns of a player's error from
    // its record.
    return 0;
}

// ---- the parent ----

struct Worker {
    pid_t pid = -1;
    int out = -1;  // the read end of its standard output
    // Output read so far that has no newline yet; a read can end in the middle of a line.
    std::string pending;
};

// Runs this same executable again with the parent's options plus --worker k, its standard output
// tied to a pipe. The caller owns the returned read end and has to wait for the process.
std::optional<Worker> StartWorker(const EconomyOptions& o, int k) {
    std::vector<std::string> args = {"/proc/self/exe", "economy",
                                     "--personas",     o.personas,
                                     "--players",      std::to_string(o.players),
                                     "--days",         std::to_string(o.days),
                                     "--seed",         std::to_string(o.seed),
                                     "--jobs",         std::to_string(o.jobs),
                                     "--out",          o.out,
                                     "--worker",       std::to_string(k)};
    if (!o.data.empty()) args.insert(args.end(), {"--data", o.data});
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    Worker w;
    const int rc = posix_spawn(&w.pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent drops its copy of the write end at once. While it stayed open, the read end would
    // never report the end of output, and later workers would inherit it as well.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    w.out = fds[0];
    return w;
}

// The players' service databases in one: accounts and analytics events, each player's ids moved
// past the ones before, so the report counts every player on the days it lived.
bool MergeDatabases(const fs::path& target, const std::vector<fs::path>& sources, std::string* error) {
    std::error_code ec;
    // The copy below refuses an existing target, so an earlier result has to go first.
    fs::remove(target, ec);
    if (sources.empty()) return true;
    // The first database is taken whole and brings the tables along; the others are added row by
    // row, which is why the loop below starts at 1.
    fs::copy_file(sources.front(), target, ec);
    if (ec) {
        *error = "cannot copy " + sources.front().string() + ": " + ec.message();
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(target.c_str(), &db) != SQLITE_OK) {
        *error = "cannot open " + target.string();
        sqlite3_close(db);
        return false;
    }
    auto exec = [&](const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        *error = std::string(message ? message : "sqlite error") + " (" + target.string() + ")";
        sqlite3_free(message);
        return false;
    };
    bool ok = exec("PRAGMA journal_mode=DELETE");
    for (size_t i = 1; ok && i < sources.size(); ++i) {
        // The file name goes in as a bound parameter, never as SQL text.
        sqlite3_stmt* attach = nullptr;
        ok = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS player", -1, &attach, nullptr) == SQLITE_OK &&
             sqlite3_bind_text(attach, 1, sources[i].c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(attach) == SQLITE_DONE;
        sqlite3_finalize(attach);
        if (!ok) {
            *error = "cannot read " + sources[i].string();
            break;
        }
        // The shift is stored before any row is added, since inserting the accounts raises the
        // maximum the events still need. If main ends at id 3, accounts 1 and 2 of the player
        // become 4 and 5, and their events follow. The event rows' own ids are left out so new
        // ones are assigned. DETACH comes after COMMIT because SQLite refuses it inside a
        // transaction.
        ok = exec("BEGIN") &&
             exec("CREATE TEMP TABLE shift AS SELECT COALESCE(MAX(id), 0) AS by FROM main.accounts") &&
             exec(
                 "INSERT INTO main.accounts (id, player_id, created_at) SELECT id + (SELECT by FROM shift), "
                 "player_id, created_at FROM player.accounts") &&
             exec(
                 "INSERT INTO main.analytics_events (account_id, name, params, received_at, event_id, "
                 "occurred_at) SELECT account_id + (SELECT by FROM shift), name, params, received_at, "
                 "event_id, "
                 "occurred_at FROM player.analytics_events ORDER BY id") &&
             exec("DROP TABLE shift") && exec("COMMIT") && exec("DETACH DATABASE player");
    }
    // A step that failed midway leaves its transaction open; closing rolls that player back, while
    // those merged before stay.
    sqlite3_close(db);
    return ok;
}

// Starts the workers, follows their progress until the pipes have closed, collects their exit
// states, then builds the summary from the record files. The pipes serve only for progress; the
// results travel by disk.
int RunParent(const EconomyOptions& o, const std::vector<PlannedPlayer>& plan) {
    InstallStopSignals();
    std::error_code ec;
    fs::create_directories(fs::path(o.out) / "players", ec);
    if (ec) {
        std::cerr << "quillbarrow economy: cannot make " << o.out << ": " << ec.message() << "\n";
        return 2;
    }
    const auto began = std::chrono::steady_clock::now();
    std::vector<Worker> workers;
    for (int k = 0; k < o.jobs; ++k) {
        auto w = StartWorker(o, k);
        if (!w) {
            std::cerr << "quillbarrow economy: cannot start worker " << k << "\n";
            Stop() = true;
            break;
        }
        workers.push_back(*w);
    }
    const long total = long(plan.size()) * o.days;
    long done = 0, shownDone = -1, lastSecond = -1;
    bool forwarded = false;
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    size_t open = workers.size();
    while (open > 0) {
        if (Stop() && !forwarded) {
            // Ctrl-C reaches the workers from the terminal too; a plain signal to this process only
            // is passed on, so each saves the session under way and writes what it played.
            forwarded = true;
            // The workers are not waited for until the loop ends, so even one that has exited
            // keeps its pid and the signal cannot reach an unrelated process.
            for (auto& w : workers) ::kill(w.pid, SIGINT);
            std::cerr << "\nquillbarrow economy: stopping; the sessions under way are saved\n";
        }
        // Rebuilt on each pass because closed pipes drop out. The 200 ms limit lets a stop request
        // and the clock be noticed while the workers are silent.
        std::vector<pollfd> fds;
        for (auto& w : workers)
            if (w.out >= 0) fds.push_back({w.out, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
        for (auto& f : fds) {
            // A hang-up can arrive with output still unread, so it leads to a read too; the pipe
            // is closed only once read returns nothing or fails.
            if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w =
                *std::find_if(workers.begin(), workers.end(), [&](const Worker& x) { return x.out == f.fd; });
            char buffer[4096];
            const ssize_t n = ::read(w.out, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(w.out);
                w.out = -1;
                --open;
                continue;
            }
            w.pending.append(buffer, size_t(n));
            // If the text is "day 3 1", a newline and "day 3", one day is counted and the second
            // piece waits for its rest. Lines with another start are dropped uncounted.
            for (size_t nl; (nl = w.pending.find('\n')) != std::string::npos;) {
                if (w.pending.compare(0, 4, "day ") == 0) ++done;
                w.pending.erase(0, nl + 1);
            }
        }
        // One line, rewritten as the days come in (and each second, for the clock).
        const long shownSecond = long(seconds());
        if (done != shownDone || shownSecond != lastSecond) {
            shownDone = done;
            lastSecond = shownSecond;
            std::fprintf(stderr, "\rquillbarrow economy: %ld of %ld player-days, %ld s", done, total,
                         shownSecond);
            std::fflush(stderr);
        }
    }
    int failed = 0;
    for (auto& w : workers) {
        int status = 0;
        ::waitpid(w.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    std::fprintf(stderr, "\n");

    // The summary of what was played.
    ordered_json summary;
    summary["command"] = "quillbarrow economy --personas " + o.personas + " --players " +
                         std::to_string(o.players) + " --days " + std::to_string(o.days) + " --seed " +
                         std::to_string(o.seed) + " --jobs " + std::to_string(o.jobs) + " --out " + o.out;
    summary["start"] = "2027-01-04";
    summary["seconds"] = std::round(seconds() * 10) / 10;
    summary["stopped"] = Stop().load();
    std::map<std::string, ordered_json> byPersona;
    std::vector<std::string> order;
    std::vector<fs::path> databases;
    std::vector<std::string> problems;
    for (const auto& p : plan) {
        // The separate order list keeps the personas as the command line named them, since the map
        // sorts by name.
        if (!byPersona.count(p.persona.name)) {
            order.push_back(p.persona.name);
            byPersona[p.persona.name] = ordered_json::array();
        }
        std::ifstream in(p.dir / "record.json");
        if (!in) continue;
        ordered_json record;
        try {
            record = ordered_json::parse(in);
        } catch (const std::exception& e) {
            // The player's database is left out too, as the loop goes on before reaching it.
            problems.push_back(PlayerName(p) + ": unreadable record (" + e.what() + ")");
            continue;
        }
        // A record with an error still contributes its days and database.
        if (record.contains("error"))
            problems.push_back(PlayerName(p) + ": " + record["error"].get<std::string>());
        if (fs::exists(p.dir / "profile" / "services.db"))
            databases.push_back(p.dir / "profile" / "services.db");
        // The move empties the record, so this has to stay its last use.
        if (!record["days"].empty()) byPersona[p.persona.name].push_back(std::move(record));
    }
    ordered_json personas = ordered_json::object();
    bool pass = !order.empty();
    for (const auto& name : order) {
        // Computed before pass is combined, so each persona gets its verdict even after an earlier
        // one failed.
        ordered_json verdict = SummarizePersona(byPersona[name]);
        pass = pass && verdict["pass"].get<bool>();
        personas[name] = {{"summary", verdict}, {"players", byPersona[name]}};
    }
    summary["pass"] = pass;
    summary["problems"] = problems;
    summary["personas"] = personas;
    std::ofstream(fs::path(o.out) / "summary.json") << summary.dump(1) << "\n";
    std::ofstream(fs::path(o.out) / "index.html") << EconomyPage(summary);
    std::string error;
    if (!MergeDatabases(fs::path(o.out) / "services.db", databases, &error))
        std::cerr << "quillbarrow economy: the services database was not written: " << error << "\n";

    for (const auto& name : order) {
        std::cout << name << ":\n";
        for (const auto& t : personas[name]["summary"]["targets"])
            std::cout << "  " << (t["pass"].get<bool>() ? "pass" : "FAIL") << "  "
                      << t["name"].get<std::string>() << " (" << t["target"].get<std::string>()
                      << "): " << t["measured"].dump() << "\n";
    }
    for (const auto& p : problems) std::cerr << "quillbarrow economy: " << p << "\n";
    std::cout << "wrote " << (fs::path(o.out) / "summary.json").string() << ", index.html and services.db in "
              << std::round(seconds()) << " s\n";
    // A failed worker or a problem outranks a stop. 130 is the shell's usual code for an end by
    // Ctrl-C (128 plus signal 2). Missed targets show in the output and in summary.json but do not
    // change the exit code.
    if (failed > 0 || !problems.empty()) return 1;
    return Stop() ? 130 : 0;
}

}  // namespace

void RegisterEconomy(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("economy", "Play months of many players on a simulated clock and sum them up");
    auto o = std::make_shared<EconomyOptions>();
    cmd->add_option("--personas", o->personas, "Comma-separated persona names from Economy/Personas.json");
    cmd->add_option("--players", o->players, "Players per persona")->check(CLI::Range(1, 10000));
    cmd->add_option("--days", o->days, "Simulated days each player plays")->check(CLI::Range(1, 3650));
    cmd->add_option("--seed", o->seed, "Seed of the whole run");
    // At least one job, as RunWorker divides by this number.
    cmd->add_option("--jobs", o->jobs, "Worker processes")->check(CLI::Range(1, 256));
    cmd->add_option("--out", o->out, "Folder for summary.json, index.html and services.db")->required();
    cmd->add_option("--data", o->data, "Data folder (default: the shipped data)");
    // The empty group hides the option from the help text.
    cmd->add_option("--worker", o->worker, "(internal) play one job's players")->group("");
    // The lambda holds the options by shared pointer because CLI11 fills them after this function
    // has returned.
    cmd->callback([o] {
        std::string error;
        auto plan = Plan(*o, &error);
        if (!plan) {
            std::cerr << "quillbarrow economy: " << error;
            SetExitCode(2);
            return;
        }
        // StartWorker passes k from 0 up, so the default of -1 marks the parent.
        if (o->worker >= 0) {
            SetExitCode(RunWorker(*o, *plan));
            return;
        }
        SetExitCode(RunParent(*o, *plan));
    });
}

}  // namespace qb::app
