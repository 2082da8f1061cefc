// The data we ship must load with no fault at all.
#include <gtest/gtest.h>

#include "config/battle_data.h"
#include "config/battle_data_loader.h"
#include "config/data_fixture.h"
#include "engine/assets.h"

namespace qb {
namespace {

TEST(ShippedData, BattleDataLoadsWithoutFaults) {
    engine::AssetProvider assets(test::ShippedDataDir());
    DataErrors errors;
    auto data = LoadBattleData(assets, errors);
    EXPECT_TRUE(errors.empty()) << test::Describe(errors);
    ASSERT_TRUE(data.has_value());
}

}  // namespace
}  // namespace qb
