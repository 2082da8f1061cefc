/*
 * Draws the village board in perspective and turns touches on it into calls to the session's
 * BoardController, which holds the houses and the citadel. Build must run first: it makes the
 * board element, its pointer handlers and the markers that Refresh then moves and Paint draws
 * through. Touches go from screen to ground through the same camera that takes ground points to
 * the screen for painting, so both agree as long as SetUpCamera has run for the board's rectangle.
 * Refresh keeps the hint, the markers, the swipe lock and an open citadel popup in step with the
 * board. The popup is made at its first opening, and its buttons spend through the session's meta.
 */
#include "frontend/meta/village_screen.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/physics.h"
#include "frontend/icons.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"
#include "meta/village/board_controller.h"
#include "meta/village/factions.h"
#include "meta/village/village_bot.h"
#include "meta/village/village_tutorial.h"
#include "tutorial/tutorial_manager.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;
using qb::BoardController;
using qb::Faction;
using qb::Params;

namespace {

// The factions sold at the citadel. White is the citadel's own: its parameter is all damage,
// which the citadel's upgrades raise.
constexpr Faction kSoldFactions[] = {Faction::Red,    Faction::Green,  Faction::Blue,
                                     Faction::Yellow, Faction::Orange, Faction::Purple};

// Takes exactly "#RRGGBB" and reads the pairs at offsets 1, 3 and 5, so "#FF8000" gives 255, 128,
// 0. A wrong length or a missing '#' gives the fallback. The six characters themselves must be hex
// digits, since std::stoi throws on a pair that does not start with one. The result is opaque.
Rgba ParseColour(const std::string& hex, Rgba fallback = {200, 200, 200, 255}) {
    if (hex.size() != 7 || hex[0] != '#') return fallback;
    auto byte = [&](size_t i) { return uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)); };
    return {byte(1), byte(3), byte(5), 255};
}

// Scales the alpha the colour already has instead of replacing it: 230 at half strength becomes
// 115. The clamp keeps the float inside what a uint8_t can hold.
Rgba Alpha(Rgba c, float a) {
    c.a = uint8_t(std::clamp(float(c.a) * a, 0.0f, 255.0f));
    return c;
}

// Below 1 darkens, above 1 lightens up to 255 per channel; the alpha stays. The stream's blue 58,
// 128, 186 at 1.35 becomes 78, 172, 251.
Rgba Shade(Rgba c, float k) {
    auto f = [k](uint8_t v) { return uint8_t(std::clamp(float(v) * k, 0.0f, 255.0f)); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// The pointer leads into the options' own list, so it is good only while that list is unchanged.
// Null means the faction has no entry, and callers then pick a colour of their own.
const qb::BuildingColor* ColourOf(const qb::BuildingsOptions& o, Faction f) {
    const qb::BuildingColor* out = nullptr;
    for (const auto& c : o.buildingColors)
        if (c.faction == f) out = &c;  // the last entry, as the material look-up
    return out;
}

// Here the first entry for the faction wins; without one the enum's name is shown.
std::string FactionName(const qb::MetaGameOptions& o, Faction f) {
    for (const auto& n : o.factionNames)
        if (n.faction == f) return n.factionName;
    return std::string(qb::EnumName(f));
}

// Whole values lose the decimal: 5 gives "+5%", 2.5 gives "+2.5%".
std::string Percent(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, v == std::floor(v) ? "+%.0f%%" : "+%.1f%%", double(v));
    return buf;
}

// A filled slice that starts at twelve o'clock and grows clockwise, since y runs downward on the
// screen. The number of steps follows the fraction: a quarter takes 8 steps, hence 9 points on the
// arc and 8 triangles. At least two steps keep a thin slice drawable.
void Pie(Painter& p, float cx, float cy, float radius, float fraction, Rgba col) {
    const int steps = std::max(2, int(32 * fraction));
    std::vector<SDL_FPoint> pts;
    pts.push_back({cx, cy});
    for (int i = 0; i <= steps; ++i) {
        const float a = -float(M_PI) / 2 + 2 * float(M_PI) * fraction * float(i) / float(steps);
        pts.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    // A fan: each triangle joins the centre, which is point 0, to two neighbouring points of the
    // arc.
    for (size_t i = 1; i + 1 < pts.size(); ++i) p.Triangle(pts[0], pts[i], pts[i + 1], col);
}

}  // namespace

// Null when the session has no board or one of another kind, so callers test it. It is looked up
// afresh at each use, because the board can be replaced while this screen lives on.
BoardController* VillageScreen::Board() const {
    return dynamic_cast<BoardController*>(const_cast<VillageScreen*>(this)->session().meta.board);
}

// Aims the shared camera at the ground for a board rectangle of this size. It has to run before a
// projection, as the ground's size and the rectangle both shape the result. A ground of 14 by 16
// puts the eye at (6.5, 17.28, -5.3), looking at (6.5, 0, 5.9).
void VillageScreen::SetUpCamera(const ui::Rect& r) const {
    const BoardController* b = Board();
    const float w = b ? float(b->ground.width) : 14, h = b ? float(b->ground.height) : 16;
    // Cells are centred on whole coordinates, 0 to w - 1, so the middle of 14 columns is 6.5 and
    // not 7.
    const float cx = (w - 1) / 2, cz = (h - 1) / 2;
    // From the near side of the ground, looking down at it, as the battle looks at its field.
    camera_.LookAt({cx, h * 1.08f, cz - h * 0.8f}, {cx, 0, cz - h * 0.1f});
    camera_.fovY = 50;
    // At least one pixel each way, so an element not laid out yet does not give the camera an
    // empty view.
    camera_.width = std::max(1.0f, r.w);
    camera_.height = std::max(1.0f, r.h);
}

// The camera counts pixels from the board's corner, so the rectangle's origin comes off first;
// then the ray through that pixel is met with the plane y = 0. The height of a house plays no
// part: a press on its roof is read as the ground behind it.
std::optional<engine::Vec3> VillageScreen::GroundAt(ui::Vec2 s) const {
    if (!boardView_) return std::nullopt;
    const ui::Rect r = boardView_->rect();
    SetUpCamera(r);
    return engine::RayPlaneY(camera_.ScreenPointToRay(s.x - r.x, s.y - r.y), 0);
}

// The way back from GroundAt: projects, then adds the board's origin to get screen coordinates.
// Nothing comes back when the camera cannot place the point or Build has not run.
std::optional<ui::Vec2> VillageScreen::ScreenOf(engine::Vec3 g) const {
    if (!boardView_) return std::nullopt;
    const ui::Rect r = boardView_->rect();
    SetUpCamera(r);
    auto p = camera_.WorldToScreen(g);
    if (!p) return std::nullopt;
    return ui::Vec2{p->x + r.x, p->y + r.y};
}

namespace {
// The citadel's picture is this many world units across; the finished house floats three quarters
// of that above its foot.
constexpr float kCitadelSize = 3.6f;
constexpr float kMarkerRise = 0.75f;
constexpr float kMarkerRadius = 0.85f;  // world units
}  // namespace

// Centre and radius, in screen pixels, of the finished house waiting over the citadel. The
// painter, the press test and the guide's marker all take it from here, so what is seen is also
// what can be grabbed.
std::optional<std::pair<ui::Vec2, float>> VillageScreen::MarkerIcon() const {
    BoardController* b = Board();
    if (!b || !b->citadel.claimShown) return std::nullopt;
    const engine::Vec3 g = b->MarkerPosition();
    auto c = ScreenOf(g), e = ScreenOf({g.x + 1, g.y, g.z});
    if (!c || !e) return std::nullopt;
    // Pixels per world unit at the citadel, measured to a point one unit to the side. At 20 pixels
    // the picture's centre is 20 * 3.6 * 0.75 = 54 pixels up and its radius is 17.
    const float s = std::hypot(e->x - c->x, e->y - c->y);
    return std::make_pair(ui::Vec2{c->x, c->y - s * kCitadelSize * kMarkerRise}, s * kMarkerRadius);
}

// Makes the elements that stay for the screen's life. The handlers hold this and look the board up
// when they run, so a board that comes later or is swapped needs no rebuilding here.
void VillageScreen::Build(ui::Element& page) {
    auto* bg = page.Add<ui::Element>("VillageBackground");
    bg->Stretch();
    bg->color = ui::Color::Hex(0x598540);  // the meadow, where the ground picture ends

    boardView_ = page.Add<PaintedElement>("VillageBoard");
    boardView_->anchorMin = {0, 0};
    boardView_->anchorMax = {1, 1};
    // The 64 pixels left free at the top hold the title and the hint, which end at 60.
    boardView_->offsetMin = {0, 64};
    boardView_->offsetMax = {0, -58};
    boardView_->raycastTarget = true;
    boardView_->paint = [this](Painter& p, const ui::Rect& r, float alpha) { Paint(p, r, alpha); };
    // The markers are children of the board, so their offsets count from the board's corner and
    // not from the screen's.
    markers_ = boardView_->Add<ui::Element>("VillageMarkers");
    markers_->Stretch();
    citadelMarker_ = markers_->Add<ui::Element>("Citadel");
    claimMarker_ = markers_->Add<ui::Element>("ClaimMarker");
    // Free ground for the finished house (where the guide's finger slides to).
    freeSpotMarker_ = markers_->Add<ui::Element>("FreeSpot");
    // The village tab is the guide's button too.
    if (ui::Button* tab = Shell().tab(qb::CurrentScreen::Village))
        subscriptions_.push_back(tab->onClick.Subscribe([this] {
            // The guide's marks may be absent, and then the tab click means nothing more here.
            if (BoardController* b = Board(); b && b->tutorialMarks) b->tutorialMarks->townTabButton.Press();
        }));

    // Starts a touch: the point on the ground goes to the board's Press, and its answer decides
    // what the release may do. The board is remembered, so that a drag or release that finds a
    // different one is dropped instead of acting on houses that were not touched.
    boardView_->onPointerDown = [this](ui::PointerEventData& e) {
        BoardController* b = Board();
        auto g = GroundAt(e.position);
        // Cleared ahead of the early returns, so that the hit of an earlier touch does not linger.
        pressHit_ = 0;
        boardAtPress_ = b;
        if (!b) return;
        // The floating house is drawn above the citadel: a press on its picture takes it.
        if (auto icon = MarkerIcon();
            icon && std::hypot(e.position.x - icon->first.x, e.position.y - icon->first.y) <= icon->second)
            g = b->MarkerPosition();
        if (!g) return;
        const auto hit = b->Press(*g);
        pressHit_ = int(hit);
        if (hit == BoardController::Hit::House || hit == BoardController::Hit::Marker) {
            // A house is moved sideways too, which the swipe detector would take for a change of
            // screen. The flag records that this screen switched swipes off, and Refresh switches
            // them on again.
            Shell().SwipeHandler(false);
            swipeBlocked_ = true;
        }
    };
    boardView_->onBeginDrag = [this](ui::PointerEventData& e) {
        if (auto g = GroundAt(e.position); g && Board() == boardAtPress_ && Board()) Board()->Drag(*g);
    };
    // The first move and the later ones are handled alike: each sends the board the ground point
    // now under the finger.
    boardView_->onDrag = boardView_->onBeginDrag;
    // Letting go is handled in onPointerUp, which also serves a touch that never became a drag.
    boardView_->onEndDrag = [](ui::PointerEventData&) {};
    boardView_->onPointerUp = [this](ui::PointerEventData& e) {
        BoardController* b = Board();
        if (!b || b != boardAtPress_) return;
        auto g = GroundAt(e.position);
        // Less than 12 pixels between press and release counts as a tap: 8 across and 8 down is
        // 11.3 and passes, 9 and 9 is 12.7 and does not.
        const bool tap = std::hypot(e.position.x - e.pressPosition.x, e.position.y - e.pressPosition.y) < 12;
        // The board hears of the release even when the finger is over no ground point; it then
        // gets a default position. Leaving the call out would leave the touch open on the board's
        // side.
        b->Release(g ? *g : engine::Vec3{});
        // TapCitadel comes last in the condition, so the board is asked only after a true tap that
        // began on the citadel.
        if (pressHit_ == int(BoardController::Hit::Citadel) && tap && b->TapCitadel()) OpenCitadelPopup();
    };

    title_ = AddText(&page, "VillageTitle", 22, kWhite, true);
    title_->anchorMin = {0, 0};
    title_->anchorMax = {1, 0};
    title_->offsetMin = {12, 8};
    title_->offsetMax = {-12, 36};
    hint_ = AddText(&page, "VillageHint", 15, kMuted);
    hint_->anchorMin = {0, 0};
    hint_->anchorMax = {1, 0};
    hint_->offsetMin = {12, 36};
    hint_->offsetMax = {-12, 60};
}

// Needs the shell's popup layer, which OpenCitadelPopup checks. The layout, house names and house
// prices are set here once; the level, the parameter values and the upgrade price are filled in by
// RefreshPopup.
void VillageScreen::BuildPopup() {
    // In the shell's popup layer, made at its first opening (the layer and the village exist
    // by then).
    popup_ = Shell().popupLayer->Add<ui::Element>("CitadelPopup");
    popup_->Stretch();
    popup_->color = ui::Color::Hex(0x000000, 0.55f);
    // The shade covers the whole layer and takes the pointer, so taps beside the panel do not
    // reach the village behind.
    popup_->raycastTarget = true;
    auto* panel = popup_->Add<ui::Element>("CitadelPanel");
    panel->Place(0.5f, 0.5f, 500, 700);
    panel->color = kPanel;
    panel->cornerRadius = 16;
    panel->raycastTarget = true;
    auto* title = AddText(panel, "CitadelTitle", 26, kWhite, true);
    title->Place(0.5f, 0, 400, 36, 0, 30);
    title->text = "Citadel";
    popupLevel_ = AddText(panel, "CitadelLevel", 16, kGold);
    popupLevel_->Place(0.5f, 0, 460, 24, 0, 62);
    auto* close = AddButton(panel, "CloseCitadel", "X", kGrey, 20);
    close->Place(1, 0, 40, 40, -30, 30);
    subscriptions_.push_back(close->onClick.Subscribe([this] { CloseCitadelPopup(); }));

    const qb::MetaGameOptions& mo = session().meta.metaGameOptions;
    const auto& heroes = context().battleData.gameOptions.allHeroesTransforms;
    // One row per value of Params, made by casting the index, so the enum has to count up from 0
    // without gaps. Rows stand 38 apart from 100: index 3 is at 214 and index 7 at 366. An index
    // 8, at 404, would run into the title at 420.
    for (int i = 0; i < qb::EnumNames<Params>::count; ++i) {
        const Params param = Params(i);
        auto* row = panel->Add<ui::Element>("ParameterRow" + std::string(qb::EnumName(param)));
        row->Place(0.5f, 0, 460, 34, 0, 100 + 38.0f * float(i));
        row->color = kPanelLight;
        row->cornerRadius = 8;
        auto* text = AddText(row, "Value", 15, kWhite);
        text->align = ui::TextAlign::Left;
        text->Place(0, 0.5f, 270, 30, 145, 0);
        // The position in this list is the row's index, which RefreshPopup uses to find the value
        // to show.
        paramTexts_.push_back(text);
        // The heroes the parameter acts on: those whose faction names it.
        int shown = 0;
        for (const auto& h : heroes) {
            // These two belong to no single faction's critical, so their rows carry no portraits.
            if (param == Params::MaxMergeLevel || param == Params::AllDmg) break;
            // At most four portraits, so that they stay clear of the text; they run leftward from
            // the right edge at -20, -54, -88 and -122.
            if (qb::GetParameterByFactionType(mo, h.faction) != param || shown >= 4) continue;
            auto* icon = row->Add<ui::Image>("Hero" + std::string(qb::EnumName(h.hero)));
            icon->sprite = PortraitSprite(h.hero);
            icon->raycastTarget = false;
            icon->Place(1, 0.5f, 30, 30, -20 - 34.0f * float(shown), 0);
            ++shown;
        }
    }
    auto* buyTitle = AddText(panel, "BuyTitle", 18, kWhite, true);
    buyTitle->Place(0.5f, 0, 460, 28, 0, 420);
    buyTitle->text = "Buy a house (one at a time)";
    // Without a board there are no building colours, and the buttons take the general faction
    // colours.
    const qb::BuildingsOptions* bo = Board() ? &Board()->options() : nullptr;
    for (size_t i = 0; i < std::size(kSoldFactions); ++i) {
        const Faction f = kSoldFactions[i];
        const qb::BuildingColor* c = bo ? ColourOf(*bo, f) : nullptr;
        const Rgba tint = c ? ParseColour(c->uiColor) : FactionColour(f);
        auto* b = AddButton(panel, "BuyHouse" + std::string(qb::EnumName(f)), FactionName(mo, f) + "\n",
                            ToUiColor(Shade(tint, 0.75f)), 15);
        // Three to a row, centred at 1/6, 1/2 and 5/6 of the panel's width. Orange, index 4, lands
        // in the middle column of the second row, at 476 + 72 = 548.
        b->Place(float(i % 3) / 3 + 1.0f / 6, 0, 146, 64, 0, 476 + 72.0f * float(i / 3));
        // The name is moved to the upper part of the button to leave room for the price. If the
        // child is not found, the trailing newline given to AddButton remains in the caption.
        if (auto* label = dynamic_cast<ui::Text*>(b->FindChild("Label"))) {
            label->text = FactionName(mo, f);
            label->Place(0.5f, 0.32f, 140, 24);
        }
        auto* price = AddText(b, "Price", 15, kGold, true);
        price->Place(0.5f, 0.72f, 140, 22);
        price->text = std::to_string(mo.baseBuildingCost) + " gold";
        // The faction is captured by value, so each button keeps its own after the loop has moved
        // on.
        subscriptions_.push_back(b->onClick.Subscribe([this, f] { Buy(f); }));
    }
    upgrade_ = AddButton(panel, "UpgradeCitadel", "Upgrade", kGreen, 18);
    upgrade_->Place(0.5f, 1, 300, 56, 0, -44);
    // May come out null; RefreshPopup tests it before writing.
    upgradeLabel_ = dynamic_cast<ui::Text*>(upgrade_->FindChild("Label"));
    subscriptions_.push_back(upgrade_->onClick.Subscribe([this] {
        auto& meta = session().meta;
        // UpgradeCitadel's success is read from the level: unchanged means the upgrade did not
        // happen, and the popup stays open.
        const int before = meta.citadelLevel;
        meta.UpgradeCitadel();
        if (meta.citadelLevel != before) CloseCitadelPopup();
    }));
    // Left hidden, so OpenCitadelPopup can fill the texts before the panel is first seen.
    popup_->SetActive(false);
}

// Buys through the meta and learns the outcome from the board: if a house can still be bought
// afterwards, none was. The tutorial step and the closing of the popup wait for that answer.
void VillageScreen::Buy(Faction f) {
    BoardController* b = Board();
    if (!b) return;
    auto& s = session();
    s.meta.BuyHouse(f);
    if (b->CanBuyHouse()) return;  // refused (not enough gold): the popup says why
    // Completed only when it is the step the guide is on, so a purchase at another moment does not
    // touch the tutorial's progress.
    if (!s.tutorial.isTutorialFinished && s.tutorial.currentStepId == qb::StepId::buyHouse)
        s.tutorial.CompleteStep(qb::StepId::buyHouse);
    CloseCitadelPopup();
}

// Builds the popup the first time, then refreshes it before showing, so that old figures are not
// seen for a frame. Without a popup layer it does nothing. Moving it to the last sibling puts it
// over the layer's other popups.
void VillageScreen::OpenCitadelPopup() {
    if (!popup_ && Shell().popupLayer) BuildPopup();
    if (!popup_) return;
    RefreshPopup();
    popup_->SetActive(true);
    popup_->SetAsLastSibling();
}

// Only hides it; the elements are kept for the next opening. Harmless before the first one.
void VillageScreen::CloseCitadelPopup() {
    if (popup_) popup_->SetActive(false);
}

// The popup hangs in the shell's layer and not on this page, so it would stay over the next screen
// if it were not closed here.
void VillageScreen::OnHidden() {
    CloseCitadelPopup();
}

// Runs at opening and then once per Refresh while the popup is shown, so prices and silver stay
// current. BuildPopup must have run, as the level text and the upgrade button are used untested.
void VillageScreen::RefreshPopup() {
    auto& meta = session().meta;
    const qb::MetaGameOptions& mo = meta.metaGameOptions;
    popupLevel_->text = "Level " + std::to_string(meta.citadelLevel) + " of " +
                        std::to_string(meta.sceneOptions.maxCitadelLevel) + "  -  houses merge up to level " +
                        std::to_string(meta.GetMaxBuildingsLevel());
    // Row and value are paired by index while the words come from the value's own type. The
    // portraits were placed by the enum's order, so paramsValues has to follow that order for a
    // row to match its heroes.
    for (size_t i = 0; i < paramTexts_.size() && i < meta.paramsValues.size(); ++i) {
        const auto& pv = meta.paramsValues[i];
        std::string label;
        switch (pv.type) {
            case Params::MaxMergeLevel:
                label = "Merge level  " + std::to_string(int(pv.value));
                break;
            case Params::AllDmg:
                label = "All heroes' damage  " + Percent(pv.value);
                break;
            default: {
                Faction f = Faction::White;
                // Turns the parameter back into its faction. The last match counts, and White
                // stands if no faction names the parameter.
                for (const auto& fi : mo.factionInfo)
                    if (fi.parameter == pv.type) f = fi.faction;
                label = FactionName(mo, f) + " critical  " + Percent(pv.value);
            }
        }
        paramTexts_[i]->text = label;
    }
    const auto& prices = mo.citadelPricesByLevel;
    // Prices are listed by the level being left: at level 3 the next upgrade costs prices[2]. The
    // max keeps level 0 from wrapping round to a huge index.
    const size_t index = size_t(std::max(0, meta.citadelLevel - 1));
    // The end is reached at the scene's top level or when the price list runs out, whichever comes
    // first. The second test also guards the uses of prices[index] below, which are skipped at the
    // maximum.
    const bool atMax = meta.citadelLevel >= meta.sceneOptions.maxCitadelLevel || index >= prices.size();
    upgrade_->interactable = !atMax;
    if (upgradeLabel_) upgradeLabel_->text = atMax ? "Max" : "Upgrade  " + Amount(prices[index]) + " silver";
    // As the shop's prices: grey while the silver falls short (a press still says what is missing).
    const bool payable =
        !atMax && session().resources.Get(qb::CurrencyType::currency_soft_buildings) >= prices[index];
    upgrade_->color = payable || atMax ? kGreen : kGrey;
}

// Keeps unpainted elements lying over the things on the board, so that code looking for an element
// by name finds it where the player sees the thing. Positions are worked out anew on each call, as
// houses move and the board can be resized.
void VillageScreen::PlaceMarkers() {
    BoardController* b = Board();
    const ui::Rect r = boardView_->rect();
    // Centres a square of the given size on a ground point, or hides the element if the point does
    // not project. With the board's corner at (0, 64), a point shown at (200, 300) and size 40
    // give offsets from (180, 216) to (220, 256).
    auto place = [&](ui::Element* e, engine::Vec3 g, float size) {
        auto s = ScreenOf(g);
        if (!s) {
            e->SetActive(false);
            return;
        }
        e->SetActive(true);
        e->anchorMin = e->anchorMax = {0, 0};
        e->offsetMin = {s->x - r.x - size / 2, s->y - r.y - size / 2};
        e->offsetMax = {s->x - r.x + size / 2, s->y - r.y + size / 2};
    };
    const size_t count = b ? b->houses.size() : 0;
    // The markers are a pool that grows to the largest number of houses seen; the surplus is
    // hidden below, not removed. Marker i stands for whichever house is now at index i, so its tag
    // and place are rewritten each time.
    while (houseMarkers_.size() < count) {
        const std::string name = "House" + std::to_string(houseMarkers_.size());
        houseMarkers_.push_back(markers_->Add<ui::Element>(name));
        // Where a finger lets go to drop a lifted house onto this one (a lifted house rides a
        // little ahead of the finger, so the finger stays out of its way).
        dropMarkers_.push_back(markers_->Add<ui::Element>(name + "Drop"));
    }
    for (size_t i = 0; i < houseMarkers_.size(); ++i) {
        if (i < count) {
            const auto& h = *b->houses[i];
            // Height 0 keeps the marker at the house's foot even while the house is in the air.
            place(houseMarkers_[i], {h.position.x, 0, h.position.z}, 40);
            place(dropMarkers_[i], b->FingerFor({h.position.x, 0, h.position.z}), 8);
            houseMarkers_[i]->tag =
                std::string(qb::EnumName(h.type)) + ":" + std::string(qb::EnumName(h.faction));
        } else {
            houseMarkers_[i]->SetActive(false);
            dropMarkers_[i]->SetActive(false);
        }
    }
    // Left only after the loop, so that without a board the house markers have all been hidden.
    if (!b) return;
    place(citadelMarker_, {b->citadel.position.x, 0, b->citadel.position.z}, 60);
    // Both are hidden first and shown again only when their conditions hold, so the returns below
    // cannot leave an old one standing.
    claimMarker_->SetActive(false);
    freeSpotMarker_->SetActive(false);
    if (!b->citadel.claimShown) return;
    if (auto icon = MarkerIcon()) {
        // Where the player sees the house, so the guide's finger starts there too.
        claimMarker_->SetActive(true);
        claimMarker_->anchorMin = claimMarker_->anchorMax = {0, 0};
        // Set by hand because MarkerIcon already gives screen pixels, while place expects a ground
        // point. The square is 40 pixels wide, like a house's.
        claimMarker_->offsetMin = {icon->first.x - r.x - 20, icon->first.y - r.y - 20};
        claimMarker_->offsetMax = {icon->first.x - r.x + 20, icon->first.y - r.y + 20};
    }
    // Looked for only while no house is carried: the search borrows the ground's selection.
    if (b->ActiveHouse()) return;
    if (auto spot = qb::VillageBot::FindFreeSpot(*b)) {
        place(freeSpotMarker_, *spot, 40);
        // The guide's mark takes the screen position as it is; the marker above needed it relative
        // to the board.
        if (auto s = ScreenOf(*spot); s && b->tutorialMarks)
            b->tutorialMarks->freeSpotElement.SetCenter(s->x, s->y, 40, 40);
    }
}

// The frame's upkeep, after Build has made the elements. The clock gathered here drives the
// bobbing in Paint. The hint's branches are in order of urgency: the missing board comes first
// because the others read it, and a house in hand outranks one waiting or being built.
void VillageScreen::Refresh(float dt) {
    clock_ += dt;
    BoardController* b = Board();
    auto& meta = session().meta;
    title_->text = "Citadel level " + std::to_string(meta.citadelLevel) + "  -  houses up to level " +
                   std::to_string(meta.GetMaxBuildingsLevel());
    if (!b) {
        hint_->text = "The village is not here.";
    } else if (!b->Rebuilt()) {
        hint_->text = "Waiting for the server's clock to count the time away...";
    } else if (b->ActiveHouse() && b->ActiveHouse()->drag.draggable) {
        hint_->text = "Drop it on free ground, or on an equal house to merge.";
    } else if (b->citadel.claimShown) {
        hint_->text = "Your house is ready: drag it from the citadel onto the ground.";
    } else if (b->citadel.isCoolDownStarted) {
        hint_->text = "Building a house: " + b->citadel.timerText;
    } else {
        hint_->text = "Tap the citadel to buy a house. Hold a house to move it.";
    }
    // Swipes return once the board has let go and no pointer is down, or at once after the pointer
    // lifts if the board is gone. It is done here and not at the release because that handler
    // returns early when the board has changed, which would leave swipes off.
    if (swipeBlocked_ && (!b || !b->SwipeBlocked()) && !boardView_->canvas()->IsPointerDown()) {
        Shell().SwipeHandler(true);
        swipeBlocked_ = false;
    }
    PlaceMarkers();
    if (popup_ && popup_->activeSelf()) RefreshPopup();
    // The guide's last word is on the fight screen.
    const auto& t = session().tutorial;
    // Tested each frame, so it also holds when the step is reached while the village is showing;
    // on another screen nothing is switched.
    if (!t.isTutorialFinished && t.currentStepId == qb::StepId::finish &&
        Shell().currentScreen() == qb::CurrentScreen::Village)
        Shell().mainButtons().SwitchOnFight();
}

namespace {

// Colours of the ground the board stands on.
constexpr Rgba kMeadow{86, 128, 62, 255};
constexpr Rgba kDirt{168, 138, 92, 255};
constexpr Rgba kWater{58, 128, 186, 255};
constexpr Rgba kSand{206, 190, 140, 255};

// Folds one more value into a running key. The order of the values counts: the same numbers mixed
// in another order give another key.
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// A fixed pseudo-random number in [0, 1) for a spot: the decoration stays where it grew.
float Noise(int a, int b, int salt) {
    // The salt separates the questions asked about one spot: a cell's tint uses 3 and the choice
    // of rock or tree uses 4. With a shared salt the two answers would move together.
    uint64_t h = Mix(Mix(Mix(0x51ed27, uint64_t(a + 1000)), uint64_t(b + 1000)), uint64_t(salt));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return float(h % 10000) / 10000.0f;
}

// The icon of a village use in the "ui" pictures (none: a plain shape stands in).
std::string VillageIcon(const char* use) {
    // An empty name makes OutlinedIcon return false, which is the caller's sign to draw its plain
    // shape.
    const auto& ui = Presentation().pictures.ui;
    auto it = ui.find(use);
    return it == ui.end() ? std::string() : it->second;
}

// An icon with a dark rim around it, so a light picture reads on light grass.
bool OutlinedIcon(Painter& p, const std::string& name, float cx, float cy, float size, Rgba ink,
                  float alpha) {
    if (name.empty()) return false;
    // Rounded down to an even size of at least 8, so a picture that changes size slightly keeps
    // asking for the same one: 24 and 25.7 both ask for 24.
    const int px = std::max(8, int(size * 0.5f) * 2);
    SDL_Texture* rim = p.icons().Get(name, Shade(ink, 0.35f), px);
    // The picture is asked for opaque, whatever alpha the ink has; fading is applied when it is
    // drawn.
    SDL_Texture* body = p.icons().Get(name, {ink.r, ink.g, ink.b, 255}, px);
    if (!body) return false;
    const uint8_t a = uint8_t(255 * std::clamp(alpha, 0.0f, 1.0f));
    // The rim is the darkened picture drawn four times, shifted left, right, up and down by 3% of
    // the size or at least a pixel, with the body laid over it.
    if (rim) {
        const float d = std::max(1.0f, size * 0.03f);
        for (auto [dx, dy] : {std::pair{-d, 0.0f}, {d, 0.0f}, {0.0f, -d}, {0.0f, d}})
            p.Image(rim, cx + dx, cy + dy, a);
    }
    p.Image(body, cx, cy, a);
    return true;
}

}  // namespace

// The key under which the painted ground is kept; a different key asks for a new picture. Things
// PaintGround draws that can change during play must be mixed in here, or the old picture stays on
// screen.
uint64_t VillageScreen::GroundKey(const ui::Rect& r) const {
    const BoardController* b = Board();
    uint64_t k = Mix(Mix(0x7a11a9e, uint64_t(std::lround(r.w))), uint64_t(std::lround(r.h)));
    if (!b) return k;
    k = Mix(Mix(k, uint64_t(b->ground.width)), uint64_t(b->ground.height));
    // The paths lead to the houses that stand; a house being carried has none until it lands.
    const qb::Building* carried = b->ActiveHouse();
    // Positions count in quarter units, so tiny shifts do not repaint: 3.0 and 3.1 both give 12,
    // 3.2 gives 13. Height is left out because the ground picture uses only x and z.
    for (const auto& h : b->houses)
        if (h.get() != carried)
            k = Mix(Mix(k, uint64_t(std::lround(h->position.x * 4))),
                    uint64_t(std::lround(h->position.z * 4)));
    for (int y = 0; y < b->ground.height; ++y)
        for (int x = 0; x < b->ground.width; ++x)
            if (b->ground.At(x, y)->locked) k = Mix(k, uint64_t(y * 1000 + x));
    return k;
}

namespace {
// Drawing on the village's ground plane inside the board's rectangle: where a ground point shows,
// how many pixels a world unit is there (how big things there look), and a filled ground quad.
auto GroundTools(const engine::Camera& camera, const ui::Rect& r, Painter& p) {
    // The camera and, in quad, the painter are held by reference, so the tools must not outlive
    // the paint call. The camera has to be set up for the same rectangle before they are used.
    auto project = [&camera, r](engine::Vec3 g) -> std::optional<SDL_FPoint> {
        auto s = camera.WorldToScreen(g);
        if (!s) return std::nullopt;
        return SDL_FPoint{s->x + r.x, s->y + r.y};
    };
    auto scaleAt = [project](engine::Vec3 g) {
        auto a = project(g), c = project({g.x + 1, g.y, g.z});
        // Zero stands for a point that cannot be projected; callers skip what has no size.
        return a && c ? std::hypot(c->x - a->x, c->y - a->y) : 0.0f;
    };
    auto quad = [project, &p](float x0, float z0, float x1, float z1, Rgba col) {
        auto a = project({x0, 0, z0}), bb = project({x1, 0, z0}), c = project({x1, 0, z1}),
             d = project({x0, 0, z1});
        // Drawn only when all four corners project; otherwise the whole quad is left out, not
        // clipped.
        if (a && bb && c && d) p.Quad(*a, *bb, *c, *d, col);
    };
    return std::tuple{project, scaleAt, quad};
}
}  // namespace

// Paints strictly from the bottom layer up, since later shapes simply cover earlier ones: meadow,
// stream, bridge, cells, paths, citadel square, decoration. It relies on Paint having set up the
// camera. Colours are at full strength because fading is applied when the finished picture is
// copied.
void VillageScreen::PaintGround(Painter& p, const ui::Rect& r) {
    BoardController* b = Board();
    if (!b) return;
    const auto [project, scaleAt, quad] = GroundTools(camera_, r, p);
    // A strip of ground from one point to another, `half` wide on each side.
    auto strip = [&](engine::Vec3 from, engine::Vec3 to, float half, Rgba col) {
        // The offset to each side is the direction turned by a right angle and scaled to half.
        // From (0, 0) to (3, 4) with half 0.5 the length is 5 and the offset (-0.4, 0.3). Very
        // short strips are dropped, which also avoids dividing by zero.
        const float dx = to.x - from.x, dz = to.z - from.z, len = std::hypot(dx, dz);
        if (len < 0.01f) return;
        const float nx = -dz / len * half, nz = dx / len * half;
        auto a = project({from.x + nx, 0, from.z + nz}), bb = project({to.x + nx, 0, to.z + nz}),
             c = project({to.x - nx, 0, to.z - nz}), d = project({from.x - nx, 0, from.z - nz});
        if (a && bb && c && d) p.Quad(*a, *bb, *c, *d, col);
    };
    const qb::VillageLayout& lay = b->layout();
    const Rgba base = ParseColour(lay.baseCellColor);
    const int gw = b->ground.width, gh = b->ground.height;
    const float w = float(gw), h = float(gh);

    // The meadow the village stands in, darker towards the horizon.
    p.Rect(r.x, r.y, r.w, r.h, Shade(kMeadow, 1.04f));
    // Eight bands, each 4 units deep, from z = -4 to 28. Each reaches 0.05 into the next so that
    // no seam shows, and the plain rectangle beneath fills what they do not cover.
    for (int band = 0; band < 8; ++band) {
        const float z0 = -4.0f + float(band) * 4.0f;
        quad(-24, z0, w + 24, z0 + 4.05f, Shade(kMeadow, 1.0f - 0.05f * float(band)));
    }
    // A stream beyond the far edge, with sandy banks and a few ripples.
    const float river0 = h + 1.2f, river1 = h + 3.4f;
    // The sand goes down first and 0.35 wider on each side; the water over it leaves just the
    // banks.
    quad(-24, river0 - 0.35f, w + 24, river1 + 0.35f, kSand);
    quad(-24, river0, w + 24, river1, kWater);
    for (int i = 0; i < 26; ++i) {
        const float x = -12 + float(i) * 1.6f + Noise(i, 7, 1) * 0.8f;
        // Ripples start at least 0.4 from either edge of the water, so none is drawn across the
        // sand.
        const float z = river0 + 0.4f + Noise(i, 3, 2) * (river1 - river0 - 0.8f);
        quad(x, z, x + 0.9f, z + 0.08f, Shade(kWater, 1.35f));
    }
    // A little bridge where the main path meets the stream.
    const engine::Vec3 c = b->citadel.position;
    // Centred on the citadel's x, where the main path runs, and long enough to pass over both
    // banks.
    quad(c.x - 0.6f, river0 - 0.5f, c.x + 0.6f, river1 + 0.5f, {132, 96, 60, 255});
    for (int i = 0; i < 9; ++i) {
        const float z = river0 - 0.4f + float(i) * (river1 - river0 + 0.8f) / 9;
        quad(c.x - 0.6f, z, c.x + 0.6f, z + 0.06f, {96, 66, 40, 255});
    }

    // The ground houses stand on: its rim, then the cells, far rows first.
    quad(-0.75f, -0.75f, w - 0.25f, h - 0.25f, Shade(base, 0.62f));
    // Each cell is 0.96 wide around its whole coordinate, and the darker rim colour shows through
    // the 0.04 gaps as grid lines.
    for (int y = gh - 1; y >= 0; --y)
        for (int x = 0; x < gw; ++x) {
            const qb::GroundBlock* cell = b->ground.At(x, y);
            // The tint is built up in steps: a chequered pattern, then a variation between 0.97
            // and 1.03. A locked cell replaces that with a flat shade, and a cell under the
            // citadel replaces both, so the order matters.
            Rgba col = ((x + y) % 2) ? base : Shade(base, 0.94f);
            col = Shade(col, 0.97f + 0.06f * Noise(x, y, 3));
            if (cell->locked) col = Shade(base, 0.8f);
            if (cell->buildingOnMe == &b->citadel) col = {150, 146, 138, 255};
            quad(float(x) - 0.48f, float(y) - 0.48f, float(x) + 0.48f, float(y) + 0.48f, col);
        }
    // The paths the workers walk: from the citadel to each house, and on across the bridge.
    const qb::Building* carried = b->ActiveHouse();
    // Painted twice, a wider dark strip and then a narrower light one, which leaves a darker edge
    // on both sides.
    strip({c.x, 0, c.z}, {c.x, 0, river0}, 0.5f, Shade(kDirt, 0.85f));
    strip({c.x, 0, c.z}, {c.x, 0, river0}, 0.38f, kDirt);
    // All the dark edges are laid before any of the light fills in the next loop. In a single
    // loop, the edge of a later path would cut across the fill of an earlier one near the citadel,
    // where they meet.
    for (const auto& hp : b->houses) {
        if (hp.get() == carried) continue;
        strip({c.x, 0, c.z}, {hp->position.x, 0, hp->position.z}, 0.3f, Shade(kDirt, 0.85f));
    }
    for (const auto& hp : b->houses) {
        if (hp.get() == carried) continue;
        strip({c.x, 0, c.z}, {hp->position.x, 0, hp->position.z}, 0.2f, kDirt);
        // The yard in front of the house.
        const float hx = hp->position.x, hz = hp->position.z;
        quad(hx - 0.9f, hz - 0.9f, hx + 0.9f, hz + 0.9f, Shade(kDirt, 0.92f));
    }
    // The citadel's square.
    quad(float(lay.citadelMin.x) - 0.45f, float(lay.citadelMin.y) - 0.45f, float(lay.citadelMax.x) + 0.45f,
         float(lay.citadelMax.y) + 0.45f, {166, 160, 150, 255});

    // Decoration, far to near: trees and rocks on the scenery cells, a wood on either side, and
    // flowers in the grass.
    struct Deco {
        // Place and size are in world units, so the size on screen comes from the scale at that
        // spot.
        float x, z, size;
        std::string icon;
        Rgba ink;
    };
    std::vector<Deco> decos;
    const std::string tree = VillageIcon("villageTree"), tree2 = VillageIcon("villageTree2"),
                      rock = VillageIcon("villageRock"), flower = VillageIcon("villageFlower"),
                      bush = VillageIcon("villageBush");
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x)
            if (b->ground.At(x, y)->locked && b->ground.At(x, y)->buildingOnMe == nullptr) {
                const bool isRock = Noise(x, y, 4) < 0.35f;
                decos.push_back({float(x), float(y), isRock ? 0.9f : 1.5f, isRock ? rock : tree,
                                 isRock ? Rgba{150, 150, 140, 255} : Rgba{46, 104, 52, 255}});
            }
    // Even numbers go left and odd ones right, twenty on each side. Halving i gives both trees of
    // a pair the same step along z, 0.975 units on a ground 16 deep, before the noise shifts them.
    for (int i = 0; i < 40; ++i) {
        const bool left = i % 2 == 0;
        // Left trees fall between -6.6 and -1.6, right ones between 0.6 and 5.6 past the width,
        // which keeps their feet off the cells.
        const float x = left ? -1.6f - Noise(i, 1, 5) * 5 : w + 0.6f + Noise(i, 1, 5) * 5;
        const float z = -3.0f + float(i / 2) * (h + 3.5f) / 20 + Noise(i, 2, 6) * 0.6f;
        const bool second = Noise(i, 3, 7) < 0.4f;
        decos.push_back({x, z, 1.4f + Noise(i, 4, 8) * 0.7f, second ? tree2 : tree,
                         second ? Rgba{70, 124, 56, 255} : Rgba{40, 96, 50, 255}});
    }
    for (int i = 0; i < 22; ++i) {
        // Between z = -3.2 and -0.9: the strip of grass in front of the near edge, whose rim ends
        // at -0.75.
        const float x = -1 + Noise(i, 5, 9) * (w + 1), z = -3.2f + Noise(i, 6, 10) * 2.3f;
        const bool isBush = Noise(i, 7, 11) < 0.35f;
        decos.push_back({x, z, isBush ? 0.9f : 0.6f, isBush ? bush : flower,
                         isBush                   ? Rgba{58, 112, 50, 255}
                         : Noise(i, 8, 12) < 0.5f ? Rgba{236, 214, 96, 255}
                                                  : Rgba{230, 150, 190, 255}});
    }
    // The camera stands on the near side, so a larger z is farther away and has to be drawn first
    // for near trees to cover it.
    std::sort(decos.begin(), decos.end(), [](const Deco& a, const Deco& d) { return a.z > d.z; });
    for (const Deco& d : decos) {
        const float s = scaleAt({d.x, 0, d.z});
        auto g = project({d.x, 0, d.z});
        if (!g || s <= 0) continue;
        const float size = s * d.size;
        p.Ellipse(g->x, g->y, size * 0.36f, size * 0.13f, {20, 34, 16, 90});
        // The centre is raised by 0.42 of the size so that the foot of the picture meets its
        // shadow.
        if (!OutlinedIcon(p, d.icon, g->x, g->y - size * 0.42f, size, d.ink, 1))
            p.Circle(g->x, g->y - size * 0.3f, size * 0.3f, d.ink);
    }
}

// Layers the still ground, the landing shades and then all that stands or walks, sorted by depth.
// The camera is set first because both the ground painting and the tools below read it.
void VillageScreen::Paint(Painter& p, const ui::Rect& r, float alpha) {
    BoardController* b = Board();
    if (!b) return;
    SetUpCamera(r);
    // The ground, the paths and the decoration change only when a house lands somewhere else:
    // they are painted once into a picture and copied.
    const SDL_FRect area{r.x, r.y, r.w, r.h};
    // With no layer to be had, the ground is painted straight to the screen, at the cost of doing
    // so on each frame.
    if (SDL_Texture* t = p.Layer(this, area, GroundKey(r), [&] { PaintGround(p, r); }))
        p.Image(t, area, uint8_t(255 * std::clamp(alpha, 0.0f, 1.0f)));
    else
        PaintGround(p, r);
    const auto [project, scaleAt, quad] = GroundTools(camera_, r, p);
    const qb::VillageLayout& lay = b->layout();
    const Rgba free = ParseColour(lay.freeCellColor), taken = ParseColour(lay.ocuppiedCellColor);
    // Where a carried house would land.
    for (int y = b->ground.height - 1; y >= 0; --y)
        for (int x = 0; x < b->ground.width; ++x) {
            const qb::GroundBlock* cell = b->ground.At(x, y);
            // Base cells show no landing hint, so the ground picture is left to stand.
            if (cell->shade == qb::CellShade::Base) continue;
            quad(float(x) - 0.47f, float(y) - 0.47f, float(x) + 0.47f, float(y) + 0.47f,
                 Alpha(cell->shade == qb::CellShade::Free ? free : taken, alpha * 0.85f));
        }

    // Buildings, walking workers and the marker, back to front.
    struct Item {
        // The depth sorted on. Workers carry no building and buildings no worker, so kind has to
        // be read before either pointer is used. The pointers lead into the board's own objects
        // and serve this one call.
        float z;
        int kind;  // 0 house, 1 citadel, 2 worker
        const qb::Building* building;
        engine::Vec3 at;
        const qb::MetaWorkerUnit* worker;
    };
    std::vector<Item> items;
    for (const auto& hptr : b->houses)
        items.push_back({hptr->position.z, 0, hptr.get(), hptr->position, nullptr});
    // A house on its way out of the citadel is added by itself, and so joins the depth order with
    // the houses of the list.
    if (const qb::Building* a = b->ActiveHouse(); a && a->drag.parentClaim)
        items.push_back({a->position.z, 0, a, a->position, nullptr});
    items.push_back({b->citadel.position.z, 1, &b->citadel, b->citadel.position, nullptr});
    // Each worker wears its house's colour; a worker inside a building shows on that building.
    std::vector<std::pair<const qb::MetaWorkerUnit*, const qb::Building*>> owners;
    for (const auto& hptr : b->houses)
        if (hptr->worker) owners.push_back({hptr->worker, hptr.get()});
    // Null for a worker that no house claims; inkOf then gives it the pale default colour.
    auto ownerOf = [&](const qb::MetaWorkerUnit* w) -> const qb::Building* {
        for (auto [wk, house] : owners)
            if (wk == w) return house;
        return nullptr;
    };
    if (b->metaUnitController)
        for (const auto& wk : b->metaUnitController->workers())
            if (wk.viewShown) items.push_back({wk.position.z, 2, nullptr, wk.position, &wk});
    // Far to near, as with the decoration, so that a worker in front of a house covers it and one
    // behind is hidden.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& c) { return a.z > c.z; });

    const auto& info = b->options().buildingInfo;
    // The type's value is the index into buildingInfo, so that list must follow the enum's order.
    // An entry that is missing or has no picture name falls back to "house".
    auto iconName = [&](qb::BuildingType t) -> std::string {
        const size_t i = size_t(t);
        return i < info.size() && !info[i].go.empty() ? info[i].go : "house";
    };
    const std::string workerIcon = VillageIcon("villageWorker");
    auto inkOf = [&](const qb::Building* bd) {
        // Three steps: the configured building colour, the general faction colour when there is
        // none, and the pale default when there is no building.
        const qb::BuildingColor* bc = bd ? ColourOf(b->options(), bd->faction) : nullptr;
        return bc ? ParseColour(bc->material) : bd ? FactionColour(bd->faction) : Rgba{240, 220, 180, 255};
    };
    // A lower limit, since the badge divides by it.
    const float waitTime = std::max(0.01f, session().meta.sceneOptions.waitingInTheHouseTime);
    // The workers waiting inside a building: a small badge at its door with how long they
    // have been in.
    auto paintWaiting = [&](const qb::Building& bd, float cx, float cy, float s) {
        if (!b->metaUnitController) return;
        const bool citadel = &bd == &b->citadel;
        int count = 0;
        float longest = 0;
        Rgba ink{240, 220, 180, 255};
        for (const auto& wk : b->metaUnitController->workers()) {
            if (wk.viewShown || !wk.unitNavMesh.waiting) continue;
            const qb::Building* owner = ownerOf(&wk);
            // A waiting worker counts as at the citadel when its target lies within half a unit of
            // it; otherwise it is taken to be at its own house.
            const bool atCitadel = std::hypot(wk.unitNavMesh.target.x - b->citadel.position.x,
                                              wk.unitNavMesh.target.z - b->citadel.position.z) < 0.5f;
            // The citadel's badge gathers the workers of all houses that wait there, while a house
            // counts only its own worker. The two tests exclude each other, so nobody shows on two
            // badges.
            if (citadel ? !atCitadel : (atCitadel || owner != &bd)) continue;
            ++count;
            // Equality is accepted so that a worker who has just arrived, at time 0, still gives
            // the badge its colour. With several inside, the one waiting longest sets the colour
            // and the ring.
            if (wk.unitNavMesh.currentTime >= longest) {
                longest = wk.unitNavMesh.currentTime;
                ink = inkOf(owner);
            }
        }
        if (count == 0) return;
        const float br = std::max(9.0f, s * 0.32f);
        p.Circle(cx, cy, br + 2, Alpha({24, 30, 40, 230}, alpha), 20);
        // The slice is covered by the smaller disc drawn next, which leaves a ring 3 pixels wide.
        // A wait of 3 out of 4 seconds fills three quarters of it, and a longer one than planned
        // stays at full.
        Pie(p, cx, cy, br + 2, std::min(1.0f, longest / waitTime), Alpha({255, 209, 102, 230}, alpha));
        p.Circle(cx, cy, br - 1, Alpha({40, 48, 64, 255}, alpha), 20);
        if (!OutlinedIcon(p, workerIcon, cx, cy, br * 1.7f, ink, alpha))
            p.Circle(cx, cy, br * 0.5f, Alpha(ink, alpha));
        if (count > 1)
            p.Text("x" + std::to_string(count), cx + br * 1.5f, cy, std::max(10, int(br * 1.1f)),
                   Alpha({255, 255, 255, 255}, alpha), Align::Center, true);
    };
    for (const Item& it : items) {
        const float s = scaleAt({it.at.x, 0, it.at.z});
        if (s <= 0) continue;
        if (it.kind == 2) {
            if (auto c = project({it.at.x, 0, it.at.z})) {
                const Rgba ink = inkOf(ownerOf(it.worker));
                // A small step up and down as it walks.
                const float bob = std::abs(std::sin(clock_ * 9 + it.at.x)) * s * 0.08f;
                const float size = s * 1.05f;
                // The shadow stays on the ground point while the figure above it rises, which is
                // what makes the step visible.
                p.Ellipse(c->x, c->y, s * 0.26f, s * 0.1f, Alpha({20, 28, 16, 120}, alpha));
                if (!OutlinedIcon(p, workerIcon, c->x, c->y - size * 0.45f - bob, size, ink, alpha)) {
                    p.Circle(c->x, c->y - s * 0.25f - bob, s * 0.22f, Alpha(ink, alpha));
                    p.Circle(c->x, c->y - s * 0.55f - bob, s * 0.13f, Alpha({250, 232, 200, 255}, alpha));
                }
            }
            continue;
        }
        const qb::Building& bd = *it.building;
        const bool citadel = it.kind == 1;
        const float size = s * (citadel ? kCitadelSize : 2.3f);
        auto ground = project({it.at.x, 0, it.at.z});
        // A height up to 1 counts as standing, and only what exceeds it lifts the picture: at y =
        // 2.5 the house is drawn 1.5 units up while its shadow stays below. The citadel is never
        // lifted.
        auto top = project({it.at.x, citadel ? 0.0f : std::max(0.0f, bd.position.y - 1), it.at.z});
        if (!ground || !top) continue;
        p.Ellipse(ground->x, ground->y, size * 0.42f, size * 0.15f, Alpha({20, 28, 16, 120}, alpha));
        const Rgba ink = citadel ? Rgba{226, 222, 212, 255} : inkOf(&bd);
        // The same 0.42 of the size as for trees, which puts the picture's foot at the projected
        // point.
        const float cy = top->y - size * 0.42f;
        if (!OutlinedIcon(p, citadel ? iconName(qb::BuildingType::Citadel) : iconName(bd.type), top->x, cy,
                          size, ink, alpha))
            p.RoundRect(top->x - size * 0.4f, cy - size * 0.4f, size * 0.8f, size * 0.8f, size * 0.12f,
                        Alpha(ink, alpha));
        if (!citadel) {
            // The level badge.
            const float br = std::max(9.0f, size * 0.15f);
            p.Circle(top->x + size * 0.36f, cy - size * 0.3f, br + 1.5f, Alpha({255, 236, 190, 255}, alpha));
            p.Circle(top->x + size * 0.36f, cy - size * 0.3f, br, Alpha({30, 36, 52, 240}, alpha));
            p.Text(std::to_string(bd.level), top->x + size * 0.36f, cy - size * 0.3f, int(br * 1.3f),
                   Alpha({255, 255, 255, 255}, alpha), Align::Center, true);
            // The timer sits on a plate below the foot, and is left out while the house has no
            // text or its decoration is off.
            if (!bd.timerText.empty() && bd.decorationShown) {
                const int ts = std::max(10, int(s * 0.42f));
                const float ty = ground->y + std::max(9.0f, s * 0.38f);
                p.RoundRect(top->x - float(ts) * 2.1f, ty - float(ts) * 0.65f, float(ts) * 4.2f,
                            float(ts) * 1.3f, float(ts) * 0.4f, Alpha({20, 26, 36, 170}, alpha));
                p.Text(bd.timerText, top->x, ty, ts, Alpha({235, 240, 225, 255}, alpha));
            }
            if (bd.decorationShown) paintWaiting(bd, top->x - size * 0.36f, cy + size * 0.2f, s);
            if (bd.dropAnimation > 0) {
                // Goes from 1 to 0 as the animation's 1.5 runs down. The text rises by up to 0.6
                // of the house's size and fades in the second half: at 0.75 left it is half way up
                // and still full, at 0.3 left its alpha is 0.4.
                const float k = bd.dropAnimation / 1.5f;
                p.Text("+" + bd.dropText, top->x, cy - size * 0.5f - (1 - k) * size * 0.6f,
                       std::max(12, int(s * 0.6f)),
                       Alpha({214, 222, 236, 255}, alpha * std::min(1.0f, k * 2)), Align::Center, true);
            }
            // While a house is being held, the slice shows how much of the hold has passed, over a
            // darker disc so that it reads on the picture.
            if (bd.drag.isClicked && bd.drag.WaitingCircle() > 0) {
                p.Circle(top->x, cy, size * 0.22f, Alpha({0, 0, 0, 120}, alpha));
                Pie(p, top->x, cy, size * 0.2f, bd.drag.WaitingCircle(), Alpha({255, 209, 102, 230}, alpha));
            }
        } else {
            p.Text("Lv " + std::to_string(session().meta.citadelLevel), top->x, ground->y + s * 0.9f,
                   std::max(11, int(s * 0.5f)), Alpha({255, 236, 190, 255}, alpha), Align::Center, true);
            paintWaiting(bd, top->x - size * 0.34f, ground->y - s * 0.2f, s);
            if (!bd.timerText.empty())
                p.Text(bd.timerText, top->x, cy - size * 0.5f, std::max(12, int(s * 0.55f)),
                       Alpha({255, 255, 255, 255}, alpha), Align::Center, true);
            if (b->citadel.claimShown) {
                // The finished house, bobbing over the citadel until it is taken.
                const float bob = std::sin(clock_ * 4) * s * 0.15f;
                const qb::BuildingColor* mc = ColourOf(b->options(), b->citadel.boughtHouseFaction);
                const Rgba mink = mc ? ParseColour(mc->material) : Rgba{255, 255, 255, 255};
                // The bob is added to the drawing alone. The press area and the guide's marker use
                // MarkerIcon's resting place, so they hold still while the picture swings by 0.15
                // of a unit.
                if (auto icon = MarkerIcon()) {
                    const float mx = icon->first.x, my = icon->first.y + bob;
                    p.Circle(mx, my, icon->second, Alpha({255, 209, 102, 235}, alpha));
                    // Without the picture the gold circle still marks the spot to drag from.
                    if (SDL_Texture* mt =
                            p.icons().Get(iconName(qb::BuildingType::House_Level_1),
                                          {mink.r, mink.g, mink.b, 255}, std::max(8, int(s * 0.6f) * 2)))
                        p.Image(mt, mx, my, uint8_t(255 * alpha));
                }
            }
        }
    }
}

}  // namespace frontend
