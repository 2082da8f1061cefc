/*
 * Runs the village board from stored records to live houses and back. StartRebuild only parks the
 * records; a later Update turns them into Building objects, pays the time away, and from then on
 * ticks cooldowns that pay silver. Press, Drag and Release move one house at a time through
 * active_, ending in a placement, a merge or a return to the old spot. Each standing house lives
 * in houses and has a matching record in currentBuildingsList, so both must change together. A
 * bought house stays with the citadel until its marker is dragged out and placed or merged.
 */
#include "meta/village/board_controller.h"

#include <algorithm>
#include <cmath>

#include "analytics/analytics.h"
#include "engine/log.h"
#include "meta/core/time_source.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/resources/resources_manager.h"
#include "meta/ui/popup_system.h"
#include "meta/village/factions.h"
#include "tutorial/tutorial_manager.h"

namespace qb {

namespace {

constexpr float kDropAnimationSeconds = 1.5f;
constexpr float kMarkerReach = 1.6f;  // how near the marker a press takes the house

std::string CoordsText(const BuildingSaveData& b) {
    return std::to_string(b.minCoords.x) + "," + std::to_string(b.minCoords.y) + " to " +
           std::to_string(b.maxCoords.x) + "," + std::to_string(b.maxCoords.y);
}

// Without analytics the event is dropped, so callers pass a null pointer freely. Placing a house
// sends the same level twice; a merge sends the dragged level and the one above it.
void SendBuildingsEvent(analytics::Analytics* analytics, const char* type, Faction faction, int from,
                        int to) {
    if (!analytics) return;
    analytics::AnalyticsEvent e{"buildings", {}};
    e.parameters["type"] = type;
    e.parameters["faction"] = std::string(EnumName(faction));
    e.parameters["level_from"] = from;
    e.parameters["level_to"] = to;
    analytics->Send(std::move(e));
}

}  // namespace

OfflineIncome CalculateOfflineIncome(float r, double elapsed, float coolDown, int64_t income) {
    // A clock that went back earns nothing and costs nothing.
    elapsed = std::max(0.0, elapsed);
    // The stored countdown has not run out, so only the remainder shrinks: 10 s left after 4 s
    // away gives 6 s and no silver.
    if (double(r) - elapsed > 0) return {0, float(double(r) - elapsed)};
    // A type without a cooldown cannot pay by cooldowns; it starts again from nothing.
    if (coolDown <= 0) return {0, 0};
    // The first payment falls when the stored remainder ends, the others one cooldown apart. With
    // r 10, elapsed 75, coolDown 30 and income 5, over is 65 and n is 3 (at 10, 40 and 70 s), so
    // 15 silver and 25 s left. When elapsed equals r exactly, one payment is made and a full
    // cooldown remains.
    const double over = elapsed - double(r);
    const double n = std::floor(over / coolDown) + 1;
    return {CurrencyMul(CurrencyFloor(n), income), float(coolDown - std::fmod(over, double(coolDown)))};
}

// A type with no entry comes back with cooldown 0, which the offline calculation answers with no
// silver once the stored remainder is used up.
std::pair<float, int64_t> GetIncomeParamsByType(const BuildingsOptions& options, BuildingType type) {
    std::pair<float, int64_t> out{0, 0};
    for (const auto& i : options.buildingInfo)
        if (i.type == type) out = {i.coolDown, i.income};
    return out;
}

BoardController::BoardController(const BuildingsOptions& options, const VillageLayout& layout)
    : options_(options), layout_(layout) {
    Reset();
}

// The link is cleared only if it still points here, so a board registered later in the same meta
// controller keeps its place.
BoardController::~BoardController() {
    if (meta && meta->board == this) meta->board = nullptr;
}

// Brings the board back to bare ground with an idle citadel. The raw pointer active_ is dropped
// before the houses it may point into are destroyed. With rebuilt_ false, Press and TapCitadel
// refuse input and CanBuyHouse answers false until LoadBuildings has finished.
void BoardController::Reset() {
    if (metaUnitController) metaUnitController->Clear();
    active_ = nullptr;
    claimHouse_.reset();
    houses.clear();
    currentBuildingsList.clear();
    keptAside_.clear();
    ground.Build(layout_);
    citadel = Citadel{};
    auto [cd, income] = GetIncomeParamsByType(options_, BuildingType::Citadel);
    citadel.coolDown = cd;
    citadel.income = income;
    citadel.drag.minCoords = layout_.citadelMin;
    citadel.drag.maxCoords = layout_.citadelMax;
    // The citadel's position comes from its cells, so the corners must be set first; the marker
    // and the workers' paths use that position.
    citadel.StandOnCells();
    ApplyCitadelCells();
    rebuilt_ = false;
}

void BoardController::ApplyCitadelCells() {
    ground.PlaceCitadel(citadel);
}

int BoardController::GetMaxBuildingsLevel() const {
    return meta ? meta->GetMaxBuildingsLevel() : 3;
}

// Builds a house that stands nowhere yet: it has no cells, no record and no running cooldown. The
// caller sets its place, starts the cooldown, and hands it to houses or claimHouse_. The level is
// simply the numeric value of the type.
std::unique_ptr<Building> BoardController::MakeHouse(BuildingType type, Faction faction) {
    auto h = std::make_unique<Building>();
    h->type = type;
    h->level = int(type);
    auto [cd, income] = GetIncomeParamsByType(options_, type);
    h->coolDown = cd;
    h->income = income;
    h->ChangeFaction(faction);
    h->drag.bounds = {layout_.houseBoxSize, 1, layout_.houseBoxSize};
    h->drag.yPosition = layout_.yPosition;
    h->drag.holdTime = layout_.holdTime;
    h->drag.fullHoldTime = layout_.holdTime;
    return h;
}

// Records that could not be placed are appended to the live ones, so a profile saved from this
// list does not lose them.
std::vector<BuildingSaveData> BoardController::Houses() const {
    std::vector<BuildingSaveData> out(currentBuildingsList.begin(), currentBuildingsList.end());
    out.insert(out.end(), keptAside_.begin(), keptAside_.end());
    return out;
}

void BoardController::StartRebuild(const std::vector<BuildingSaveData>& list, const BuildingForClaim& waiting,
                                   int64_t since) {
    // A profile taken over at a sign-in rebuilds from nothing.
    Reset();
    // Nothing is built here. The records wait until Update learns the server time or gives up on
    // it, and `since` is the moment their timers were last right.
    pendingHouses_ = list;
    pendingClaim_ = waiting;
    pendingSince_ = since;
    pending_ = true;
    clockWaited_ = 0;
}

// Turns the parked records into houses, then restores the citadel's purchase. An unknown clock
// means zero elapsed time, with awayUnpaid_ set so that PayTimeAway settles the difference later.
void BoardController::LoadBuildings(bool clockKnown) {
    pending_ = false;
    // With no time source the start of the absence stands in for the present, which makes the
    // elapsed time zero.
    const int64_t now = meta && meta->time ? meta->time->Now() : pendingSince_;
    // Without the server's time the houses stand as stored, their timers where they were: the
    // time away is paid once the server says how long it was, never on this device's clock.
    // The two times apart, so that no stored time, however far off, overflows the difference.
    const double elapsed = clockKnown ? double(now) - double(pendingSince_) : 0.0;
    for (const auto& item : pendingHouses_) InstaniateBuildingsByType(item, elapsed);
    pendingHouses_.clear();
    LoadBuildingForClaim(pendingClaim_, elapsed);
    rebuilt_ = true;
    awayUnpaid_ = !clockKnown;
    tickedSinceRebuild_ = 0;
    if (clockKnown)
        engine::log::Info("Village rebuilt: " + std::to_string(houses.size()) + " houses, " +
                          std::to_string(int64_t(std::clamp(elapsed, -9e18, 9e18))) + " s away");
    else
        engine::log::Info("Village rebuilt: " + std::to_string(houses.size()) +
                          " houses; the time away is paid when the server time comes");
}

// Settles the absence for houses that were rebuilt without the server time. Each goes through the
// same calculation as at a load, but starts from its present countdown.
void BoardController::PayTimeAway() {
    awayUnpaid_ = false;
    const int64_t now = meta && meta->time ? meta->time->Now() : PaidUntil(0);
    // The houses have run for the frames played since the rebuild; the rest is the time away.
    const double away = std::max(0.0, double(now) - double(pendingSince_) - tickedSinceRebuild_);
    for (auto& h : houses) {
        if (!h->isCoolDownStarted) continue;
        auto [cd, income] = GetIncomeParamsByType(options_, h->type);
        OfflineIncome got = qb::CalculateOfflineIncome(h->currentRemainTime, away, cd, income);
        if (got.silver > 0 && meta && meta->resources)
            meta->resources->AddCurrency(CurrencyType::currency_soft_buildings, got.silver, "offline_income");
        h->currentRemainTime = got.remaining;
        h->ChangeBuildingDataInfo();
    }
    // The countdown stops at zero but stays started, so the TickCitadel that follows in the same
    // Update brings out the marker.
    if (citadel.isCoolDownStarted)
        citadel.currentRemainTime = float(std::max(0.0, double(citadel.currentRemainTime) - away));
    engine::log::Info("Village: the server time came; " + std::to_string(int64_t(std::min(away, 9e18))) +
                      " s away paid");
}

// While the absence is unpaid, the timers are right only up to the stored moment plus the seconds
// played since. Answering `now` then would count the owed time as settled.
int64_t BoardController::PaidUntil(int64_t now) const {
    if (!awayUnpaid_) return now;
    return pendingSince_ + int64_t(tickedSinceRebuild_);
}

void BoardController::InstaniateBuildingsByType(const BuildingSaveData& item, double elapsed) {
    const int t = int(item.type);
    // Only the seven house types may stand on the board. Other values, such as the citadel or an
    // unknown number, are set aside instead of being built.
    if (t < int(BuildingType::House_Level_1) || t > int(BuildingType::House_Level_7)) {
        engine::log::Warn("Village: a stored building of type " + std::to_string(t) +
                          " is not a house; it stays in the profile as it is");
        keptAside_.push_back(item);
        return;
    }
    auto house = MakeHouse(item.type, item.faction);
    house->drag.minCoords = item.minCoords;
    house->drag.maxCoords = item.maxCoords;
    // The fit is tested through the ground's selection, which is cleared straight after, so that
    // one record's selected cells do not carry over into the next check.
    ground.SelectCurrentCells(*house);
    const bool fits = ground.IsFreeSelect(*house);
    ground.ClearSelectedList();
    if (!fits) {
        engine::log::Warn("Village: a stored " + std::string(EnumName(item.type)) + " at " +
                          CoordsText(item) + " does not fit the ground; it stays in the profile as it is");
        keptAside_.push_back(item);
        return;
    }
    // Income is paid only after the type and fit checks, so a record that is set aside earns
    // nothing.
    OfflineIncome got = CalculateOfflineIncome(item, elapsed);
    if (got.silver > 0 && meta && meta->resources)
        meta->resources->AddCurrency(CurrencyType::currency_soft_buildings, got.silver, "offline_income");
    house->currentRemainTime = got.remaining;
    house->ChangeFaction(item.faction);
    house->ChangeBuildingDataInfo();
    // A remainder of exactly 0 is refilled with the full cooldown here. This has to come before
    // AddBuildingToList, which copies the countdown into the record.
    house->StartCoolDown();
    ground.PlaceBuildingAfterLoading(*house);
    SendWorker(*house, false);
    // The reference is taken before the move; the house stays at the same address when its
    // unique_ptr changes hands.
    Building& ref = *house;
    houses.push_back(std::move(house));
    AddBuildingToList(ref);
}

OfflineIncome BoardController::CalculateOfflineIncome(const BuildingSaveData& item, double elapsed) const {
    auto [cd, income] = GetIncomeParamsByType(options_, item.type);
    return qb::CalculateOfflineIncome(item.remainingSeconds, elapsed, cd, income);
}

// Creates the record that mirrors a house and ties the two by pointer. The list must stay a
// std::list: its elements keep their address while others are added or erased, which buildingData
// relies on.
void BoardController::AddBuildingToList(Building& house) {
    BuildingSaveData d;
    d.type = house.type;
    d.faction = house.faction;
    d.minCoords = house.drag.minCoords;
    d.maxCoords = house.drag.maxCoords;
    d.level = house.level;
    d.remainingSeconds = house.currentRemainTime;
    currentBuildingsList.push_back(d);
    house.buildingData = &currentBuildingsList.back();
    auto* tutorial = meta ? meta->tutorial : nullptr;
    if (tutorial && !tutorial->isTutorialFinished && tutorial->currentStepId == StepId::takeHouse)
        tutorial->CompleteStep(StepId::takeHouse);
}

// Takes away the record, the worker and then the house itself. Both searches compare addresses,
// not contents, so two houses with equal data are not confused. The reference is dead once the
// function returns.
void BoardController::RemoveBuilding(Building& house) {
    if (house.buildingData)
        for (auto it = currentBuildingsList.begin(); it != currentBuildingsList.end(); ++it)
            if (&*it == house.buildingData) {
                currentBuildingsList.erase(it);
                break;
            }
    RemoveWorker(house);
    if (active_ == &house) active_ = nullptr;
    for (auto it = houses.begin(); it != houses.end(); ++it)
        if (it->get() == &house) {
            houses.erase(it);
            return;
        }
}

// Replaces the house's worker, so a house has at most one. Placed and merged houses send theirs
// out from the citadel, rebuilt ones towards it.
void BoardController::SendWorker(Building& house, bool fromCitadel) {
    if (!metaUnitController) return;
    RemoveWorker(house);
    house.worker = fromCitadel ? metaUnitController->CreateNewWorker(MetaWorkersType::worker_1,
                                                                     citadel.position, house.position)
                               : metaUnitController->CreateNewWorker(MetaWorkersType::worker_1,
                                                                     house.position, citadel.position);
}

void BoardController::RemoveWorker(Building& house) {
    if (metaUnitController && house.worker) metaUnitController->RemoveWorker(house.worker);
    house.worker = nullptr;
}

// Lets the ground decide the drop and reports it in two outputs: placed with no occupant means
// free ground, placed with an occupant means the drop landed on another house. In the second case
// no worker is sent, because Merge sends one for the new house.
void BoardController::PlaceBuilding(Building& house, bool& isPlaced, Building*& occupiedBuilding) {
    isPlaced = false;
    occupiedBuilding = nullptr;
    ground.PlaceBuildingOnCurrentCells(house, isPlaced, occupiedBuilding);
    if (isPlaced && !occupiedBuilding) SendWorker(house, true);
    if (isPlaced) {
        if (meta && meta->statistics)
            meta->statistics->IncrementParameter(InGameStat::build_citadel_n_village);
    }
}

void BoardController::CheckCells(Building& house) {
    ground.SelectCurrentCells(house);
}

// Replaces two houses with one of the next type, standing on the target's cells and keeping the
// target's faction. It returns null, with nothing changed, when no next type exists. On success
// both arguments are destroyed, so callers must not touch them afterwards.
Building* BoardController::Merge(Building& dragged, Building& target) {
    // The type's number serves as an index, so buildingInfo has to be ordered with each level's
    // entry at the position of its value: a target of value 2 becomes whatever entry 3 holds.
    const size_t next = size_t(target.type) + 1;
    if (next >= options_.buildingInfo.size()) return nullptr;
    auto merged = MakeHouse(options_.buildingInfo[next].type, target.faction);
    merged->position = target.position;
    merged->drag.minCoords = target.drag.minCoords;
    merged->drag.maxCoords = target.drag.maxCoords;
    // Zero makes StartCoolDown load the full cooldown; whatever was left on the two old houses is
    // not carried over.
    merged->currentRemainTime = 0;
    merged->StartCoolDown();
    Building& ref = *merged;
    houses.push_back(std::move(merged));
    // The cells pass to the new house while the target still exists, since the ground is given a
    // pointer to it.
    ground.ChangeOccupiedCellsBuilding(ref, &target);
    SendWorker(ref, true);
    AddBuildingToList(ref);
    SendBuildingsEvent(meta ? meta->analytics : nullptr, "merge_house", dragged.faction, dragged.level,
                       dragged.level + 1);
    // A house from the marker belongs to claimHouse_ and is in neither houses nor the record list,
    // so it is released directly rather than through RemoveBuilding.
    const bool draggedIsClaim = claimHouse_.get() == &dragged;
    if (draggedIsClaim) {
        claimHouse_.reset();
        if (active_ == &dragged) active_ = nullptr;
    } else {
        RemoveBuilding(dragged);
    }
    RemoveBuilding(target);
    return &ref;
}

void BoardController::ReclaimRings() {
    // A house that left gave up the ring cells it held; the neighbours take back what touches them.
    for (auto& h : houses)
        if (h.get() != active_) ground.ChangeOccupiedCellStatus(*h, true);
}

Building* BoardController::HouseAt(engine::Vec3 p) {
    // Cells are centred on whole coordinates, so rounding finds the cell: x 2.4 belongs to cell 2
    // and x 2.6 to cell 3.
    GridCoords cell{int(std::lround(p.x)), int(std::lround(p.z))};
    for (auto& h : houses)
        if (h->Covers(cell)) return h.get();
    return nullptr;
}

engine::Vec3 BoardController::MarkerPosition() const {
    return {citadel.position.x, 0, citadel.position.z};
}

// Undoes the offset that Lift and Drag add. With an offset of 2, a centre at (5, 7) needs the
// finger at (4, 5). It does not apply to a house from the marker, which sits right under the
// finger.
engine::Vec3 BoardController::FingerFor(engine::Vec3 c) const {
    const float off = meta ? meta->sceneOptions.dragOffsetForBuildings : 2;
    return {c.x - off / 2, 0, c.z - off};
}

// Also used to resume a stored purchase: a countdown already set by the caller is kept, and a
// countdown of 0 starts the full cooldown. The citadel stays closed to taps until the house has
// been taken out.
void BoardController::SetBoughtHouse(Faction faction) {
    citadel.boughtHouseFaction = faction;
    citadel.currentBuildingForClaim = {faction, citadel.currentRemainTime};
    citadel.citadelInteractible = false;
    citadel.StartCoolDown();
}

void BoardController::ResetBuildingForClaim() {
    // The zero matters for the next purchase, because Citadel::StartCoolDown loads a full cooldown
    // only from 0. With White it also leaves the record in the form LoadBuildingForClaim reads as
    // no purchase.
    citadel.currentRemainTime = 0;
    citadel.boughtHouseFaction = Faction::White;
    citadel.isCoolDownStarted = false;
    citadel.claimShown = false;
    citadel.timerText.clear();
    citadel.ChangeBuildingDataInfo();
}

void BoardController::LoadBuildingForClaim(const BuildingForClaim& record, double elapsed) {
    if (record._faction == Faction::White && record._remainingSeconds == 0) return;
    // A house with 300 s left after 120 s away waits another 180 s; after 400 s away it is ready
    // and the marker shows at once.
    const double x = double(record._remainingSeconds) - std::max(0.0, elapsed);
    if (x > 0) {
        citadel.currentRemainTime = float(x);
        SetBoughtHouse(record._faction);
        return;
    }
    citadel.currentRemainTime = 0;
    citadel.boughtHouseFaction = record._faction;
    // The faction stays in the record with no time left, so a ready but unclaimed house comes back
    // as a marker at the next load.
    citadel.currentBuildingForClaim = {record._faction, 0};
    citadel.citadelInteractible = false;
    CitadelDrop();
}

bool BoardController::ServerTimeKnown() const {
    return serverTimeKnown ? serverTimeKnown() : (meta && meta->currentServerTimestamp != 0);
}

bool BoardController::TapCitadel() {
    if (!rebuilt_ || !citadel.citadelInteractible) return false;
    auto* tutorial = meta ? meta->tutorial : nullptr;
    if (tutorial && !tutorial->isTutorialFinished && tutorial->currentStepId == StepId::citadel)
        tutorial->CompleteStep(StepId::citadel);
    return true;
}

void BoardController::Update(float dt) {
    // The rebuild runs before the ticking below, so new houses already count down in this frame.
    if (pending_) {
        const bool known = ServerTimeKnown();
        const bool noServer = serverTimeUnavailable && serverTimeUnavailable();
        // A wait limit of zero or less turns the timeout off; then only a known time or a definite
        // lack of a server ends the wait.
        const bool givenUp = noServer || (layout_.serverClockWaitSeconds > 0 &&
                                          clockWaited_ >= layout_.serverClockWaitSeconds);
        if (!known && givenUp)
            engine::log::Warn(noServer
                                  ? std::string("Village: no server to tell the time; the houses keep their "
                                                "timers and the time away is not paid")
                                  : "Village: no server time after " + std::to_string(int(clockWaited_)) +
                                        " s; the houses keep their timers until it comes");
        if (known || givenUp) LoadBuildings(known);
    } else if (awayUnpaid_ && ServerTimeKnown()) {
        PayTimeAway();
    }
    // Counted after a possible PayTimeAway and with the same dt the houses receive below, so the
    // total matches the time their timers have run.
    if (awayUnpaid_) tickedSinceRebuild_ += double(dt);
    for (size_t i = 0; i < houses.size(); ++i) TickHouse(*houses[i], dt);
    TickCitadel(dt);
    // The long press.
    if (active_ && active_->drag.isClicked && !active_->drag.draggable) {
        // A press becomes a drag only when the hold time has run out with the finger still down;
        // an earlier Release cancels it.
        active_->drag.holdTime -= dt;
        if (active_->drag.holdTime <= 0) Lift(*active_);
    }
    if (metaUnitController)
        metaUnitController->Update(dt, meta ? meta->sceneOptions.waitingInTheHouseTime : 5);
}

void BoardController::TickHouse(Building& h, float dt) {
    if (h.dropAnimation > 0) h.dropAnimation = std::max(0.0f, h.dropAnimation - dt);
    // A paused house returns before its record is written, so the stored cells and time stay as
    // they were.
    if (!h.isCoolDownStarted || h.paused) return;
    h.ShowTimer();
    h.currentRemainTime -= dt;
    if (h.currentRemainTime <= 0) {
        h.timerText.clear();
        // The countdown must be exactly 0 for StartCoolDown in Drop to refill it. Any overshoot is
        // discarded, so a house pays at most once per frame.
        h.currentRemainTime = 0;
        h.isCoolDownStarted = false;
        Drop(h);
    }
    h.ChangeBuildingDataInfo();
}

void BoardController::Drop(Building& h) {
    if (meta && meta->resources)
        meta->resources->AddCurrency(CurrencyType::currency_soft_buildings, h.income,
                                     std::string(EnumName(h.type)));
    h.dropText = std::to_string(h.income);
    h.dropAnimation = kDropAnimationSeconds;
    h.StartCoolDown();
}

void BoardController::TickCitadel(float dt) {
    if (!citadel.isCoolDownStarted) return;
    citadel.ShowTimer();
    citadel.currentRemainTime -= dt;
    if (citadel.currentRemainTime <= 0) {
        citadel.timerText.clear();
        citadel.currentRemainTime = 0;
        citadel.isCoolDownStarted = false;
        CitadelDrop();
    }
    citadel.ChangeBuildingDataInfo();
}

// Reached both when the countdown ends in play and when it ended during an absence. The marker it
// shows is what Press tests for.
void BoardController::CitadelDrop() {
    citadel.claimShown = true;
    citadel.timerText.clear();
    auto* tutorial = meta ? meta->tutorial : nullptr;
    if (tutorial && !tutorial->isTutorialFinished && tutorial->currentStepId == StepId::waitForBuilding)
        tutorial->CompleteStep(StepId::waitForBuilding);
}

BoardController::Hit BoardController::Press(engine::Vec3 finger) {
    finger_ = finger;
    if (active_ || !rebuilt_) return Hit::None;
    // The marker is tested before houses and citadel, so it wins where they overlap. A finger off
    // by (1, 1) is about 1.41 away and takes it; (1.2, 1.2) is about 1.70 and does not.
    if (citadel.claimShown &&
        std::hypot(finger.x - MarkerPosition().x, finger.z - MarkerPosition().z) <= kMarkerReach) {
        // The marker is dragged at once: a level-1 house of the bought faction under the finger.
        claimHouse_ = MakeHouse(BuildingType::House_Level_1, citadel.boughtHouseFaction);
        claimHouse_->position = {finger.x, layout_.yoffset, finger.z};
        claimHouse_->drag.parentClaim = true;
        claimHouse_->drag.draggable = true;
        claimHouse_->drag.moved = true;
        claimHouse_->RecalculateFootprint();
        // Hidden while its house is in hand; EndClaimDrag shows it again if the house finds no
        // place.
        citadel.claimShown = false;
        active_ = claimHouse_.get();
        CheckCells(*active_);
        return Hit::Marker;
    }
    if (Building* h = HouseAt(finger)) {
        active_ = h;
        h->drag.isClicked = true;
        h->drag.holdTime = h->drag.fullHoldTime;
        return Hit::House;
    }
    if (citadel.Covers({int(std::lround(finger.x)), int(std::lround(finger.z))})) return Hit::Citadel;
    return Hit::None;
}

// Turns a held press into a drag. The cells must be given up while the footprint still describes
// the old spot; only then is the house shifted beside the finger and its footprint recalculated.
void BoardController::Lift(Building& h) {
    const float off = meta ? meta->sceneOptions.dragOffsetForBuildings : 2;
    h.decorationShown = false;
    h.drag.draggable = true;
    h.drag.moved = false;
    h.RecalculateFootprint();
    ground.ChangeOccupiedCellStatus(h, false);
    // MoveBack returns the house here, so it must be stored before the position changes.
    h.drag.oldPosition = h.position;
    h.position = {finger_.x + off / 2, h.drag.yPosition, finger_.z + off};
    h.drag.startPosition = h.position;
    h.PauseCoolDown(true);
    h.drag.isClicked = false;
    h.drag.holdTime = h.drag.fullHoldTime;
    h.RecalculateFootprint();
    ReclaimRings();
    CheckCells(h);
}

void BoardController::Drag(engine::Vec3 finger) {
    finger_ = finger;
    if (!active_ || !active_->drag.draggable) return;
    const float off = meta ? meta->sceneOptions.dragOffsetForBuildings : 2;
    Building& h = *active_;
    const float y = h.drag.parentClaim ? layout_.yoffset : h.drag.yPosition;
    h.position = {finger.x + (h.drag.parentClaim ? 0 : off / 2), y,
                  finger.z + (h.drag.parentClaim ? 0 : off)};
    // Compared with where Lift put the house, so a long press without movement leaves it false and
    // Release simply puts the house back.
    if (h.position.x != h.drag.startPosition.x || h.position.z != h.drag.startPosition.z) h.drag.moved = true;
    h.RecalculateFootprint();
    CheckCells(h);
}

// Ends the gesture in one of four ways: a short press is forgotten, a marker house goes to
// EndClaimDrag, an unmoved house returns to its spot, and a moved one goes to EndDrag.
void BoardController::Release(engine::Vec3 finger) {
    finger_ = finger;
    if (!active_) return;
    Building& h = *active_;
    if (!h.drag.draggable) {
        // Released before the long press lifted it: nothing happens.
        h.drag.isClicked = false;
        h.drag.holdTime = h.drag.fullHoldTime;
        active_ = nullptr;
        return;
    }
    if (h.drag.parentClaim) {
        EndClaimDrag(h);
        return;
    }
    if (!h.drag.moved) {
        h.PauseCoolDown(false);
        MoveBack(h);
        h.drag.draggable = false;
        active_ = nullptr;
        return;
    }
    EndDrag(h);
}

void BoardController::MoveBack(Building& h) {
    ground.ClearSelectedList();
    h.position = h.drag.oldPosition;
    // The footprint must follow the restored position before the cells are taken again, or the
    // house would claim those under the finger.
    h.RecalculateFootprint();
    ground.ChangeOccupiedCellStatus(h, true);
    h.decorationShown = true;
}

void BoardController::EndDrag(Building& h) {
    bool isPlaced = false;
    Building* target = nullptr;
    PlaceBuilding(h, isPlaced, target);
    h.PauseCoolDown(false);
    h.drag.draggable = false;
    h.decorationShown = true;
    active_ = nullptr;
    if (!isPlaced) {
        MoveBack(h);
        return;
    }
    if (!target) {
        h.ChangeBuildingDataInfo();
        return;
    }
    const int cap = GetMaxBuildingsLevel();
    // Merging needs the same faction and a target below the cap. With a cap of 3, a level-2 target
    // can grow to level 3, while a level-3 target brings the popup and sends the house back.
    if (target->level != cap && target->level < cap && target->faction == h.faction) {
        Merge(h, *target);
        return;
    }
    if (target->level >= cap)
        ShowPopup(meta ? meta->popups : nullptr,
                  "Maximum level of builndigs reached.\n\n You can upgrade Citadel to increase merge level.",
                  "Max level reached!", PopupButton::None);
    MoveBack(h);
}

// Ends the drag of a house from the marker, which has no old spot to return to. It joins the
// village, merges into the house beneath it, or is discarded while the marker comes back with the
// purchase intact.
void BoardController::EndClaimDrag(Building& h) {
    bool isPlaced = false;
    Building* target = nullptr;
    PlaceBuilding(h, isPlaced, target);
    active_ = nullptr;
    if (isPlaced && !target) {
        // On free ground: the house joins the village and raises its faction's parameter.
        h.drag.parentClaim = false;
        h.drag.draggable = false;
        // Ownership passes from claimHouse_ to houses without moving the object, so h and ref
        // still name the same house.
        std::unique_ptr<Building> owned = std::move(claimHouse_);
        Building& ref = *owned;
        houses.push_back(std::move(owned));
        ChangeCitadelInteractible(true);
        AddBuildingToList(ref);
        ref.StartCoolDown();
        // The record was added before the cooldown started and holds 0 s, so it is brought up to
        // date here.
        ref.ChangeBuildingDataInfo();
        if (meta) meta->AddParameterByBuilding(ref.faction);
        ++parameterRaises;
        lastRaisedFaction = ref.faction;
        SendBuildingsEvent(meta ? meta->analytics : nullptr, "place_or_replace_house", ref.faction, ref.level,
                           ref.level);
        ResetBuildingForClaim();
        return;
    }
    if (isPlaced && target && target->level < GetMaxBuildingsLevel()) {
        h.drag.parentClaim = false;
        ChangeCitadelInteractible(true);
        Merge(h, *target);
        ResetBuildingForClaim();
        return;
    }
    // Nowhere to go: the house goes back into the marker, still to be taken.
    claimHouse_.reset();
    citadel.claimShown = true;
}

}  // namespace qb
