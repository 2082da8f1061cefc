// The citadel's popup in the meta shell: its upgrade button reads as payable only while the
// silver covers the next level's price, and follows the balance while the popup is open.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/village_screen.h"
#include "frontend/meta/widgets.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"

namespace {

bool Same(const engine::ui::Color& a, const engine::ui::Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(CitadelPopup, TheUpgradeReadsGreyWhileTheSilverFallsShortOfItsPrice) {
    qb::Session s;
    s.tutorial.isTutorialFinished = true;
    s.meta.metaGameOptions.citadelPricesByLevel = {1000, 2500};
    s.meta.sceneOptions.maxCitadelLevel = 3;
    s.meta.citadelLevel = 1;
    frontend::UIMetaController shell(s, qb::fronttest::ShippedData(), 540, 960);
    shell.OnMetaLoaded();
    shell.Refresh(1.0f / 60.0f);
    auto* village = static_cast<frontend::VillageScreen*>(shell.screen(qb::CurrentScreen::Village));
    village->OpenCitadelPopup();
    auto* upgrade = shell.canvas().root().FindChild("UpgradeCitadel");
    ASSERT_NE(upgrade, nullptr);
    struct Case {
        float silver;
        bool payable;
    };
    for (Case c : {Case{0, false}, Case{999, false}, Case{1000, true}, Case{5000, true}}) {
        const auto silver = qb::CurrencyType::currency_soft_buildings;
        s.resources.AddCurrency(silver, c.silver - s.resources.Get(silver), "test");
        shell.Refresh(1.0f / 60.0f);
        EXPECT_TRUE(Same(upgrade->color, c.payable ? frontend::widgets::kGreen : frontend::widgets::kGrey))
            << c.silver << " silver";
        EXPECT_TRUE(upgrade->IsInteractable()) << "a press says what is missing";
    }
}

}  // namespace
