// Whole runs of `quillbarrow play --headless` as child processes: started with a profile folder,
// waited for with a bound, and the profile they stored read back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/preferences.h"
#include "game/game_app.h"
#include "support/test_files.h"

extern char** environ;

namespace qb::test {

inline std::string Binary() {
    return std::string(QB_TEST_BINARY_DIR) + "/quillbarrow";
}

// `quillbarrow play --headless` with the profile in `dir`, its standard error in `err` (and its
// log too, with `withLog`), and `env` ("NAME=value") added to this process's environment.
inline pid_t StartPlay(const std::filesystem::path& dir, std::vector<std::string> extra,
                       const std::filesystem::path& err, const std::vector<std::string>& env = {},
                       bool withLog = false) {
    std::vector<std::string> args = {
        Binary(), "play", "--headless", "--profile-dir", dir.string(), "--data", ShippedDataDir().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (withLog)
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit code, or 128 + the signal. Bounded: a run that does not end is killed and fails.
inline int Wait(pid_t pid, int seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the run did not end";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline nlohmann::json StoredSave(const std::filesystem::path& dir) {
    engine::PreferencesStore store(dir / kPreferencesFileName);
    if (!store.Load() || !store.HasKey("Save")) return nullptr;
    return nlohmann::json::parse(store.GetString("Save"));
}

inline bool WaitFor(const std::function<bool()>& done, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qb::test
