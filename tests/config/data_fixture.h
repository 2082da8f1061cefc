// Copies of the shipped data folder that a test may break, one per test, under the build folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "config/data_errors.h"
#include "support/test_files.h"

namespace qb::test {

// A fresh copy of the shipped data for the running test.
std::filesystem::path CopyShippedData(const std::string& name);

// Rewrites one file of a copy: as parsed JSON, or as raw text.
void EditJson(const std::filesystem::path& dataDir, const std::string& file,
              const std::function<void(nlohmann::json&)>& edit);
void EditText(const std::filesystem::path& dataDir, const std::string& file,
              const std::function<void(std::string&)>& edit);

// All faults as "FILE: KEY: message" lines, for failure messages.
std::string Describe(const DataErrors& errors);

}  // namespace qb::test
