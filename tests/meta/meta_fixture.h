// Small fixtures for the meta tests: a fresh temporary folder per test and the shipped data.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace qb::test {

inline std::filesystem::path ShippedData() {
    return std::filesystem::path(QB_TEST_SOURCE_DIR) / "data";
}

// A folder that exists for the test and is removed after it.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "meta";
        for (auto& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() /
                ("qb_meta_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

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
