// The season road over the meta screens: at the top the level being filled with its bar and
// points ("40/70"), the bank that battle season points come out of ("120/200" and "+20 in
// 01h05m", or that the bank is empty and battles give no season points until it refills) and
// the season's countdown; below, every level of the road from the first up, with the points it
// is reached at and its reward. A reached level is claimed with a tap, one by one in order (an
// early tap tells to take the previous one first). Opening the road scrolls to the first level
// not claimed yet.
//
// Element names: SeasonRoad (the window), SeasonLevel, SeasonProgress (its Fill),
// SeasonPointsText, SeasonBank (BankPoints, BankIncome, BankEmpty), SeasonTimer,
// SeasonRoadScroll, SeasonLevel<L> (each a button with Level, Points, RewardText, AvailableMark,
// ClaimMark, Tint), SeasonRoadClose.
#pragma once

#include <vector>

#include "engine/event.h"
#include "engine/ui/ui.h"
#include "frontend/meta/daily_panels.h"

namespace qb {
class Session;
}

namespace frontend {

class UIMetaController;

class SeasonRoadScreen {
public:
    static constexpr float kRowHeight = 76;
    SeasonRoadScreen(UIMetaController& shell, qb::Session& session, engine::ui::Element* layer);
    void Open();
    void Close();
    bool IsOpen() const { return window.root->activeSelf(); }
    void Refresh();
    // A tap on the cell of road level `level`.
    void TapLevel(int level);
    // The scroll that shows level `level` at the top of the view.
    float ScrollFor(int level) const;

    DailyWindow window;
    engine::ui::Text* levelText = nullptr;
    engine::ui::Slider* progress = nullptr;
    engine::ui::Text* pointsText = nullptr;
    engine::ui::Element* bank = nullptr;
    engine::ui::Text *bankPoints = nullptr, *bankIncome = nullptr, *bankEmpty = nullptr;
    engine::ui::Text* timer = nullptr;
    engine::ui::ScrollView* scroll = nullptr;

private:
    struct Cell {
        int level = 0;
        engine::ui::Button* button = nullptr;
        engine::ui::Element *available = nullptr, *claimed = nullptr, *tint = nullptr;
    };
    UIMetaController& shell_;
    qb::Session& session_;
    std::vector<Cell> cells_;
    std::vector<engine::Subscription> subs_;
};

}  // namespace frontend
