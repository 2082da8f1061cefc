/*
 * Builds a fixed page from the two texts given to the constructor: a panel with the title, a gold
 * badge and the promise below it; only Build is overridden, so this class updates nothing
 * afterwards.
 */
#include "frontend/meta/coming_screen.h"

#include "frontend/meta/widgets.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

void ComingScreen::Build(ui::Element& page) {
    auto* panel = page.Add<ui::Element>("ComingPanel");
    panel->Place(0.5f, 0.4f, 460, 300);
    panel->color = kPanel;
    panel->cornerRadius = 18;
    auto* title = AddText(panel, "ComingTitle", 34, kWhite, true);
    title->Place(0.5f, 0, 420, 50, 0, 60);
    title->text = title_;
    auto* badge = panel->Add<ui::Element>("ComingBadge");
    badge->Place(0.5f, 0, 240, 48, 0, 130);
    badge->color = kGold;
    badge->cornerRadius = 24;
    auto* soon = AddText(badge, "ComingText", 22, ui::Color::Hex(0x2b2b2b), true);
    // Stretched over the badge, the text follows it if the badge's size changes.
    soon->Stretch();
    soon->text = "Coming soon";
    auto* promise = AddText(panel, "ComingPromise", 18, kMuted);
    promise->Place(0.5f, 0, 420, 60, 0, 210);
    promise->text = promise_;
}

}  // namespace frontend
