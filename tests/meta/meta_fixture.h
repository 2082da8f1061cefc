// Small fixtures for the meta tests: a fresh temporary folder per test and the shipped data
// (support/test_files.h), and a run with the rights of an ordinary user.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace qb::test {

// Runs `body` with the rights of an ordinary user. Root reads every file and writes into every
// folder, so as root `body` runs in a child process that hands `dir` to the user `nobody` and
// gives its own rights up first; a failure inside shows in the child's output and fails here.
template <class Body>
void AsOrdinaryUser(const std::filesystem::path& dir, Body body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    constexpr int kCannotDropRights = 77;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        const uid_t nobody = 65534;
        bool handed = ::lchown(dir.c_str(), nobody, nobody) == 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            handed = handed && ::lchown(e.path().c_str(), nobody, nobody) == 0;
        if (!handed || ::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(kCannotDropRights);
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the run as an ordinary user ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kCannotDropRights) GTEST_SKIP() << "this root cannot become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run as an ordinary user failed (its output is above)";
}

}  // namespace qb::test
