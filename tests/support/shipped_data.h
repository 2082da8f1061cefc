// The shipped battle and tutorial data, each read once per test process.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "config/battle_data.h"
#include "config/tutorial_data.h"
#include "engine/assets.h"
#include "meta/ui/meta_screens.h"
#include "support/test_files.h"

namespace qb::test {

// Reads the shipped data with `load`; throws when it does not load, naming its first fault, so
// the test that asked fails with it.
template <class Data>
Data LoadShippedData(std::optional<Data> (*load)(const engine::AssetProvider&, DataErrors&)) {
    engine::AssetProvider assets(ShippedDataDir());
    DataErrors errors;
    auto data = load(assets, errors);
    if (!data)
        throw std::runtime_error("the shipped data does not load: " + (errors.empty()
                                                                           ? std::string("no fault named")
                                                                           : errors.all()[0].ToString()));
    return *data;
}

inline const BattleData& ShippedBattleData() {
    static const BattleData data = LoadShippedData(&LoadBattleData);
    return data;
}

inline const TutorialData& ShippedTutorialData() {
    static const TutorialData data =
        LoadShippedData(+[](const engine::AssetProvider& assets, DataErrors& errors) {
            return LoadTutorialData(assets, errors, kMetaScreenNames);
        });
    return data;
}

}  // namespace qb::test
