// The red dots of the meta shell read the session's badge registry: a tab shows one while any
// source on its screen has something to claim, and the rating bar while a trophy road reward
// waits.
#include <gtest/gtest.h>

#include <memory>

#include "config/meta_data.h"
#include "engine/assets.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"

namespace {

using qb::CurrentScreen;
using qb::MetaButton;

// Follows a waiting reward from the session's badge registry to the red dots the shell draws.
// Tests change what a source would answer, run one Frame and read the dots on the tabs or the
// rating bar. The registry must refresh before the shell, or the dots would show the previous
// frame's answers.
class MetaBadgeDots : public ::testing::Test {
protected:
    std::unique_ptr<qb::Session> session = std::make_unique<qb::Session>();
    std::unique_ptr<frontend::UIMetaController> shell;

    void SetUp() override {
        session->tutorial.isTutorialFinished = true;
        engine::AssetProvider assets(std::filesystem::path(QB_TEST_SOURCE_DIR) / "data");
        qb::DataErrors errors;
        auto meta = qb::LoadMetaData(assets, errors);
        ASSERT_TRUE(meta);
        // The trophy road comes from the loaded data; the last test takes its first reward from
        // it.
        session->rating.ratingOptions = meta->ratingOptions;
        shell =
            std::make_unique<frontend::UIMetaController>(*session, qb::fronttest::ShippedData(), 540, 960);
        shell->OnMetaLoaded();
        Frame();
    }
    // One frame of the meta scene: the registry asks its sources, the shell draws the dots.
    void Frame() {
        session->badges.Refresh();
        shell->Refresh(1.0f / 60.0f);
    }
    bool TabDot(CurrentScreen s) { return shell->tab(s)->FindChild("NotificationRed")->ActiveInHierarchy(); }
};

struct SourceCase {
    MetaButton button;
    CurrentScreen tab;
};

class RegisteredSources : public MetaBadgeDots, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(RegisteredSources, LightTheirTabWhileSomethingWaits) {
    const auto c = GetParam();
    bool waiting = false;
    // The source reads the local flag by reference, so flipping the flag changes the next answer.
    // It is unregistered at the end because the session outlives the flag.
    session->badges.Register(c.button, "test", [&waiting] { return waiting; });
    Frame();
    for (int i = 0; i < qb::kMetaScreenCount; ++i) EXPECT_FALSE(TabDot(CurrentScreen(i))) << i;
    waiting = true;
    Frame();
    // Checks all tabs, so a dot that also lights on a wrong screen fails too.
    for (int i = 0; i < qb::kMetaScreenCount; ++i)
        EXPECT_EQ(TabDot(CurrentScreen(i)), CurrentScreen(i) == c.tab) << qb::ScreenName(CurrentScreen(i));
    waiting = false;
    Frame();
    EXPECT_FALSE(TabDot(c.tab));
    session->badges.Unregister("test");
}

// The free offer's tab is taken from TabOf, while the other rows name theirs outright.
INSTANTIATE_TEST_SUITE_P(Buttons, RegisteredSources,
                         ::testing::Values(SourceCase{MetaButton::FreeOffer,
                                                      qb::TabOf(MetaButton::FreeOffer)},
                                           SourceCase{MetaButton::DailyLogin, CurrentScreen::Fight},
                                           SourceCase{MetaButton::SeasonRoad, CurrentScreen::Fight},
                                           SourceCase{MetaButton::UpgradableCards, CurrentScreen::Cards}));

TEST_F(MetaBadgeDots, TheRatingBarShowsAReachedTrophyRoadReward) {
    auto& rating = session->rating;
    ASSERT_FALSE(rating.ratingOptions.trophyRoad.empty());
    EXPECT_FALSE(shell->ratingDot->ActiveInHierarchy());
    const auto& road = rating.ratingOptions.trophyRoad;
    ASSERT_GE(road.size(), 2u);
    rating.Rating = road.front().rating;
    Frame();
    EXPECT_TRUE(shell->ratingDot->ActiveInHierarchy());
    // The reached reward waits for its claim; "Next" names the one still ahead.
    EXPECT_EQ(shell->nextReward->text, "Next " + std::to_string(road[1].rating));
    EXPECT_TRUE(TabDot(CurrentScreen::Fight));
    rating.lastClaimedRaiting = rating.Rating;
    Frame();
    EXPECT_FALSE(shell->ratingDot->ActiveInHierarchy());
    EXPECT_FALSE(TabDot(CurrentScreen::Fight));
}

}  // namespace
