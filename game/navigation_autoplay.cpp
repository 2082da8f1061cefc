#include "game/navigation_autoplay.h"

#include "meta/ui/main_buttons.h"
#include "meta/ui/meta_screens.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

namespace {

// A move to `to`: its tab, or a swipe.
void Make(MainButtons& nav, TourMove move, CurrentScreen to) {
    switch (move) {
        case TourMove::tab:
            nav.SwitchTo(to);
            break;
        case TourMove::swipeLeft:
            nav.OnSwipe(SwipeDirection::Left);
            break;
        case TourMove::swipeRight:
            nav.OnSwipe(SwipeDirection::Right);
            break;
        case TourMove::none:
            break;
    }
}

}  // namespace

bool NavigationAutoplay::Step(MainButtons& nav, const TutorialManager& tutorial) {
    if (!tutorial.isTutorialFinished) return true;
    // From wherever the scene opened, the fight screen first; then to each screen the tour visits
    // and back to the fight screen, one move a call.
    int move = step_++;
    if (move == 0) nav.SwitchOnFight();
    for (const MetaScreenInfo& screen : kMetaScreens) {
        if (screen.tourThere == TourMove::none) continue;
        if (move == 0) {
            Make(nav, screen.tourThere, screen.id);
            return false;
        }
        if (move == 1) {
            Make(nav, screen.tourBack, CurrentScreen::Fight);
            return false;
        }
        move -= 2;
    }
    nav.SwitchOnFight();
    return true;
}

}  // namespace qb
