/*
 * Tends the village by turning each decision into presses, drags and releases spread over several
 * frames. Step picks one job while idle, from the guide's active step while the tour is unfinished
 * and otherwise in a fixed order: place the finished house, merge, upgrade, buy. A job that moves
 * a house stores its target in dropAt_ and sets a phase, which later calls play out before the
 * next job is picked. Citadel jobs end in the frame they start.
 */
#include "meta/village/village_bot.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "meta/collection/hero_collection_manager.h"
#include "meta/resources/resources_manager.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

namespace {
// A long press waits out the hold time; give up if the board never lifts the house.
constexpr int kMaxHoldFrames = 600;
}  // namespace

// Tries a probe house with each grid cell as its low corner and keeps the free place nearest the
// citadel; on equal distances the first one found stays. Empty when the house fits nowhere.
std::optional<engine::Vec3> VillageBot::FindFreeSpot(BoardController& board) {
    Building probe;
    const float box = board.layout().houseBoxSize;
    probe.drag.bounds = {box, 1, box};
    const float half = float(std::lround(box)) / 2;
    std::optional<engine::Vec3> best;
    float bestDistance = 0;
    const engine::Vec3 c = board.citadel.position;
    for (int x = 0; x < board.ground.width; ++x)
        for (int y = 0; y < board.ground.height; ++y) {
            // Cell x starts at x - 0.5, so the centre lies half a footprint further on: with a box
            // of 3, half is 1.5 and x = 0 gives 1.0.
            probe.position = {float(x) - 0.5f + half, 0, float(y) - 0.5f + half};
            probe.RecalculateFootprint();
            board.ground.SelectCurrentCells(probe);
            const bool free = board.ground.IsFreeSelect(probe);
            // The selection belongs to the ground and is shared with real drags, so each probe
            // clears its own marks before the next.
            board.ground.ClearSelectedList();
            if (!free) continue;
            const float d = std::hypot(probe.position.x - c.x, probe.position.z - c.z);
            if (!best || d < bestDistance) {
                best = probe.position;
                bestDistance = d;
            }
        }
    return best;
}

Faction VillageBot::PreferredFaction() const {
    std::map<Faction, int> count;
    if (heroes_)
        for (const auto& h : meta_.heroesForCore)
            for (const auto& t : *heroes_)
                if (t.hero == h.hero && t.faction != Faction::White) ++count[t.faction];
    Faction best = Faction::Red;
    int bestCount = 0;
    // The map runs in faction order and only a larger count wins, so a tie goes to the lower enum
    // value. With no coloured hero in the deck, Red stays.
    for (const auto& [f, n] : count)
        if (n > bestCount) {
            best = f;
            bestCount = n;
        }
    return best;
}

bool VillageBot::Step() {
    switch (phase_) {
        case Phase::Idle:
            return !StartSomething();
        case Phase::Holding:
            // The finger stays down; the board lifts the house when the hold time is over.
            if (const Building* h = board_.ActiveHouse(); h && h->drag.draggable) {
                board_.Drag(board_.FingerFor(dropAt_));
                phase_ = Phase::Releasing;
            } else if (!board_.ActiveHouse() || ++frames_ > kMaxHoldFrames) {
                // Reached when the press ended without a lift or the wait ran out. Releasing where
                // the press began ends it without a drag.
                board_.Release(pressAt_);
                phase_ = Phase::Idle;
            }
            return false;
        case Phase::Dragging:
            board_.Drag(dropAt_);
            phase_ = Phase::Releasing;
            return false;
        case Phase::Releasing: {
            const Building* h = board_.ActiveHouse();
            // The release repeats the point of the last drag: dropAt_ itself for a house from the
            // marker, FingerFor(dropAt_) for one lifted off the board.
            board_.Release(h && h->drag.parentClaim ? dropAt_ : board_.FingerFor(dropAt_));
            phase_ = Phase::Idle;
            return false;
        }
    }
    return true;
}

bool VillageBot::FollowTheGuide() {
    // During the guided tour only what the guide asks for, the way a player does it.
    TutorialManager* t = meta_.tutorial;
    const auto step = t ? t->activeStep() : std::nullopt;
    if (!step) return false;
    switch (*step) {
        case StepId::citadel:
            board_.TapCitadel();
            return true;
        case StepId::buyHouse:
            meta_.BuyHouse(Faction::Red);
            // The step is completed only when the board takes no further house; until then it
            // stays active and the purchase is tried again on the next call.
            if (!board_.CanBuyHouse()) t->CompleteStep(StepId::buyHouse);
            return true;
        case StepId::waitForBuilding:
            return true;  // the house is being built
        case StepId::takeHouse:
            if (auto spot = FindFreeSpot(board_);
                spot && board_.citadel.claimShown &&
                board_.Press(board_.MarkerPosition()) == BoardController::Hit::Marker) {
                dropAt_ = *spot;
                phase_ = Phase::Dragging;
            }
            // True even when nothing was pressed, so Step reports work left and the take is tried
            // again next frame.
            return true;
        default:
            return false;
    }
}

bool VillageBot::StartSomething() {
    if (!board_.Rebuilt() || board_.ActiveHouse()) return false;
    if (meta_.tutorial && !meta_.tutorial->isTutorialFinished) return FollowTheGuide();
    const int cap = board_.GetMaxBuildingsLevel();
    // The finished house: onto a level-1 house (a merge), else onto free ground.
    if (board_.citadel.claimShown) {
        std::optional<engine::Vec3> to;
        for (const auto& h : board_.houses)
            if (h->type == BuildingType::House_Level_1 && h->level < cap) {
                to = h->position;
                break;
            }
        if (!to) to = FindFreeSpot(board_);
        // Checked before the press, so a house is not taken in hand without a place to go.
        if (!to) return false;
        dropAt_ = *to;
        if (board_.Press(board_.MarkerPosition()) != BoardController::Hit::Marker) return false;
        phase_ = Phase::Dragging;
        return true;
    }
    // Two equal houses of one faction below the cap: the second onto the first.
    for (size_t i = 0; i < board_.houses.size(); ++i)
        for (size_t j = i + 1; j < board_.houses.size(); ++j) {
            const Building& a = *board_.houses[i];
            const Building& b = *board_.houses[j];
            if (a.type != b.type || a.faction != b.faction || a.level >= cap) continue;
            pressAt_ = {b.position.x, 0, b.position.z};
            dropAt_ = a.position;
            if (board_.Press(pressAt_) != BoardController::Hit::House) continue;
            frames_ = 0;
            phase_ = Phase::Holding;
            return true;
        }
    ResourcesManager* res = meta_.resources;
    if (!res) return false;
    // The citadel popup: upgrade when the silver is there, else buy a house with gold.
    const auto& prices = meta_.metaGameOptions.citadelPricesByLevel;
    // Prices start at level 1, which reads entry 0. Level 0 would wrap to a huge index, which the
    // size check below rejects before the list is read.
    const size_t priceIndex = size_t(meta_.citadelLevel - 1);
    if (meta_.citadelLevel < meta_.sceneOptions.maxCitadelLevel && priceIndex < prices.size() &&
        res->Get(CurrencyType::currency_soft_buildings) >= prices[priceIndex] && board_.TapCitadel()) {
        meta_.UpgradeCitadel();
        return true;
    }
    if (purchases_ < purchasesPerVisit && board_.CanBuyHouse() && FindFreeSpot(board_) &&
        res->Get(CurrencyType::currency_soft_core) >= meta_.metaGameOptions.baseBuildingCost + GoldKept() &&
        board_.TapCitadel()) {
        meta_.BuyHouse(PreferredFaction());
        // Counted over the bot's whole life and not reset, so purchasesPerVisit holds as long as
        // each visit makes a new bot.
        ++purchases_;
        return true;
    }
    return false;
}

// Takes the cheapest upgrade on offer: costs of 300, 120 and 500 keep 120. Zero doubles as "none
// found yet", and adds nothing to the price check when there is nothing to save for.
int64_t VillageBot::GoldKept() const {
    auto* collection = meta_.heroCollectionManager;
    if (!saveGoldForCards || !collection) return 0;
    int64_t kept = 0;
    for (const auto& e : collection->heroesList)
        if (collection->RequestUpgradeAvaliability(e.hero)) {
            const int64_t cost = collection->GetNextUpgradeCost(e.hero).softRequired;
            if (kept == 0 || cost < kept) kept = cost;
        }
    return kept;
}

}  // namespace qb
