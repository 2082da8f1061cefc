// The computer opponent, always the red side. Same economy as the player: it spends red mana on
// random heroes of the red deck, holds them on a board of twelve virtual slots, merges two equal
// heroes into a random hero of the next merge level, releases heroes onto the field and buys
// castle upgrades. Once a second it scores four actions from the balance of power on the field
// and on both boards and from how close the player's units have come, and does the best one.
// Released heroes wait in a queue that places one every 0.3 s.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <utility>

#include "battle/battle_context.h"
#include "battle/game_manager.h"
#include "battle/opponent/ui_slot_data.h"
#include "engine/game_object.h"

namespace qb {

// The four actions, in the order ties are broken.
enum class State { Wait = 0, Buy = 1, Merge = 2, Fight = 3 };

// One queued release: the hero's red template, its merge level and the board row it left.
struct HeroesToSpawnData {
    const ObjectTemplate* hero = nullptr;
    int heroLevel = 1;
    int heroSlotRow = 0;
};

// The opponent's board view, redrawn after every decision.
class IAIBoardView {
public:
    virtual ~IAIBoardView() = default;
    virtual void ReDrawAiField() = 0;
};

class AIDefault : public engine::Component, public IOpponent {
public:
    static constexpr int kSlotCount = 12;
    static constexpr float COOLDOWN_TIME = 1.0f;

    explicit AIDefault(BattleContext* ctx) : ctx_(ctx) {}

    bool isAlive = false;
    std::array<UISlotData, kSlotCount> slots{};
    float myTeamGroundPower = 0;
    float enemyTeamGroundPower = 0;
    float myTeamFieldPower = 0;
    float enemyTeamFieldPower = 0;
    float distanceToEnemy = 0;
    float RATE = 0;
    float distanceBeetweenGates = 0;
    float cooldown = COOLDOWN_TIME;
    float SPAWN_COOLDOWN_TIME = 0.3f;
    float spawnCooldown = 0;
    engine::Vec3 spawnPoint;
    std::deque<HeroesToSpawnData> heroesToSpawnStack;
    float timeFromInit = 0;
    int countOfMerges = 0;
    int maxMergeLevel = 1;
    int sumOfMergeLevels = 0;
    float avgMergeLevel = 0;
    // Scores of the last evaluation, indexed by State.
    std::array<float, 4> rates{0.5f, 0.5f, 0.5f, 0.5f};
    State currentState = State::Wait;
    int mana = 0;  // the red mana as the match economy last reported it

    // Heroes placed on the field this match (for the simulator's report).
    int releaseCount = 0;
    IAIBoardView* aiDrawer = nullptr;

    // IOpponent.
    void Init() override { Init(1); }
    bool HasFreeSlot() const override { return CheckForAvailableSlots(); }
    void AddHeroToBoard(const GameUnit& unit) override { AIAddHeroToBoard(unit.unitTransform); }
    void SetMana(int value) override { mana = value; }
    int MergeCount() const override { return countOfMerges; }
    int MaxMergeLevel() const override { return maxMergeLevel; }
    float AvgMergeLevel() const override { return avgMergeLevel; }

    // `complexity` is kept for the record; nothing reads it.
    void Init(int complexity);
    bool CheckForAvailableSlots() const;
    void AIAddHeroToBoard(const ObjectTemplate* hero);
    const std::array<UISlotData, kSlotCount>& GetDataForDrawing() const { return slots; }

    void Update() override;

    // The pieces of a frame, public so that tests and the board view can reach them.
    float CalculatePowerOnGround(Team team) const;
    float CalculatePowerOnField(Team team) const;
    float CalculatePower(const std::vector<Unit*>& units) const;
    float CalculatePowerForUnitList(const std::vector<GameUnit>& units) const;
    // (distance, z) of the live blue unit nearest to the red castle in depth; with none, the
    // distance between the castles.
    std::pair<float, float> GetDistanceFromGatesToNearestEnemy();
    float GetDestinceBetweenGates();
    engine::Vec3 GetCenterOfEnemiesCluster() const;
    engine::Vec3 GetPlacingPosition();
    float GetEnemyGroundCoefForFight(float share, float limit) const;
    float GetMyPowerCoefForFight(float limit) const;
    bool CanMerge() const;
    // Refreshes the power figures and the four scores.
    void Evaluate();
    // Picks the best score (ties to the earlier state) and performs it.
    void Decide();

    void Wait() {}
    void BuyHero();
    void BuyCastleUpgrade();
    void Merge();
    void Fight();

private:
    // The first pair of slots (i, j) holding the same template at the same mergeable level.
    bool FindMergePair(int& first, int& second) const;
    void PlaceNextHero();
    engine::Vec3 RedCastle() const;
    engine::Vec3 BlueCastle() const;

    BattleContext* ctx_;
    int _complexity = 1;
};

}  // namespace qb
