// The real game in a real window, driven as a person drives it: a virtual X display of its own
// (Xvfb), `quillbarrow play` started with nothing but a fresh profile folder and a layout file,
// real X pointer events from xdotool aimed at the rectangles the game reports in its layout
// file, pictures of the window taken from the X server, and the profile read from disk.
//
// Every wait polls for a condition with an overall bound, so a slow machine only waits longer
// and a broken game fails with a message instead of hanging.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/preferences.h"
#include "x_window.h"

namespace qb::desktop {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

inline bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

// Polls `done` every 50 ms until it holds or `seconds` have passed.
inline bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A child process with its output in a file; killed if still running when destroyed.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
            int notifyFd = -1) {
        pid_ = fork();
        if (pid_ == 0) {
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            (void)notifyFd;
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Process() {
        if (Running()) {
            kill(pid_, SIGKILL);
            Wait(5);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool Running() {
        if (status_) return false;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
        return !status_;
    }
    // The exit status once the process ended within `seconds`.
    std::optional<int> Wait(double seconds) {
        WaitFor([this] { return !Running(); }, seconds);
        if (!status_) return std::nullopt;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    }
    void Signal(int sig) { kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// An X server of our own for one test: nothing else draws on it or moves its pointer.
class VirtualDisplay {
public:
    // `width` x `height` pixels; with `windowManager`, openbox manages its windows (resizing them
    // and making them fullscreen, as a desktop does) when it is installed.
    explicit VirtualDisplay(int width = 720, int height = 1280, bool windowManager = false) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number of the display it picked once it accepts clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        x_ = std::make_unique<XConnection>(name_);
        if (windowManager && x_->ok() && OnPath("openbox")) {
            wm_ = fork();
            if (wm_ == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                setenv("DISPLAY", name_.c_str(), 1);
                execlp("openbox", "openbox", "--sm-disable", nullptr);
                _exit(127);
            }
            WaitFor([&] { return x_->HasWindowManager(); }, 20);
        }
    }
    ~VirtualDisplay() {
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
        x_.reset();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return x_ && x_->ok(); }
    const std::string& name() const { return name_; }
    XConnection& x() const { return *x_; }

private:
    pid_t pid_ = -1, wm_ = -1;
    std::string name_;
    std::unique_ptr<XConnection> x_;
};

inline Box BoxOf(const json& e) {
    return {e.value("x", 0), e.value("y", 0), e.value("w", 0), e.value("h", 0)};
}

inline bool Inside(const Box& outer, int x, int y) {
    return x >= outer.x && x < outer.x + outer.w && y >= outer.y && y < outer.y + outer.h;
}

// "card:<kind>:<level>" with ":grey" while it cannot be dragged; kind and level make a pair.
inline std::string CardKey(const json& card) {
    std::string s = card.value("sprite", "");
    if (auto grey = s.find(":grey"); grey != std::string::npos) s.erase(grey);
    return s;
}

// One run of the game on its own display, with its profile folder and layout file.
class DesktopGame : public ::testing::Test {
protected:
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    fs::path dir, profile, layoutFile;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<Process> game;
    unsigned long window = 0;
    // The display a test gets; a test that resizes its window or makes it fullscreen sets these
    // in its constructor.
    int displayWidth = 720, displayHeight = 1280;
    bool windowManager = false;

    void SetUp() override {
        if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        dir = fs::path(QB_TEST_BINARY_DIR) / "desktop" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        profile = dir / "profile";
        fs::create_directories(profile);
        layoutFile = dir / "layout.json";
        display = std::make_unique<VirtualDisplay>(displayWidth, displayHeight, windowManager);
        ASSERT_TRUE(display->ok()) << "Xvfb did not start";
    }

    void TearDown() override {
        game.reset();
        display.reset();
    }

    std::string Log() const {
        std::stringstream s;
        s << std::ifstream(dir / "game.txt").rdbuf();
        return s.str();
    }

    // A profile past the tutorial, as a first short run leaves it.
    void MakeProfilePastTheTutorial() {
        const std::string cmd =
            bin.string() + " play --headless --skip-tutorial --services none --frames 120" +
            " --profile-dir " + profile.string() + " > " + (dir / "first_run.txt").string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(Profile().value("isTutorialCompleted", false));
    }

    // `quillbarrow play` as a player starts it: paced, in a window, on the profile folder.
    // `env` adds to (or overrides) its environment: "SDL_AUDIODRIVER=disk" records its sound.
    void StartGame(const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {}) {
        fs::remove(layoutFile);
        std::vector<std::string> argv = {bin.string(),     "play",          "--profile-dir",
                                         profile.string(), "--layout-file", layoutFile.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<std::string> environment{"DISPLAY=" + display->name(), "SDL_AUDIODRIVER=dummy"};
        environment.insert(environment.end(), env.begin(), env.end());
        game = std::make_unique<Process>(argv, environment, dir / "game.txt");
        ASSERT_TRUE(WaitFor([&] { return !Layout().is_null() || !game->Running(); }, 60))
            << "no layout file: " << Log();
        ASSERT_TRUE(game->Running()) << Log();
        std::string id = Output("xdotool search --sync --name '^Quillbarrow$' | head -1");
        window = std::strtoul(id.c_str(), nullptr, 10);
        ASSERT_NE(window, 0u) << "no game window";
    }

    std::string Output(const std::string& command) const {
        std::string cmd = "DISPLAY=" + display->name() + " timeout 30 " + command;
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        return out;
    }
    void Xdo(const std::string& args) const {
        std::string cmd = "DISPLAY=" + display->name() + " timeout 30 xdotool " + args + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "xdotool " << args;
    }

    // The layout the game published last (null before the first one).
    json Layout() const {
        std::ifstream in(layoutFile);
        if (!in) return nullptr;
        json j = json::parse(in, nullptr, false);
        return j.is_discarded() ? json(nullptr) : j;
    }
    std::string Screen() const {
        json l = Layout();
        return l.is_null() ? "" : l.value("screen", "");
    }
    // The shown elements of that name, or whose path is or ends in that path, on the shown
    // screen ("Deck/DeckCard0" finds "Screens/ScreenFight/Deck/DeckCard0").
    std::vector<json> Elements(const std::string& name) const {
        std::vector<json> out;
        json l = Layout();
        if (l.is_null()) return out;
        const std::string tail = "/" + name;
        for (const auto& e : l["elements"]) {
            const std::string path = e.value("path", "");
            const bool endsIn =
                path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
            if (e.value("name", "") == name || path == name || endsIn) out.push_back(e);
        }
        return out;
    }
    std::optional<json> Element(const std::string& name) const {
        auto all = Elements(name);
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    bool Pressable(const std::string& name) const {
        auto e = Element(name);
        return e && e->value("interactable", false);
    }
    std::string TextOf(const std::string& name) const {
        auto e = Element(name);
        return e ? e->value("text", "") : "";
    }
    bool WaitForScreen(const std::string& screen, double seconds) const {
        return WaitFor([&] { return Screen() == screen; }, seconds);
    }

    // A tap: the pointer moves there, presses and lets go, as a finger or a mouse does.
    void Click(const Box& b) const {
        Xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(b.cx()) + " " +
            std::to_string(b.cy()) + " sleep 0.05 mousedown 1 sleep 0.1 mouseup 1");
    }
    // A tap on an element once it stands still: screens slide in and popups grow, and on a busy
    // machine a tap aimed at where a moving element was can land beside it. The layout file is
    // rewritten whenever an element moves, so two reads a little apart that agree mean it rests.
    void Click(const std::string& name) const {
        auto e = Element(name);
        ASSERT_TRUE(e) << name << " is not on the screen";
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            auto again = Element(name);
            ASSERT_TRUE(again) << name << " left the screen";
            const Box a = BoxOf(*e), b = BoxOf(*again);
            e = again;
            if (a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) break;
        }
        Click(BoxOf(*e));
    }
    // The hero cards on the battle board, and two of one kind and level when there are.
    std::vector<json> Cards() const { return Elements("Card"); }
    std::optional<std::pair<json, json>> Pair() const {
        auto cards = Cards();
        for (size_t i = 0; i < cards.size(); ++i)
            for (size_t j = i + 1; j < cards.size(); ++j)
                if (CardKey(cards[i]) == CardKey(cards[j])) return std::make_pair(cards[i], cards[j]);
        return std::nullopt;
    }
    // A point on our half of the field, above the board.
    std::pair<int, int> OurField() const {
        const Box field = BoxOf(*Element("Field"));
        const Box board = BoxOf(*Element("Board"));
        const int bottom = std::min(field.y + field.h, board.y);
        return {field.cx(), field.y + (bottom - field.y) * 2 / 3};
    }
    void DragOnto(const json& card, int x, int y) const {
        const Box c = BoxOf(card);
        Drag(c.cx(), c.cy(), x, y);
    }
    // The guide slides its finger over a lit card or field: merge the lit card with its pair, else
    // release the first card at the lit point of the field (or on our half when the board is lit).
    bool DoWhatTheLitBoardAsks(const Box& lit) const {
        if (auto pair = Pair(); pair && Inside(lit, BoxOf(pair->first).cx(), BoxOf(pair->first).cy())) {
            DragOnto(pair->first, BoxOf(pair->second).cx(), BoxOf(pair->second).cy());
            return true;
        }
        const Box board = BoxOf(*Element("Board"));
        auto [fx, fy] = OurField();
        if (lit.cy() < board.y) std::tie(fx, fy) = std::make_pair(lit.cx(), lit.cy());
        DragOnto(Cards().front(), fx, fy);
        return true;
    }
    // Press, move in steps across several frames, let go.
    void Drag(int x0, int y0, int x1, int y1) const {
        std::string w = std::to_string(window);
        std::string cmd = "mousemove --window " + w + " " + std::to_string(x0) + " " + std::to_string(y0) +
                          " sleep 0.05 mousedown 1 sleep 0.1";
        const int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            cmd += " mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y) +
                   " sleep 0.04";
        }
        cmd += " sleep 0.1 mouseup 1";
        Xdo(cmd);
    }

    // What the window shows now.
    Picture Shot() const { return display->x().Capture(window); }
    // The window manager's close (WM_DELETE_WINDOW), as the title bar's X button sends it.
    void CloseWindow() const { display->x().RequestClose(window); }

    // The profile as saved on disk.
    json Profile() const {
        engine::PreferencesStore store(profile / "preferences.json");
        if (!store.Load()) return json::object();
        json j = json::parse(store.GetString("Save", "{}"), nullptr, false);
        return j.is_discarded() ? json::object() : j;
    }
};

}  // namespace qb::desktop
