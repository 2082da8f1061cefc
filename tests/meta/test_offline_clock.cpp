// The village's time away is paid on the server's clock only: a profile whose stored times were
// wound back a month, started with the services out of reach (or with none), keeps its silver,
// and the month is paid once, by the first start that has the server's time.
#include <ctime>

#include <gtest/gtest.h>

#include "config/meta_data.h"
#include "meta/core/save.h"
#include "meta/village/board_controller.h"
#include "meta_fixture.h"
#include "play_process.h"
#include "support/local_services.h"
#include "support/shipped_data.h"

namespace qb {
namespace {

using nlohmann::json;

constexpr int64_t kMonth = 30 * 86400;
constexpr double kSilver = 1000;

void StoreWoundBack(const std::filesystem::path& profile) {
    Save s;
    s.isNewby = false;
    s.isTutorialCompleted = true;
    s.fightCount = 4;
    s.Name = "Mossy Crow 00042";
    s.currency_soft_buildings = float(kSilver);
    // The stored times a month back: as if the device's clock had been set a month ahead.
    s.timestamp = s.buildingsTimestamp = int64_t(std::time(nullptr)) - kMonth;
    // A level-1 house a little before its drop: nothing falls during the short runs below.
    s.buildingsData = {{BuildingType::House_Level_1, Faction::Red, {1, 2}, {2, 3}, 1, 55}};
    std::filesystem::create_directories(profile);
    engine::PreferencesStore store(profile / kPreferencesFileName);
    store.SetString("Save", SaveToJson(s).dump());
    ASSERT_TRUE(store.Save());
}

double Silver(const std::filesystem::path& profile) {
    return test::StoredSave(profile)["currency_soft_buildings"].get<double>();
}

int Play(const std::filesystem::path& profile, const std::string& services,
         const std::filesystem::path& err) {
    // 900 frames: past the 10 s the village waits for the server's time.
    return test::Wait(test::StartPlay(profile, {"--services", services, "--frames", "900"}, err));
}

TEST(OfflineClock, TheTimeAwayIsPaidOnTheServersClockOnlyAndOnce) {
    test::TempDir dir;
    auto profile = dir / "profile";
    StoreWoundBack(profile);

    // Out of reach (nothing listens on the discard port), then with no services at all.
    EXPECT_EQ(Play(profile, "http://127.0.0.1:9", dir / "unreachable.err"), 0);
    EXPECT_EQ(Silver(profile), kSilver);
    EXPECT_EQ(Play(profile, "none", dir / "none.err"), 0);
    EXPECT_EQ(Silver(profile), kSilver);
    json offline = test::StoredSave(profile);
    ASSERT_EQ(offline["buildingsData"].size(), 1u) << "the house stands, as stored";
    // The houses' time moved on by what was played, not to the device's clock.
    EXPECT_LT(offline["buildingsTimestamp"].get<int64_t>(), int64_t(std::time(nullptr)) - kMonth + 60);

    // The server's time comes: the month is paid, once.
    auto services = test::StartLocalServices(dir.path(), 4);
    const std::string url = "http://127.0.0.1:" + std::to_string(services->Port());
    // A run ends after its frames whatever the network does; on a busy machine the server's time
    // may come after the first one's last frame, and then a later run pays.
    for (int run = 0; run < 4 && Silver(profile) == kSilver; ++run)
        EXPECT_EQ(Play(profile, url, dir / ("online." + std::to_string(run) + ".err")), 0);
    const MetaData meta = test::LoadShippedData(&LoadMetaData);
    const auto& options = meta.buildingsOptions;
    auto [coolDown, income] = GetIncomeParamsByType(options, BuildingType::House_Level_1);
    const float remaining = offline["buildingsData"][0]["remainingSeconds"].get<float>();
    const double month = CalculateOfflineIncome(remaining, double(kMonth), coolDown, income).silver;
    ASSERT_GT(month, 1000 * income);
    EXPECT_NEAR(Silver(profile), kSilver + month, 3 * income);

    const double paid = Silver(profile);
    EXPECT_EQ(Play(profile, url, dir / "again.err"), 0);
    EXPECT_NEAR(Silver(profile), paid, 2 * income) << "the month is not paid again";
}

}  // namespace
}  // namespace qb
