// The autoplay's look around the meta screens between fights, made of the moves a player makes:
// to each screen whose entry (meta/ui/meta_screens.h) gives a way there and back, from the fight
// screen: today a swipe to the cards, the fight tab, a swipe to the village and one back. One
// move per call, so a window shows each slide; nothing while the tutorial runs, when swipes are
// off.
//
//   NavigationAutoplay tour;
//   if (!tour.Step(session.mainButtons, session.tutorial)) return;  // still looking around
#pragma once

namespace qb {

class MainButtons;
class TutorialManager;

class NavigationAutoplay {
public:
    // Makes the next move; true once the tour is over and the fight screen shows.
    bool Step(MainButtons& nav, const TutorialManager& tutorial);
    // The next visit of the meta scene looks around again.
    void Restart() { step_ = 0; }

private:
    int step_ = 0;
};

}  // namespace qb
