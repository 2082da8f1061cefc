// Who stands where in one battle: each side's living units, the heroes on its board and those
// released onto the field, its structures (gates and towers), the dead waiting for the removal
// sweep, and the grid of each side's units that walkers and towers ask for the nearest enemy.
// One per battle, owned by the match controller and reached through the battle's context
// (ctx.field); combat entities hold the same pointer (IUnit::field).
#pragma once

#include <cstdint>
#include <vector>

#include "battle/battle_context.h"
#include "battle/unit_grid.h"
#include "config/battle_data.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace qb {

class IUnit;
class Unit;
class Tower;

// A hero a side holds, on its board or on the field: its template (board entries) or its scene
// object (released heroes), and its merge level.
struct GameUnit {
    const ObjectTemplate* unitTransform = nullptr;
    engine::Ref<engine::GameObject> unitObject;
    int level = 1;
};

class FieldLists {
public:
    FieldLists(BattleContext& ctx, engine::World& world);
    FieldLists(const FieldLists&) = delete;
    FieldLists& operator=(const FieldLists&) = delete;

    // Every living unit of a side on the field (released heroes and wave units), in the order
    // they came; the other side targets them.
    const std::vector<Unit*>& UnitList(Team team) const {
        return team == Team::red ? redUnitList : blueUnitList;
    }
    const std::vector<Unit*>& GetMyAllies(Team team) const { return UnitList(team); }
    const std::vector<Unit*>& GetMyEnemies(Team team) const { return UnitList(Other(team)); }
    // A unit joins its side's list (appended: the grids notice the list grew).
    void AddUnit(Team team, Unit* unit) { Units(team).push_back(unit); }
    // A unit leaves the field (it died): out of its side's list, and out of the released heroes
    // when it is one.
    void RemoveUnitFromList(Unit* unit);

    // The heroes waiting on a side's board, one entry per card (the template and a level).
    const std::vector<GameUnit>& FieldUnitList(Team team) const {
        return team == Team::red ? redFieldUnitList : blueFieldUnitList;
    }
    void AddFieldUnit(Team team, const GameUnit& unit) { BoardList(team).push_back(unit); }
    // Removes the last board entry of the side with the template (nothing if none): removal goes
    // by template only, so the levels left in the list may differ from the cards'.
    void RemoveFromListByTransform(Team team, const ObjectTemplate* tmpl);

    // The heroes a side released onto the field, with their merge levels.
    const std::vector<GameUnit>& GroundHeroUnitList(Team team) const {
        return team == Team::red ? redGroundHeroUnitList : blueGroundHeroUnitList;
    }
    void AddGroundHero(Team team, const GameUnit& unit) {
        (team == Team::red ? redGroundHeroUnitList : blueGroundHeroUnitList).push_back(unit);
    }

    // A side's structures: entry 0 is its gates (the castle), the next two its towers.
    const std::vector<IUnit*>& MainTargets(Team team) const {
        return team == Team::red ? mainTargetsRed : mainTargetsBlue;
    }
    const std::vector<IUnit*>& GetEnemyMainTargets(Team team) const { return MainTargets(Other(team)); }
    void AddMainTarget(Team team, IUnit* structure) { Targets(team).push_back(structure); }
    // A structure fell: the gates end the match; it leaves the list and its ruin takes its place.
    void RemoveMainTargetsFromList(IUnit* structure);
    // Gates of a side (the structure tagged "Gates") if they still stand, and their hit points.
    IUnit* Gates(Team team) const;
    float GatesHp(Team team) const;
    // Shows every structure's hit points (a change of nothing, so the bars appear).
    void GetCastlesHP() const;

    // The towers castle upgrades strengthen: entries 1 and 2 of each side's structures.
    const std::vector<engine::Ref<Tower>>& Towers(Team team) const {
        return team == Team::red ? towersRed : towersBlue;
    }
    void FillTowers();
    // The first guided battle has no towers: both sides' stay hidden and out of the tower lists.
    void HideTowers();

    // Dead units wait here until the next sweep destroys them; the sweep runs every `interval`
    // seconds of game time (the sweep frame adds no time).
    void AddUnitToDieList(engine::GameObject* object);
    void RemovalSweep(float dt);
    void SetSweepInterval(float interval) { tickTime = interval; }

    // A side's units with their positions in a grid, for nearest-enemy questions: the same as
    // asking each unit, gathered once and reused while the frame is the same, nothing was pushed
    // and nobody left the list (see UnitsGrid in the .cpp for what it relies on).
    const UnitGrid& UnitsGrid(Team team) const;
    // Something moved a unit in the middle of the frame (a push): positions are gathered anew.
    void NoteUnitMoved() { ++moveEpoch_; }

private:
    std::vector<Unit*>& Units(Team team) { return team == Team::red ? redUnitList : blueUnitList; }
    std::vector<GameUnit>& BoardList(Team team) {
        return team == Team::red ? redFieldUnitList : blueFieldUnitList;
    }
    std::vector<IUnit*>& Targets(Team team) { return team == Team::red ? mainTargetsRed : mainTargetsBlue; }

    BattleContext& ctx_;
    engine::World& world_;

    std::vector<Unit*> redUnitList, blueUnitList;
    std::vector<GameUnit> redFieldUnitList, blueFieldUnitList;
    std::vector<GameUnit> redGroundHeroUnitList, blueGroundHeroUnitList;
    std::vector<IUnit*> mainTargetsRed, mainTargetsBlue;
    std::vector<engine::Ref<Tower>> towersRed, towersBlue;
    std::vector<engine::Ref<engine::GameObject>> toDieList;
    float tickTime = 0.01f;
    float currentTimeFromTick = 0;

    struct GridCache {
        uint64_t frame = UINT64_MAX;
        uint64_t epoch = 0;
        bool checked = false;  // the list was compared with the grid once (checked builds)
        UnitGrid grid;
    };
    mutable GridCache gridCache_[2];
    uint64_t moveEpoch_ = 0;
};

}  // namespace qb
