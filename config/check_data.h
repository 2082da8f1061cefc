// `quillbarrow check-data [DIR]`: loads and validates every data file for designers, the same way
// the game will load them, and reports each fault as "FILE: KEY: what is wrong".
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/data_errors.h"

namespace engine {
class AssetProvider;
}

namespace qb {

// One group of records that is loaded together (today the battle's; the meta records follow).
struct DataValidator {
    std::string name;
    // Asset paths (without ".json") of the files this validator reads in the given data folder.
    std::function<std::vector<std::string>(const engine::AssetProvider&)> files;
    // Loads and checks them, adding every fault to the list.
    std::function<void(const engine::AssetProvider&, DataErrors&)> check;
};

// Every validator the shipped game needs. Data may name the meta screens (`metaScreens`, their
// names; the meta game holds them, above this layer).
std::vector<DataValidator> StandardValidators(std::span<const std::string_view> metaScreens);

// Runs the validators over `dataDir`. A JSON file under it that no validator reads is a fault as
// well: it is either a misspelt name or a record nobody checks, and both would go unnoticed in
// the game. Prints "check-data: N files OK" and returns 0, or one line per fault and returns 1.
int RunCheckData(const std::filesystem::path& dataDir, std::ostream& out,
                 std::span<const std::string_view> metaScreens);
int RunCheckData(const std::filesystem::path& dataDir, std::ostream& out,
                 const std::vector<DataValidator>& validators);

}  // namespace qb
