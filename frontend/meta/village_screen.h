// The village screen: the board seen through an angled camera (like the battle field), the
// houses with their level, timer and silver drops, the workers, the citadel with its countdown
// and the marker of a finished house, and the citadel popup (the parameters with their heroes,
// a buy button per faction, the upgrade). A press on a house held for a second lifts it; the
// drag shows where it fits; the release places, merges or returns it.
//
// Element names for tests and the tutorial: VillageBoard, VillageTitle, VillageHint, and over
// the board (for pointing at them) Citadel, ClaimMarker, FreeSpot (free ground for the finished
// house), House0, House1, ... (tagged with the
// house's type and faction, "House_Level_2:Red") and House0Drop, ... (where a finger lets go to
// drop a lifted house onto that one); the popup is
// CitadelPopup with CitadelLevel, ParameterRow<Params>, BuyHouse<Faction>, UpgradeCitadel and
// CloseCitadel.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/event.h"
#include "frontend/meta/meta_screen.h"
#include "frontend/ui_painter.h"

namespace qb {
class BoardController;
enum class Faction;
}  // namespace qb

namespace frontend {

class VillageScreen : public MetaScreen {
public:
    using MetaScreen::MetaScreen;
    void Build(engine::ui::Element& page) override;
    void Refresh(float dt) override;
    void OnHidden() override;

    // The ground point under a screen point (the camera's ray meeting y = 0).
    std::optional<engine::Vec3> GroundAt(engine::ui::Vec2 screen) const;
    // The screen point of a ground point.
    std::optional<engine::ui::Vec2> ScreenOf(engine::Vec3 ground) const;
    // The finished house floating over the citadel until it is taken: its centre on screen and
    // its radius. A press there takes the house, as a press on the citadel under it does.
    std::optional<std::pair<engine::ui::Vec2, float>> MarkerIcon() const;
    void OpenCitadelPopup();
    void CloseCitadelPopup();
    engine::ui::Element* citadelPopup() const { return popup_; }

private:
    qb::BoardController* Board() const;
    void SetUpCamera(const engine::ui::Rect& r) const;
    void Paint(Painter& p, const engine::ui::Rect& r, float alpha);
    // The ground, its paths and decoration, painted into a picture kept while its key holds.
    void PaintGround(Painter& p, const engine::ui::Rect& r);
    uint64_t GroundKey(const engine::ui::Rect& r) const;
    void PlaceMarkers();
    void BuildPopup();
    void RefreshPopup();
    void Buy(qb::Faction faction);

    PaintedElement* boardView_ = nullptr;
    engine::ui::Text* title_ = nullptr;
    engine::ui::Text* hint_ = nullptr;
    engine::ui::Element* markers_ = nullptr;
    engine::ui::Element* citadelMarker_ = nullptr;
    engine::ui::Element* claimMarker_ = nullptr;
    engine::ui::Element* freeSpotMarker_ = nullptr;
    std::vector<engine::ui::Element*> houseMarkers_, dropMarkers_;
    engine::ui::Element* popup_ = nullptr;
    engine::ui::Text* popupLevel_ = nullptr;
    std::vector<engine::ui::Text*> paramTexts_;
    engine::ui::Button* upgrade_ = nullptr;
    engine::ui::Text* upgradeLabel_ = nullptr;
    mutable engine::Camera camera_;
    bool pressedOnBoard_ = false;
    bool swipeBlocked_ = false;
    qb::BoardController* boardAtPress_ = nullptr;
    int pressHit_ = 0;
    float clock_ = 0;
    std::vector<engine::Subscription> subscriptions_;
};

}  // namespace frontend
