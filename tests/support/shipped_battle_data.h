// The shipped battle data, read once per test process.
#pragma once

#include <filesystem>
#include <stdexcept>

#include "config/battle_data.h"
#include "engine/assets.h"

namespace qb::test {

// Throws when the data does not load, naming its first fault: the test that asked fails with it.
inline const BattleData& ShippedBattleData() {
    static const BattleData data = [] {
        engine::AssetProvider assets(std::filesystem::path(QB_TEST_SOURCE_DIR) / "data");
        DataErrors errors;
        auto d = LoadBattleData(assets, errors);
        if (!d)
            throw std::runtime_error("the shipped data does not load: " + (errors.empty()
                                                                               ? std::string("no fault named")
                                                                               : errors.all()[0].ToString()));
        return *d;
    }();
    return data;
}

}  // namespace qb::test
