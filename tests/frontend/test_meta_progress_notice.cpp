// The meta screen's word about the player's progress, over the real loop: a banner while the
// profile cannot be saved, gone once a save works again, and a notice about a copy kept aside
// that a tap puts away.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "frontend/game_view.h"
#include "frontend_fixture.h"
#include "game/game_app.h"

namespace fs = std::filesystem;

namespace {

using Screen = frontend::GameView::Screen;

class MetaProgressNotice : public qb::fronttest::GameViewFixture {
protected:
    void SetUp() override {
        qb::Save s;
        s.isNewby = false;
        s.isTutorialCompleted = true;
        s.fightCount = 4;
        engine::PreferencesStore store(dir / qb::kPreferencesFileName);
        store.SetString("Save", qb::SaveToJson(s).dump());
        ASSERT_TRUE(store.Save());
        qb::GameAppOptions o;
        o.skipTutorial = true;
        StartGame(o);
        ASSERT_TRUE(StepUntil(
            [&] { return view->screen() == Screen::Meta && app->session().meta.loadFinished; }, 600));
    }
    void Frames(int n) {
        StepUntil([] { return false; }, n);
    }
    bool BannerShown() { return view->meta().progressNotice->ActiveInHierarchy(); }
};

TEST_F(MetaProgressNotice, ABannerTellsAFailedSaveUntilASaveWorks) {
    EXPECT_FALSE(BannerShown());
    fs::create_directories(dir / "preferences.json.tmp");  // the disk refuses every save
    app->session().resources.AddCurrency(qb::CurrencyType::currency_soft_core, 25, "test");
    Frames(90);
    ASSERT_TRUE(BannerShown());
    EXPECT_EQ(view->meta().progressNoticeText->text.rfind("Your progress could not be saved", 0), 0u)
        << view->meta().progressNoticeText->text;
    fs::remove(dir / "preferences.json.tmp");
    Frames(90);
    EXPECT_FALSE(BannerShown());
}

TEST_F(MetaProgressNotice, ANoticeAboutACopyKeptAsideStaysUntilTapped) {
    app->session().saveManager.notices.push_back("Kept the cloud's (9 fights); the other is saved in X.");
    Frames(70);
    ASSERT_TRUE(BannerShown());
    EXPECT_EQ(view->meta().progressNoticeText->text, "Kept the cloud's (9 fights); the other is saved in X.");
    auto c = view->meta().progressNotice->rect().Center();
    view->PointerDown(c.x, c.y, 0);
    view->PointerUp(c.x, c.y, 0);
    Frames(2);
    EXPECT_FALSE(BannerShown());
}

}  // namespace
