// A player past the tutorial with the shipped days' data, and a server clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include "config/daily_options.h"
#include "config/meta_data.h"
#include "engine/assets.h"
#include "meta/core/save.h"
#include "meta/core/session.h"
#include "meta/daily/day_clock.h"

namespace qb::test {

// 2023-11-14 00:00:00 UTC.
inline constexpr int64_t kMidnight = 1699920000;

// A profile past its first start that last logged in on the day starting at `dayStart`.
inline Save LoggedInOn(int64_t dayStart, int daysLogin = 1, int claimed = 0) {
    Save save;
    save.isNewby = false;
    save.lastLoginDayDateTimestamp = dayStart;
    save.daysLogin = daysLogin;
    save.claimedDayNumber = claimed;
    save.currentSeasonPointsBank = 200;
    save.timestamp = dayStart;
    return save;
}

class DailyTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AssetProvider assets(std::filesystem::path(QB_TEST_SOURCE_DIR) / "data");
        DataErrors errors;
        auto daily = LoadDailyData(assets, errors);
        auto meta = LoadMetaData(assets, errors);
        ASSERT_TRUE(daily && meta) << errors.all().size() << " data faults";
        data = *daily;
        s.daily.SetData(data);
        s.season.seasonOptions = meta->seasonOptions;
        s.meta.time = &server;
        s.tutorial.isTutorialFinished = true;
        // Three owned heroes, two in the deck.
        for (auto [hero, inDeck] :
             {std::pair{Heroes::Tank, true}, {Heroes::Ranger, true}, {Heroes::Healer, false}})
            s.collection.heroesList.push_back({hero, 1, 0, inDeck, 0, false, true});
    }

    // The server's time is known and reads `t`.
    void ServerAt(int64_t t) {
        server.Set(t);
        s.meta.currentServerTimestamp = t;
    }

    // The profile as stored, loaded and brought to the server time `t`.
    void LoadAt(const Save& save, int64_t t) {
        ServerAt(t);
        s.daily.Load(save);
        s.daily.Update();
    }

    Save Stored() {
        Save out = *s.saveManager.save;
        s.daily.Store(out);
        return out;
    }

    Session s;
    ManualTimeSource server{kMidnight};
    DailyData data;
};

}  // namespace qb::test
