// One of the five meta screens (shop, cards, fight, village, leaderboard). The shell gives each
// screen a page of its own, one screen wide, side by side with the others; the screen builds its
// elements into that page once, refreshes them once a frame, and hears when its page slides into
// view and out of it. Popups a screen opens go to the shell's popup layer (`Shell()`), which also
// holds the notices, the flying coins and the swipe switch.
//
//   class VillageScreen : public frontend::MetaScreen {
//   public:
//       using MetaScreen::MetaScreen;
//       void Build(engine::ui::Element& page) override { ... page.Add<ui::Button>("...") ... }
//       void Refresh(float dt) override { ... read context().session ... }
//   };
#pragma once

#include "engine/ui/ui.h"

namespace qb {
class Session;
struct BattleData;
}  // namespace qb

namespace frontend {

class UIMetaController;

// What every screen may use: the game's state, the battle data (hero looks), and the shell.
struct MetaScreenContext {
    qb::Session& session;
    const qb::BattleData& battleData;
    UIMetaController& shell;
};

class MetaScreen {
public:
    explicit MetaScreen(MetaScreenContext context) : context_(context) {}
    virtual ~MetaScreen() = default;
    MetaScreen(const MetaScreen&) = delete;
    MetaScreen& operator=(const MetaScreen&) = delete;

    // Once, into the screen's page (which fills the screen area between the bars).
    virtual void Build(engine::ui::Element& page) = 0;
    // Once a frame, shown or not; `dt` is the frame's real time in seconds.
    virtual void Refresh(float dt) { (void)dt; }
    // The page's centre came into view / left it (each slide, and once at the meta scene's start).
    virtual void OnShown() {}
    virtual void OnHidden() {}

protected:
    MetaScreenContext& context() { return context_; }
    qb::Session& session() { return context_.session; }
    UIMetaController& Shell() { return context_.shell; }

private:
    MetaScreenContext context_;
};

}  // namespace frontend
