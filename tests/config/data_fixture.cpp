/*
 * Gives a test its own copy of the data folder and changes files in that copy on disk.
 * CopyShippedData has to run first, since EditText only rewrites a file it can open. EditJson is
 * built on EditText: it parses the text, lets the callback change the value, and hands the dumped
 * result back to be written.
 */
#include "config/data_fixture.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace qb::test {

std::filesystem::path CopyShippedData(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(info->test_suite_name()) + "." + info->name() + "." + name;
    for (char& c : folder)
        if (c == '/') c = '_';
    auto dir = std::filesystem::path(QB_TEST_BINARY_DIR) / "test_config_data" / folder;
    // Leftovers of an earlier run must go: the recursive copy below has no overwrite option and
    // fails on files that already exist.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy(ShippedDataDir(), dir, std::filesystem::copy_options::recursive);
    return dir;
}

void EditText(const std::filesystem::path& dataDir, const std::string& file,
              const std::function<void(std::string&)>& edit) {
    auto path = dataDir / file;
    // The buffer outlives the inner block, which closes the input before the same path is opened
    // again and truncated.
    std::stringstream buffer;
    {
        std::ifstream in(path);
        // A failed ASSERT leaves only this function; the calling test records the failure and runs
        // on.
        ASSERT_TRUE(in) << "no file " << path;
        buffer << in.rdbuf();
    }
    std::string text = buffer.str();
    edit(text);
    std::ofstream(path, std::ios::trunc) << text;
}

void EditJson(const std::filesystem::path& dataDir, const std::string& file,
              const std::function<void(nlohmann::json&)>& edit) {
    EditText(dataDir, file, [&](std::string& text) {
        auto value = nlohmann::json::parse(text);
        edit(value);
        text = value.dump(2);
    });
}

std::string Describe(const DataErrors& errors) {
    std::string out;
    for (const auto& e : errors.all()) out += e.ToString() + "\n";
    return out.empty() ? "(no faults)\n" : out;
}

}  // namespace qb::test
