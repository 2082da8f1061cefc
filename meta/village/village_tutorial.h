// The village's part of the guided tour: the buttons and places its steps point at (the village
// tab, the citadel, a buy button, the finished house and where it goes), handed to the meta
// scene's tutorial, and the set-ups the steps need from the village (the finger's slide from the
// marker to free ground, the build countdown in the guide's words).
#pragma once

#include <vector>

#include "tutorial/tutorial_manager.h"

namespace qb {

class BoardController;
class MetaTutorial;

class VillageTutorial {
public:
    // The meta tab that opens the village; its presses come from the shell's tab button.
    SceneButton townTabButton{"TabVillage"};
    SceneButton citadelButton{"Citadel"};
    SceneButton buyButton{"BuyHouseRed"};
    SceneElement townTabElement{"TabVillage"};
    SceneElement citadelElement{"Citadel"};
    SceneElement buyElement{"BuyHouseRed"};
    // The finger's slide of the step that takes the house: from the marker to free ground. The
    // screen keeps their rectangles.
    SceneElement markerElement{"ClaimMarker"};
    SceneElement freeSpotElement{"FreeSpot"};

    // Adds the village's buttons and steps to the meta scene's tutorial (once).
    void Attach(MetaTutorial& meta, BoardController& board);
    bool attached() const { return attached_; }
    // Once a frame while attached: the countdown in the guide's words while the house is built.
    void Update(BoardController& board);

private:
    bool attached_ = false;
    const TutorialScene* scene_ = nullptr;
    TutorialManager* tutorial_ = nullptr;  // the meta scene's guide, from the attach
};

}  // namespace qb
