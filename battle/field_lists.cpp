/*
 * Edits each side's lists as units, heroes and structures leave, and answers questions from what
 * remains. Living units and structures sit there as plain pointers, while released heroes, towers
 * and the dead are held through Ref handles. Removing a unit bumps moveEpoch_, which UnitsGrid
 * compares, with the frame and list size, to decide whether its cached grid still serves. A
 * structure leaves its list before its object is destroyed, and the dead wait in toDieList for
 * RemovalSweep.
 */
#include "battle/field_lists.h"

#include <algorithm>
#include <cassert>

#include "battle/entity_parameters.h"
#include "battle/hero.h"
#include "battle/match_state.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "engine/world.h"

namespace qb {

namespace {

// Testing i before the decrement keeps the unsigned index from wrapping: three entries give 2, 1,
// 0, an empty list no pass.
void RemoveLastByObject(std::vector<GameUnit>& list, const engine::GameObject* object) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].unitObject.Is(object)) {
            list.erase(list.begin() + i);
            return;
        }
}

}  // namespace

FieldLists::FieldLists(BattleContext& ctx, engine::World& world) : ctx_(ctx), world_(world) {}

void FieldLists::RemoveUnitFromList(Unit* unit) {
    auto& list = Units(unit->team());
    if (auto it = std::find(list.begin(), list.end(), unit); it != list.end()) {
        // One unit leaving and another joining within a frame keeps the size equal, so the size
        // test alone would miss the change.
        list.erase(it);
        ++moveEpoch_;  // the grids index the list: gather anew
    }
    if (unit->hero)
        RemoveLastByObject(unit->team() == Team::red ? redGroundHeroUnitList : blueGroundHeroUnitList,
                           unit->gameObject());
}

void FieldLists::RemoveFromListByTransform(Team team, const ObjectTemplate* tmpl) {
    auto& list = BoardList(team);
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].unitTransform == tmpl) {
            list.erase(list.begin() + i);
            return;
        }
}

void FieldLists::RemoveMainTargetsFromList(IUnit* structure) {
    if (!structure) return;
    engine::GameObject* go = structure->gameObject();
    // This runs before the erase below, so Gates() still finds the fallen gates during these
    // calls.
    if (go->tag == "Gates") {
        ctx_.feedback.onCameraShake.Invoke();
        if (ctx_.match)
            ctx_.match->ResultScreenTurnOn(structure->team() == Team::red ? Result::win : Result::lose);
    }
    auto& list = Targets(structure->team());
    if (auto it = std::find(list.begin(), list.end(), structure); it != list.end()) list.erase(it);
    const ObjectTemplate* ruin = nullptr;
    if (auto* t = dynamic_cast<Tower*>(structure)) ruin = t->brokenObject;
    // Inside this class plain Gates names the method, so the type needs its namespace.
    if (auto* g = dynamic_cast<qb::Gates*>(structure)) ruin = g->brokenObject;
    if (ruin) SpawnTemplate(ctx_, world_, *ruin, go->position(), go->yaw(), nullptr);
    world_.Destroy(go);
}

// Goes by tag, not index: once the gates are erased, entry 0 may be a tower.
IUnit* FieldLists::Gates(Team team) const {
    for (IUnit* s : MainTargets(team))
        if (s->gameObject()->tag == "Gates") return s;
    return nullptr;
}

float FieldLists::GatesHp(Team team) const {
    IUnit* g = Gates(team);
    return g ? g->parameters->hp : 0;
}

void FieldLists::GetCastlesHP() const {
    for (auto* list : {&mainTargetsRed, &mainTargetsBlue})
        for (IUnit* s : *list) ctx_.feedback.onHpChanged.Invoke(s->parameters, 0, false, false);
}

void FieldLists::FillTowers() {
    // Relies on the original order, so it must run before a structure falls and shifts the
    // entries; a second call would append the towers again.
    for (size_t i = 1; i < mainTargetsRed.size() && i <= 2; ++i)
        if (auto* t = dynamic_cast<Tower*>(mainTargetsRed[i])) towersRed.push_back(t);
    for (size_t i = 1; i < mainTargetsBlue.size() && i <= 2; ++i)
        if (auto* t = dynamic_cast<Tower*>(mainTargetsBlue[i])) towersBlue.push_back(t);
}

void FieldLists::HideTowers() {
    for (auto* list : {&mainTargetsRed, &mainTargetsBlue})
        for (size_t i = 1; i < list->size() && i <= 2; ++i) (*list)[i]->gameObject()->SetActive(false);
}

void FieldLists::AddUnitToDieList(engine::GameObject* object) {
    for (auto& r : toDieList)
        if (r.Is(object)) return;
    toDieList.emplace_back(object);
}

void FieldLists::RemovalSweep(float dt) {
    // With tickTime 0.01 and dt 0.016, one frame raises the timer to 0.016 and the next sweeps and
    // resets it to 0, dropping the excess.
    if (currentTimeFromTick < tickTime) {
        currentTimeFromTick += dt;
        return;
    }
    for (auto& ref : toDieList)
        if (auto* o = ref.get()) world_.Destroy(o);
    toDieList.clear();
    currentTimeFromTick = 0;
}

// The returned reference is to the shared cache, so a later call may rebuild the grid under it.
const UnitGrid& FieldLists::UnitsGrid(Team team) const {
    const std::vector<Unit*>& list = UnitList(team);
    GridCache& c = gridCache_[int(team)];
    const uint64_t frame = world_.clock.frameCount;
    // Within a frame units move only when pushed (NoteUnitMoved); they leave the list only through
    // RemoveUnitFromList, which notes it the same way; the deployer and the waves only append,
    // which changes the size. So the grid is checked in constant time, once per question, and
    // rebuilt about once a frame.
    bool valid = c.frame == frame && c.epoch == moveEpoch_ && c.grid.size() == list.size();
#ifndef NDEBUG
    // Checked builds make sure of that, once for each grid rather than once for each question.
    if (valid && !c.checked) {
        assert(std::equal(list.begin(), list.end(), c.grid.units().begin()));
        c.checked = true;
    }
#endif
    if (!valid) {
        c.checked = false;
        c.frame = frame;
        c.epoch = moveEpoch_;
        c.grid.Build(list);
    }
    return c.grid;
}

}  // namespace qb
