#include "game/navigation_autoplay.h"

#include "meta/ui/main_buttons.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

bool NavigationAutoplay::Step(MainButtons& nav, const TutorialManager& tutorial) {
    if (!tutorial.isTutorialFinished) return true;
    switch (step_++) {
        case 0:
            // From wherever the scene opened: the fight screen first.
            nav.SwitchOnFight();
            nav.OnSwipe(SwipeDirection::Right);  // to the cards
            return false;
        case 1:
            nav.SwitchOnFight();  // the tab back
            return false;
        case 2:
            nav.OnSwipe(SwipeDirection::Left);  // to the village
            return false;
        case 3:
            nav.OnSwipe(SwipeDirection::Right);  // and back to the fight
            return false;
        default:
            nav.SwitchOnFight();
            return true;
    }
}

}  // namespace qb
