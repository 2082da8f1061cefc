#include "battle/opponent/ai_default.h"

#include <algorithm>
#include <cmath>

#include "battle/board/hero_spawn_manager.h"
#include "battle/entity_parameters.h"
#include "battle/hero.h"
#include "battle/unit.h"
#include "battle/unit_power.h"
#include "battle/wave_manager.h"
#include "engine/world.h"

namespace qb {

namespace {

// Nothing farther than this from the red castle counts as the nearest enemy.
constexpr float kNoEnemyDistance = 999;
// Where the blue units' centre is taken to be while none is on the field.
constexpr engine::Vec3 kEmptyClusterCenter{0, 0.55f, 0};

// The two guided battles teach with a gentler opponent. After them the opponent plays in full
// even while the tutorial is still open (its last step is in the meta game): scores kept from
// the start of the match would leave it waiting, and a wait that buys nothing, for good.
bool GuidedBattle(const BattleContext& ctx) {
    return !ctx.TutorialFinished() && ctx.setup.fightCount <= 1;
}

}  // namespace

void AIDefault::Init(int complexity) {
    _complexity = complexity;
    for (int i = 0; i < kSlotCount; ++i) slots[i] = UISlotData(i);
    if (ctx_->game && ctx_->game->peers.waveManager)
        spawnPoint = ctx_->game->peers.waveManager->waveRespawnRed;
    else {
        const auto& p = ctx_->data->scene.waveRespawnRed;
        spawnPoint = {p[0], p[1], p[2]};
    }
    GetDestinceBetweenGates();
    timeFromInit = 0;
    isAlive = true;
}

bool AIDefault::CheckForAvailableSlots() const {
    return std::any_of(slots.begin(), slots.end(), [](const UISlotData& s) { return s.Empty(); });
}

void AIDefault::AIAddHeroToBoard(const ObjectTemplate* hero) {
    std::vector<int> free;
    for (int i = 0; i < kSlotCount; ++i)
        if (slots[i].Empty()) free.push_back(i);
    if (free.empty()) return;
    UISlotData& slot = slots[free[world().random.Range(0, int(free.size()))]];
    slot.childHero = hero;
    slot.level = 1;
}

void AIDefault::Update() {
    const float dt = time().deltaTime;
    cooldown -= dt;
    spawnCooldown -= dt;
    timeFromInit += dt;
    // Once the result is decided the opponent stops with everything else on the field.
    if (!isAlive || ctx_->match->GameIsOver()) return;

    if (cooldown <= 0) {
        // The scores feed only the decision, so they are weighed when one is due rather than on
        // every frame; the outcome is the same and a crowded field costs nothing in between.
        Evaluate();
        Decide();
        if (aiDrawer) aiDrawer->ReDrawAiField();
        cooldown = COOLDOWN_TIME;
    }
    // At most one hero a frame, and never sooner than the spawn cooldown after the last one.
    if (!heroesToSpawnStack.empty() && spawnCooldown <= 0) {
        PlaceNextHero();
        spawnCooldown = SPAWN_COOLDOWN_TIME;
    }
}

void AIDefault::Evaluate() {
    myTeamGroundPower = CalculatePowerOnGround(Team::red);
    enemyTeamGroundPower = CalculatePowerOnGround(Team::blue);
    myTeamFieldPower = CalculatePowerOnField(Team::red);
    enemyTeamFieldPower = CalculatePowerOnField(Team::blue);
    distanceToEnemy = GetDistanceFromGatesToNearestEnemy().first;

    const float groundSum = enemyTeamGroundPower + myTeamGroundPower;
    const float share = groundSum > 0 ? enemyTeamGroundPower / groundSum : 0;
    // Castles in one spot would make every depth ratio meaningless; treat the player as at the gates.
    const float closeness = distanceBeetweenGates > 0 ? distanceToEnemy / distanceBeetweenGates : 0;
    const float held = float(ctx_->field->FieldUnitList(Team::red).size());
    const float anyHeld = std::min(held, 1.0f);
    auto& r = rates;

    if (!GuidedBattle(*ctx_)) {
        const int price = ctx_->economy->HeroPrice();
        const float canPay = price > 0 ? float(std::clamp(mana / price, 0, 1)) : 1.0f;
        r[int(State::Wait)] = (1 - GetEnemyGroundCoefForFight(share, 0.6f)) * 0.5f * closeness;
        r[int(State::Buy)] = (1 - held / kSlotCount) * 0.5f * canPay;
        r[int(State::Merge)] = CanMerge() ? 1.0f : 0.0f;
        r[int(State::Fight)] = GetEnemyGroundCoefForFight(share, 0.7f) * anyHeld;
    } else {
        // The first battles teach: buy only once the player has something on the field, and
        // release each hero as soon as one is held.
        const float fieldSum = enemyTeamFieldPower + myTeamFieldPower;
        const float boardShare = fieldSum > 0 ? enemyTeamFieldPower / fieldSum : 0;
        r[int(State::Wait)] = boardShare * 0.5f * closeness * (1 - anyHeld);
        r[int(State::Buy)] = share * (float(mana) / 300) * (1.5f - std::min(held, 1.5f)) * 0.5f;
        r[int(State::Merge)] = 0;
        r[int(State::Fight)] = held >= 1 ? 1.0f : 0.0f;
    }
}

void AIDefault::Decide() {
    RATE = *std::max_element(rates.begin(), rates.end());
    // The first state holding the best score wins, so ties go to the earlier state.
    for (int s = 0; s < 4; ++s)
        if (rates[s] == RATE) {
            currentState = State(s);
            break;
        }
    switch (currentState) {
        case State::Wait:
            if (!GuidedBattle(*ctx_)) BuyCastleUpgrade();
            break;
        case State::Buy:
            BuyHero();
            break;
        case State::Merge:
            Merge();
            break;
        case State::Fight:
            Fight();
            break;
    }
}

float AIDefault::CalculatePower(const std::vector<Unit*>& units) const {
    float power = 0;
    for (const Unit* u : units) {
        if (!u || !u->parameters || !u->parameters->unitsOptions) continue;
        const Hero* hero = u->hero;
        power += Tools::GetUnitPower(*u->parameters->unitsOptions, hero ? int(hero->mergeLevel) : 1);
    }
    return power;
}

float AIDefault::CalculatePowerForUnitList(const std::vector<GameUnit>& units) const {
    float power = 0;
    for (const GameUnit& g : units) {
        if (!g.unitTransform) continue;
        if (const UnitsOptions* o = ctx_->data->FindUnitsOptions(g.unitTransform->unitsOptions))
            power += Tools::GetUnitPower(*o, g.level);
    }
    return power;
}

float AIDefault::CalculatePowerOnGround(Team team) const {
    return CalculatePower(ctx_->field->UnitList(team));
}

float AIDefault::CalculatePowerOnField(Team team) const {
    return CalculatePowerForUnitList(ctx_->field->FieldUnitList(team));
}

engine::Vec3 AIDefault::RedCastle() const {
    const auto& red = ctx_->field->MainTargets(Team::red);
    return red.empty() ? engine::Vec3{} : red.front()->GetUnitPosition();
}

engine::Vec3 AIDefault::BlueCastle() const {
    const auto& blue = ctx_->field->MainTargets(Team::blue);
    return blue.empty() ? engine::Vec3{} : blue.front()->GetUnitPosition();
}

float AIDefault::GetDestinceBetweenGates() {
    distanceBeetweenGates = std::fabs(RedCastle().z - BlueCastle().z);
    return distanceBeetweenGates;
}

std::pair<float, float> AIDefault::GetDistanceFromGatesToNearestEnemy() {
    const auto& blue = ctx_->field->UnitList(Team::blue);
    if (blue.empty()) return {GetDestinceBetweenGates(), 0.0f};
    const float redZ = RedCastle().z;
    float best = kNoEnemyDistance, bestZ = 0;
    for (const Unit* u : blue) {
        const float z = u->GetUnitPosition().z;
        if (const float d = std::fabs(z - redZ); d < best) {
            best = d;
            bestZ = z;
        }
    }
    return {best, bestZ};
}

engine::Vec3 AIDefault::GetCenterOfEnemiesCluster() const {
    const auto& blue = ctx_->field->UnitList(Team::blue);
    if (blue.empty()) return kEmptyClusterCenter;
    engine::Vec3 sum;
    for (const Unit* u : blue) sum += u->GetUnitPosition();
    return sum / float(blue.size());
}

engine::Vec3 AIDefault::GetPlacingPosition() {
    engine::Random& rng = world().random;
    const engine::Vec3 red = RedCastle(), blue = BlueCastle();
    const float d = GetDistanceFromGatesToNearestEnemy().first;
    const engine::Vec3 c = GetCenterOfEnemiesCluster();
    const float ox = gameObject()->position().x;

    // In line with the player's units, within the opponent's reach across the field.
    float x = std::clamp(c.x + rng.Range(-0.5f, 0.5f), ox - 3.5f, ox + 3.5f);
    const float y = spawnPoint.y;
    // Halfway between the red castle and the nearest blue unit, never past the middle line.
    float z = std::max(red.z - d / 2, 0.0f);
    if (d == 0) {
        x = spawnPoint.x - std::fabs(red.x - blue.x) / 3 + rng.Range(-3.5f, 3.5f);
        z = spawnPoint.z - std::fabs(red.z - blue.z) / 3;
    }
    // Not right on top of the castle.
    if (z >= red.z - 2) z -= 2;
    // The player is at the gates: spread around the attackers instead of stacking on them.
    if (d <= 5 && c.x >= red.x - 2 && c.x <= red.x + 2) x = c.x + float(rng.Range(-4, 4));
    return {x, y, z};
}

float AIDefault::GetMyPowerCoefForFight(float limit) const {
    return myTeamFieldPower / (enemyTeamGroundPower + 1) >= limit ? 1.0f : 0.0f;
}

float AIDefault::GetEnemyGroundCoefForFight(float share, float limit) const {
    if (share >= limit) return 1;
    return GetMyPowerCoefForFight(3);
}

bool AIDefault::FindMergePair(int& first, int& second) const {
    const int maxLevel = ctx_->data->gameOptions.maxHeroLevel;
    for (int i = 0; i < kSlotCount; ++i) {
        const UISlotData& a = slots[i];
        if (a.Empty() || a.level >= float(maxLevel)) continue;
        for (int j = 0; j < kSlotCount; ++j) {
            if (i == j) continue;
            const UISlotData& b = slots[j];
            if (b.childHero == a.childHero && b.level == a.level) {
                first = i;
                second = j;
                return true;
            }
        }
    }
    return false;
}

bool AIDefault::CanMerge() const {
    int i = 0, j = 0;
    return FindMergePair(i, j);
}

void AIDefault::BuyHero() {
    if (ctx_->economy->CanBuyStatus(Product::buyHero, Team::red))
        ctx_->economy->BuyItem(Product::buyHero, Team::red);
}

void AIDefault::BuyCastleUpgrade() {
    if (ctx_->economy->CanBuyStatus(Product::buyCastleUpgrade, Team::red))
        ctx_->economy->BuyItem(Product::buyCastleUpgrade, Team::red);
}

void AIDefault::Merge() {
    int i = 0, j = 0;
    if (!FindMergePair(i, j) || ctx_->match->HeroDeck(Team::red).empty()) return;
    ctx_->field->RemoveFromListByTransform(Team::red, slots[i].childHero);
    ctx_->field->RemoveFromListByTransform(Team::red, slots[j].childHero);
    const int newLevel = int(slots[j].level) + 1;
    slots[i].childHero = nullptr;
    slots[i].level = 0;
    // Like the player's merge, the level carries over and the kind is drawn again from the deck.
    const auto& deck = ctx_->match->HeroDeck(Team::red);
    const ObjectTemplate* drawn = deck[world().random.Range(0, int(deck.size()))];
    slots[j].childHero = drawn;
    slots[j].level = float(newLevel);
    ctx_->field->AddFieldUnit(Team::red, {drawn, {}, newLevel});
    countOfMerges += 1;
    maxMergeLevel = std::max(maxMergeLevel, newLevel);
    sumOfMergeLevels += newLevel;
    avgMergeLevel = float(sumOfMergeLevels / countOfMerges);
}

void AIDefault::Fight() {
    for (UISlotData& slot : slots) {
        if (slot.Empty()) continue;
        heroesToSpawnStack.push_back({slot.childHero, int(slot.level), slot.row});
        slot.childHero = nullptr;
        slot.level = 0;
        return;
    }
}

void AIDefault::PlaceNextHero() {
    const HeroesToSpawnData next = heroesToSpawnStack.front();
    heroesToSpawnStack.pop_front();
    HeroSpawnManager* deployer = ctx_->game ? ctx_->game->peers.heroSpawnManager : nullptr;
    if (next.hero && deployer &&
        deployer->HeroSpawn(*next.hero, GetPlacingPosition(), float(next.heroLevel), next.heroSlotRow,
                            Team::red))
        ++releaseCount;
    ctx_->field->RemoveFromListByTransform(Team::red, next.hero);
}

}  // namespace qb
